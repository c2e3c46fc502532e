/*
 * Turns a recording into the frame values and envelope that the match compares. One shared routine
 * serves lead and take: it mixes to mono, measures band and frame levels from windowed spectra,
 * sets the gate from those levels, then shapes and scales them into values. For the lead it also
 * derives the statistics in between, and every take is scaled with them, so the lead must be
 * described first. Cancelling takes effect during the spectra, the one stage that reports
 * progress.
 */
#include "zuzo/align/AlignProfile.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "dsp/fft/RealFft.hpp"
#include "zuzo/measure/Measures.hpp"

namespace zd::prep {

AlignProfile::~AlignProfile() = default;

void AlignProfile::reset() noexcept {
  sampleRate = 0.0;
  hop = 0;
  frames = 0;
  // Swapping with an empty temporary frees the memory; clear() would keep the capacity.
  std::vector<float>().swap(values);
  std::vector<float>().swap(levels);
  std::vector<std::uint8_t>().swap(active);
  std::vector<float>().swap(envelope);
  gate = -60.0f;
}

int alignTransformSize(double sampleRate) noexcept {
  const double wanted = 0.016 * sampleRate;
  // At 48000 Hz 16 ms is 768 samples and the result 1024; at 16000 Hz it is exactly 256. The size
  // stops at 32768, and a rate of zero gives 2.
  int n = 2;
  while (n < wanted && n < (1 << 15)) n *= 2;
  return n;
}

namespace {

// Keeps the logarithm finite: digital silence reads -140 dB instead of minus infinity.
constexpr double kPowerFloor = 1e-14;

// Log-spaced bin edges from 80 Hz to 7 kHz; every band at least one bin wide until the
// edges reach N/2, where the last bands may be empty.
std::array<int, kAlignBands + 1> bandEdges(int n, double sampleRate) {
  std::array<int, kAlignBands + 1> edges{};
  const double lowBin = 80.0 * n / sampleRate;
  const int cap = n / 2;
  edges[0] = std::min(static_cast<int>(std::round(lowBin)), cap);
  for (int b = 1; b <= kAlignBands; ++b) {
    // 87.5 is 7000 / 80. At 48000 Hz with 1024 points lowBin is about 1.71, so the edges start at
    // bin 2 and end at 149.
    int e = static_cast<int>(std::round(std::pow(87.5, b / 24.0) * lowBin));
    // Low bands are narrower than a bin, so rounding repeats edges; in that example band edge 1
    // rounds to 2 again and is pushed to 3.
    if (e <= edges[b - 1]) e = edges[b - 1] + 1;
    edges[b] = std::min(e, cap);
  }
  return edges;
}

// The level change across the two neighbours, not halved. For -30, -24, -20 the middle frame gives
// 10; the first has no left neighbour, uses itself and gives 6. A single frame gives 0. The list
// must not be empty.
double slopeAt(const std::vector<float>& levels, std::size_t i) {
  const std::size_t last = levels.size() - 1;
  const float prev = levels[i > 0 ? i - 1 : i];
  const float next = levels[i < last ? i + 1 : i];
  return static_cast<double>(next) - prev;
}

double frameMean(const float* bands) {
  double sum = 0.0;
  for (int b = 0; b < kAlignBands; ++b) sum += bands[b];
  return sum / kAlignBands;
}

// The callers pass exactly one of lead and leadOut: leadOut asks for statistics to be derived
// here, lead supplies finished ones.
bool describe(const AudioBuffer& audio, const LeadStats* lead, LeadStats* leadOut, AlignProfile& profile,
              const Progress& progress) {
  profile.reset();
  if (usableChannels(audio) == 0) return false;
  const double rate = audio.sampleRate;
  const double hop = std::round(rate * 0.01);
  // Written as a negation so a NaN rate fails too, and bounded so the conversion to int below
  // stays in range. Rates under 50 Hz round to a hop of 0 and are refused.
  if (!(hop >= 1.0) || hop > 1e7) return false;
  profile.sampleRate = rate;
  profile.hop = static_cast<int>(hop);

  // A mono take is read in place; only a stereo one needs a mixed copy.
  std::vector<float> mixed;
  if (usableChannels(audio) == 2) mixToMono(audio, mixed);
  const std::vector<float>& mono = usableChannels(audio) == 2 ? mixed : audio.left;
  std::vector<float> bandLevels;
  std::vector<float> levels;
  if (!frameSpectra(mono, rate, profile.hop, bandLevels, levels, progress)) {
    profile.reset();
    return false;
  }
  // Must be stored before the next two steps, as profileValues reads the gate from the profile.
  profile.gate = levelGate(levels);
  if (leadOut != nullptr) {
    normalizeProfile(bandLevels, levels, profile.gate, *leadOut);
    // From here the lead takes the same route as a take, scaled by its own fresh statistics.
    lead = leadOut;
  }
  profileValues(bandLevels, levels, *lead, profile);
  // The band levels take 24 floats per frame and are finished with, so they go before the envelope
  // is allocated.
  std::vector<float>().swap(bandLevels);
  millisecondEnvelope(mono, rate, profile.envelope);
  return profile.valid();
}

}  // namespace

bool frameSpectra(const std::vector<float>& mono, double sampleRate, int hop, std::vector<float>& bandLevels,
                  std::vector<float>& levels, const Progress& progress) {
  bandLevels.clear();
  levels.clear();
  if (hop < 1) return false;
  const std::int64_t samples = static_cast<std::int64_t>(mono.size());
  // Rounds up so a partial last hop still gets a frame: 1000 samples with a hop of 480 make 3.
  const std::int64_t frames = (samples + hop - 1) / hop;
  const int n = alignTransformSize(sampleRate);
  const int half = n / 2;
  const auto edges = bandEdges(n, sampleRate);

  RealFft fft(n);
  std::vector<float> window(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // A Hann window sampled half a step in, which makes it symmetric with no zero at either end.
    window[static_cast<std::size_t>(i)] =
        static_cast<float>(0.5 - 0.5 * std::cos((2.0 * std::numbers::pi * i + std::numbers::pi) / n));
  }
  std::vector<float> frame(static_cast<std::size_t>(n));
  std::vector<double> power(static_cast<std::size_t>(half + 1));
  bandLevels.resize(static_cast<std::size_t>(frames) * kAlignBands);
  levels.resize(static_cast<std::size_t>(frames));
  const double scale = 4.0 / (static_cast<double>(n) * n);

  for (std::int64_t i = 0; i < frames; ++i) {
    if ((i & 255) == 0 && !progress.report(static_cast<float>(i) / static_cast<float>(frames))) {
      // Emptied so that a cancelled run does not leave half-filled levels behind.
      bandLevels.clear();
      levels.clear();
      return false;
    }
    // Negative for early frames: with hop 480 and 1024 points, frame 0 starts at -272, so its
    // first 272 slots stay zero.
    const std::int64_t start = i * hop + hop / 2 - half;
    const std::int64_t from = std::max<std::int64_t>(start, 0);
    const std::int64_t to = std::min<std::int64_t>(start + n, samples);
    // Cleared for each frame, or samples of the previous one would remain where the window
    // overhangs the recording.
    std::fill(frame.begin(), frame.end(), 0.0f);
    if (to > from) std::copy(mono.begin() + from, mono.begin() + to, frame.begin() + (from - start));
    fft.powerSpectrum(window.data(), frame.data(), power.data());

    float* out = bandLevels.data() + static_cast<std::size_t>(i) * kAlignBands;
    double total = 0.0;
    for (int b = 0; b < kAlignBands; ++b) {
      double sum = 0.0;
      for (int k = edges[b]; k < edges[b + 1]; ++k) sum += power[static_cast<std::size_t>(k)];
      const double bandPower = scale * sum;
      // The frame level sums the bands alone, so energy below the first edge or above the last
      // does not count as loudness.
      total += bandPower;
      out[b] = static_cast<float>(10.0 * std::log10(bandPower + kPowerFloor));
    }
    levels[static_cast<std::size_t>(i)] = static_cast<float>(10.0 * std::log10(total + kPowerFloor));
  }
  return true;
}

float levelGate(const std::vector<float>& levels) {
  if (levels.empty()) return -60.0f;
  std::vector<float> sorted(levels);
  const std::size_t m = sorted.size() - 1;
  const auto hi = static_cast<std::size_t>(std::floor(0.9 * static_cast<double>(m)));
  const auto lo = static_cast<std::size_t>(std::floor(0.1 * static_cast<double>(m)));
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(hi), sorted.end());
  const float high = sorted[hi];
  // The first selection left the smaller levels in front of hi, so the low percentile can be
  // sought there alone.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(lo),
                   sorted.begin() + static_cast<std::ptrdiff_t>(hi));
  const float low = lo < hi ? sorted[lo] : high;
  // With percentiles of -20 and -70 dB the gate is max(-65, -58) = -58. A single frame gets a gate
  // 12 dB above itself and so counts as inactive.
  return std::max(high - 45.0f, low + 12.0f);
}

void normalizeProfile(const std::vector<float>& bandLevels, const std::vector<float>& levels, float gate,
                      LeadStats& stats) {
  std::array<double, kAlignBands> bandSum{};
  std::array<double, kAlignBands> bandSq{};
  double levelSum = 0.0, levelSq = 0.0, slopeSum = 0.0, slopeSq = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (!(levels[i] > gate)) continue;
    ++count;
    const float* bands = bandLevels.data() + i * kAlignBands;
    const double mean = frameMean(bands);
    for (int b = 0; b < kAlignBands; ++b) {
      // Measured against the frame's own mean, so a loud and a quiet frame of the same timbre
      // contribute the same shape.
      const double c = bands[b] - mean;
      bandSum[static_cast<std::size_t>(b)] += c;
      bandSq[static_cast<std::size_t>(b)] += c * c;
    }
    const double above = static_cast<double>(levels[i]) - gate;
    levelSum += above;
    levelSq += above * above;
    const double slope = slopeAt(levels, i);
    slopeSum += slope;
    slopeSq += slope * slope;
  }
  // Avoids dividing by zero. With no frame above the gate the sums are 0, the band means 0 and the
  // scales at their upper bounds of 1/1.5, 1/2 and 1.
  const double divisor = count >= 2 ? static_cast<double>(count) : 1.0;
  const auto deviation = [divisor](double sum, double sq) {
    const double mean = sum / divisor;
    const double variance = sq / divisor - mean * mean;
    // Rounding can push the variance of near-constant values slightly below zero, where the square
    // root would be NaN.
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
  };
  for (std::size_t b = 0; b < kAlignBands; ++b) {
    stats.bandMean[b] = static_cast<float>(bandSum[b] / divisor);
    // A deviation of 3 dB gives a scale of 0.33; one of 0.5 dB is treated as 1.5 and gives 0.67,
    // so a nearly steady band is not magnified.
    stats.bandScale[b] = static_cast<float>(1.0 / std::max(deviation(bandSum[b], bandSq[b]), 1.5));
  }
  stats.levelScale = static_cast<float>(1.0 / std::max(deviation(levelSum, levelSq), 2.0));
  stats.slopeScale = static_cast<float>(1.0 / std::max(deviation(slopeSum, slopeSq), 1.0));
}

// Needs profile.gate set beforehand. The mean shape must be complete before a frame can be scaled,
// hence two passes over the frames.
void profileValues(const std::vector<float>& bandLevels, const std::vector<float>& levels, const LeadStats& lead,
                   AlignProfile& profile) {
  const std::size_t frames = levels.size();
  const float gate = profile.gate;
  const float floorDb = gate - 15.0f;
  profile.frames = static_cast<int>(frames);
  profile.levels = levels;
  profile.active.resize(frames);
  profile.values.resize(frames * kAlignValues);

  // The centred, floored band levels go into the value slots first; the mean shape of the
  // active frames comes out of them before they are scaled.
  std::array<double, kAlignBands> shapeSum{};
  std::size_t activeCount = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const bool on = levels[i] > gate;
    profile.active[i] = on ? 1 : 0;
    const float* bands = bandLevels.data() + i * kAlignBands;
    float* out = profile.values.data() + i * kAlignValues;
    // With a gate of -58 dB, bands below -73 count as -73, so near-silent bands cannot drag the
    // frame mean down.
    for (int b = 0; b < kAlignBands; ++b) out[b] = std::max(bands[b], floorDb);
    const double mean = frameMean(out);
    for (int b = 0; b < kAlignBands; ++b) out[b] = static_cast<float>(out[b] - mean);
    if (on) {
      ++activeCount;
      for (std::size_t b = 0; b < kAlignBands; ++b) shapeSum[b] += out[b];
    }
  }
  std::array<double, kAlignBands> shape{};
  for (std::size_t b = 0; b < kAlignBands; ++b) {
    // In dB a fixed tone colour is a constant offset per band, so subtracting the recording's own
    // mean shape removes it.
    shape[b] = activeCount > 0 ? shapeSum[b] / static_cast<double>(activeCount) : lead.bandMean[b];
  }

  for (std::size_t i = 0; i < frames; ++i) {
    float* out = profile.values.data() + i * kAlignValues;
    for (std::size_t b = 0; b < kAlignBands; ++b) {
      out[b] = static_cast<float>((out[b] - shape[b]) * lead.bandScale[b]);
    }
    // Zero at or below the gate. At 10 dB above it with a levelScale of 0.2 the value is 10 x 1.2
    // x 0.2 = 2.4.
    out[24] = std::max(levels[i] - gate, 0.0f) * 1.2f * lead.levelScale;
    // Taken from the raw levels, so inactive frames carry a slope as well.
    out[25] = static_cast<float>(slopeAt(levels, i)) * 1.5f * lead.slopeScale;
  }
}

void millisecondEnvelope(const std::vector<float>& mono, double sampleRate, std::vector<float>& envelope) {
  envelope.clear();
  const std::int64_t samples = static_cast<std::int64_t>(mono.size());
  const double step = sampleRate * 0.001;
  if (samples == 0 || !(step > 0.0)) return;
  // Each point averages up to 2 x radius + 1 samples, 97 at 48000 Hz.
  const std::int64_t radius = std::max<std::int64_t>(static_cast<std::int64_t>(std::round(step)), 1);
  const auto points = static_cast<std::int64_t>(std::ceil(static_cast<double>(samples) / step));
  envelope.resize(static_cast<std::size_t>(points));

  // The span only moves forward, so each sample enters and leaves the sum once.
  double sum = 0.0;
  std::int64_t lo = 0, hi = 0;
  for (std::int64_t i = 0; i < points; ++i) {
    // Rounded from i x step each time, so a fractional step does not drift: at 44100 Hz point 1 is
    // centred on sample 44 and point 10 on 441.
    const auto c = static_cast<std::int64_t>(std::round(static_cast<double>(i) * step));
    const std::int64_t from = std::max<std::int64_t>(c - radius, 0);
    const std::int64_t to = std::min<std::int64_t>(c + radius + 1, samples);
    // New samples are added before old ones are taken off, so the sum covers exactly the samples
    // from lo up to hi.
    for (; hi < to; ++hi) sum += std::fabs(mono[static_cast<std::size_t>(hi)]);
    for (; lo < from; ++lo) sum -= std::fabs(mono[static_cast<std::size_t>(lo)]);
    // Repeated subtraction can leave a tiny negative remainder, hence the floor at 0. Dividing by
    // the samples really covered keeps the ends from reading too quiet.
    envelope[static_cast<std::size_t>(i)] =
        to > from ? static_cast<float>(std::max(sum, 0.0) / static_cast<double>(to - from)) : 0.0f;
  }
}

bool describeLead(const AudioBuffer& lead, AlignProfile& profile, LeadStats& stats, const Progress& progress) {
  // Cleared first, so a failed description leaves the neutral record and not the figures of an
  // earlier lead.
  stats = LeadStats{};
  return describe(lead, nullptr, &stats, profile, progress);
}

bool describeTake(const AudioBuffer& take, const LeadStats& lead, AlignProfile& profile, const Progress& progress) {
  return describe(take, &lead, nullptr, profile, progress);
}

}  // namespace zd::prep
