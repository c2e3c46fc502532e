/*
 * Measures mains hum in the pauses of a take and cuts tones out of the audio with bell filters.
 * The two halves meet only in the list of notches: findHum fills it from a summed pause spectrum,
 * and applyToneNotches turns each entry that is deep enough into a filter of its own. The filters
 * work in place, one after another in list order, so each tone is estimated from samples the
 * earlier filters have already changed. No state outlives a call.
 */
#include "zuzo/sound/HumNotches.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/fft/RealFft.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {
namespace {

// Samples a notch stage hands on at a time.
constexpr std::int64_t kNotchChunk = 1 << 16;

constexpr int kMaxFrames = 40;
// With fewer frames than this findHum retries at half the frame length, then gives up.
constexpr int kMinFrames = 3;

// Sums the Hann-windowed power spectra of up to 40 frames of n samples (hop
// n/4) whose every block is a pause. Returns the frames used.
int pauseSpectrum(const std::vector<float>& mono, const std::vector<std::uint8_t>& marks, int blockSize, int n,
                  std::vector<double>& sum) {
  const auto length = static_cast<std::int64_t>(mono.size());
  sum.assign(static_cast<std::size_t>(n / 2 + 1), 0.0);
  // The sum is already sized and zeroed here, so a caller gets valid bins even when no frame fits.
  if (length < n || marks.empty()) return 0;
  RealFft fft(n);
  std::vector<float> window(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    window[static_cast<std::size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n));
  }
  std::vector<double> power(sum.size());
  const auto blocks = static_cast<std::int64_t>(marks.size());
  int used = 0;
  for (std::int64_t s = 0; s + n <= length && used < kMaxFrames; s += n / 4) {
    const std::int64_t first = s / blockSize;
    // The last block is the one holding the frame's final sample: with 480-sample blocks, s = 4096
    // and n = 16384 give blocks 8 to 42, all of which must be pauses.
    const std::int64_t last = (s + n - 1) / blockSize;
    if (last >= blocks) break;  // blocks past the marks are not known to be pauses
    bool pause = true;
    for (std::int64_t b = first; pause && b <= last; ++b) pause = marks[static_cast<std::size_t>(b)] != 0;
    if (!pause) continue;
    fft.powerSpectrum(window.data(), mono.data() + s, power.data());
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += power[k];
    ++used;
  }
  return used;
}

}  // namespace

float humLineStrength(const double* spectrum, int bins, double binHz, double& outFrequency, double frequency) {
  std::vector<float> scratch;
  const analysis::LineStrength line =
      analysis::measureLine({spectrum, bins, binHz, analysis::LineFloor::Clamp}, frequency, scratch);
  outFrequency = line.frequency;
  return line.db;
}

float findHum(const std::vector<float>& mono, const std::vector<std::uint8_t>& marks, int blockSize,
              std::vector<analysis::HumNotch>& notches, double sampleRate) {
  notches.clear();
  // A block size of 0 would divide by zero in pauseSpectrum; the negated test also turns away a
  // NaN rate.
  if (blockSize < 1 || !(sampleRate > 0.0)) return 0.0f;
  int n = 4096;
  while (n < 0.34 * sampleRate && n < (1 << 30)) n *= 2;

  std::vector<double> sum;
  if (pauseSpectrum(mono, marks, blockSize, n, sum) < kMinFrames) {
    // Half the length fits shorter pauses at twice the bin spacing: at 48 kHz n drops from 16384
    // to 8192, so a frame needs 171 ms of pause instead of 341 ms. The second call clears the sum
    // first, and n must stay halved because the bin width below is taken from it.
    n /= 2;
    if (pauseSpectrum(mono, marks, blockSize, n, sum) < kMinFrames) return 0.0f;
  }

  const analysis::LineSpectrum lines{sum.data(), static_cast<int>(sum.size()), sampleRate / n,
                                     analysis::LineFloor::Clamp};
  analysis::HumNotch found[analysis::kMainsHarmonics];
  float base = 0.0f;
  std::vector<float> scratch;
  const int count = analysis::mainsNotches(lines, sampleRate, found, analysis::kMainsHarmonics, base, scratch);
  notches.assign(found, found + count);
  return base;
}

void applyToneNotches(float amount, const std::vector<analysis::HumNotch>& notches, AudioBuffer& audio) {
  // An empty function tests false, so no extra stage is put before the notches.
  applyToneNotches(amount, notches, audio, AheadOfNotches{});
}

void applyToneNotches(float amount, const std::vector<analysis::HumNotch>& notches, AudioBuffer& audio,
                      const AheadOfNotches& ahead) {
  const int channels = usableChannels(audio);
  if (channels == 0) return;
  const float a = notchDepthScale(amount);  // NaN stays NaN and skips every notch below
  const double rate = audio.sampleRate;
  const auto frames = static_cast<std::int64_t>(audio.left.size());
  const std::int64_t estimateLength = std::max<std::int64_t>(1, std::min<std::int64_t>(frames, static_cast<std::int64_t>(0.5 * rate)));
  const auto lead = static_cast<std::int64_t>(0.6 * rate);

  struct Notch {
    BiquadCoeffs coeffs;
    double w;
  };
  std::vector<Notch> active;
  for (const analysis::HumNotch& notch : notches) {
    const float d = notch.depth * a;
    // Written so that NaN fails too. A 12 dB notch at amount 0.5 is cut by 6 dB with its Q times
    // 0.71; at 0.04 it would be 0.48 dB and is dropped.
    if (!(d >= 0.5f)) continue;
    // Keeps the bandwidth at width 10^(-d/40) as the depth is scaled.
    const double q = notch.q * std::pow(10.0, (d - notch.depth) * 0.025);
    active.push_back({designBiquad(BiquadType::bell, rate, notch.frequency, q, -d),
                      2.0 * std::numbers::pi * notch.frequency / rate});
  }
  const int first = ahead ? 1 : 0;  // the stage of the first notch
  // The work of `ahead` is still due when every notch is dropped, so it gets each channel whole.
  if (active.empty()) {
    if (ahead) {
      for (int c = 0; c < channels; ++c) {
        std::vector<float>& x = c == 0 ? audio.left : audio.right;
        ahead(c, x.data(), frames);
      }
    }
    return;
  }

  // The notches of a channel run as a pipeline, one a stage, each over the signal the one
  // before it left. A stage settles on its tone from the first half second of its own
  // input, which the first chunk holds whole.
  const std::int64_t chunk = std::max<std::int64_t>(kNotchChunk, estimateLength);
  const auto notchChannel = [&](int c, std::vector<float>& x) {
    // One filter per notch and channel, kept outside the chunks so that its state carries from one
    // chunk to the next.
    std::vector<BiquadSection> filters(active.size());
    pipelineInChunks(frames, chunk, static_cast<int>(active.size()) + first, [&](int stage, std::int64_t begin, std::int64_t end) {
      if (stage < first) {
        ahead(c, x.data() + begin, end - begin);
        return;
      }
      const auto s = static_cast<std::size_t>(stage - first);
      const Notch& notch = active[s];
      BiquadSection& filter = filters[s];
      // The estimate has to be read before the run below overwrites these samples.
      if (begin == 0) {
        double re = 0.0, im = 0.0;
        for (std::int64_t n = 0; n < estimateLength; ++n) {
          const double phase = notch.w * static_cast<double>(n);
          re += x[static_cast<std::size_t>(n)] * std::cos(phase);
          im += x[static_cast<std::size_t>(n)] * std::sin(phase);
        }
        // Correlating A cos(wn) with its own cosine over N samples sums to about A N / 2, so 2 / N
        // brings back the amplitude.
        const double scale = 2.0 / static_cast<double>(estimateLength);
        filter = BiquadSection{notch.coeffs};
        // Feeds the filter 0.6 s of the estimated tone, with phase counted up to sample 0 so that
        // it joins the real input without a jump. The output is dropped; only the state it leaves
        // matters.
        for (std::int64_t n = -lead; n < 0; ++n) {
          const double phase = notch.w * static_cast<double>(n);
          filter.process(scale * (re * std::cos(phase) + im * std::sin(phase)));
        }
      }
      filter.run(x.data() + begin, static_cast<std::size_t>(end - begin));
    });
  };
  if (channels == 2) {
    sideBySide([&] { notchChannel(0, audio.left); }, [&] { notchChannel(1, audio.right); });
  } else {
    notchChannel(0, audio.left);
  }
}

}  // namespace zd::prep
