/*
 * Learns the noise power of a take per frequency bin and picks steady tones out of the result.
 * learnNoiseProfile prefers frames that lie wholly in marked pauses and otherwise samples the
 * whole take, then takes one order statistic per bin over the frames. findSteadyTones compares
 * each bin with the median of its surroundings, and reports nothing unless the profile came from
 * pauses. The profile has to be learnt first, and the rate given to findSteadyTones has to be the
 * one it was learnt at.
 */
#include "zuzo/measure/NoiseProfile.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/fft/RealFft.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {
namespace {

constexpr int kMinPauseFrames = 8;
constexpr double kMedianToMean = 1.4427932477276004;  // 1/ln 2 for an exponentially distributed power
constexpr double kQuietScale = 1.5;
// Per-bin values are held for a range of bins at a time so that a long take at
// a high rate stays within this much memory; each range transforms the used
// frames again.
constexpr std::size_t kValueBudgetBytes = std::size_t{160} << 20;
constexpr std::int64_t kFrameChunk = 64;  // frames a chunk of transforms
constexpr std::int64_t kBinChunk = 64;    // bins a chunk of order statistics

// Every step-th entry of from.
std::vector<std::int64_t> thinned(const std::vector<std::int64_t>& from, std::int64_t step) {
  std::vector<std::int64_t> out;
  // Rounded up: 10 entries at step 4 give 3, those at 0, 4 and 8.
  out.reserve(static_cast<std::size_t>((static_cast<std::int64_t>(from.size()) + step - 1) / step));
  for (std::size_t i = 0; i < from.size(); i += static_cast<std::size_t>(step)) out.push_back(from[i]);
  return out;
}

}  // namespace

// The first power of two from 256 up that spans 30 ms: 1440 samples at 48 kHz give 2048, 240 at 8
// kHz give 256.
int noiseProfileSize(double sampleRate) noexcept {
  int n = 256;
  while (n < 0.03 * sampleRate && n < (1 << 30)) n *= 2;
  return n;
}

void learnNoiseProfile(const AudioBuffer& audio, const std::vector<std::uint8_t>& marks, int blockSize,
                       NoiseProfile& profile) {
  const int n = noiseProfileSize(audio.sampleRate);
  const int bins = n / 2 + 1;
  // Filled in before the length check, so a take shorter than two frames leaves a profile of the
  // right size with zero power and no frames.
  profile.fftSize = n;
  profile.power.assign(static_cast<std::size_t>(bins), 0.0);
  profile.fromPauses = false;
  profile.frames = 0;
  const int channels = usableChannels(audio);
  const auto length = static_cast<std::int64_t>(audio.left.size());
  if (channels == 0 || length < 2 * static_cast<std::int64_t>(n)) return;

  const std::int64_t hop = n / 4;
  std::vector<std::int64_t> pauseFrames;
  if (!marks.empty() && blockSize >= 1) {
    const auto blocks = static_cast<std::int64_t>(marks.size());
    for (std::int64_t s = 0; s + n <= length; s += hop) {
      const std::int64_t last = (s + n - 1) / blockSize;
      // Later frames reach further still, so the search ends here.
      if (last >= blocks) break;
      bool pause = true;
      // Each block the frame touches has to be marked, even one it only grazes. With 480-sample
      // blocks, a 2048-sample frame at 512 needs blocks 1 to 5.
      for (std::int64_t b = s / blockSize; pause && b <= last; ++b) pause = marks[static_cast<std::size_t>(b)] != 0;
      if (pause) pauseFrames.push_back(s);
    }
  }

  const bool fromPauses = static_cast<std::int64_t>(pauseFrames.size()) >= kMinPauseFrames;
  std::vector<std::int64_t> used;
  if (fromPauses) {
    // The whole-number step keeps 1500 to 2999 frames of a longer list: 4000 pause frames at step
    // 2 leave 2000.
    used = thinned(pauseFrames, std::max<std::int64_t>(1, static_cast<std::int64_t>(pauseFrames.size()) / 1500));
  } else {
    const std::int64_t positions = (length - n) / hop + 1;
    // Spreads the frames over the whole take, fewer than 8000 of them.
    const std::int64_t step = std::max<std::int64_t>(1, positions / 4000);
    for (std::int64_t f = 0; f < positions; f += step) used.push_back(f * hop);
  }
  std::vector<std::int64_t>().swap(pauseFrames);
  const auto count = static_cast<std::int64_t>(used.size());

  std::vector<float> window(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    window[static_cast<std::size_t>(k)] =
        static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n)));
  }
  // The budget holds 20971520 doubles. With 7999 frames that is 2621 bins at a time, so 1025 bins
  // need one pass and 4097 need two. count is at least 5 here, so the division is valid.
  const std::int64_t rangeBins = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(kValueBudgetBytes / (sizeof(double) * static_cast<std::size_t>(count))), 1, bins);
  std::vector<double> values(static_cast<std::size_t>(rangeBins * count));
  // The median for pauses. Otherwise the frames include the voice, so a value near the bottom is
  // taken: rank 40 of 1000, the smallest below 25 frames.
  const std::int64_t rank = fromPauses ? count / 2 : count / 25;

  for (std::int64_t k0 = 0; k0 < bins; k0 += rangeBins) {
    const std::int64_t k1 = std::min<std::int64_t>(bins, k0 + rangeBins);
    // Every frame's transform, and then every bin's order statistic, stands alone, so both
    // go in fixed chunks side by side.
    forEachChunk(count, kFrameChunk, [&](std::int64_t first, std::int64_t last) {
      // Transform and buffers belong to the chunk, since chunks running side by side would
      // overwrite shared ones.
      RealFft fft(n);
      std::vector<double> framePower(static_cast<std::size_t>(bins));
      std::vector<double> channelPower(static_cast<std::size_t>(bins));
      for (std::int64_t f = first; f < last; ++f) {
        const std::int64_t s = used[static_cast<std::size_t>(f)];
        fft.powerSpectrum(window.data(), audio.left.data() + s, framePower.data());
        if (channels == 2) {
          fft.powerSpectrum(window.data(), audio.right.data() + s, channelPower.data());
          // Averages the powers and not the samples, so noise of opposite sign in the two channels
          // does not cancel.
          for (std::int64_t k = k0; k < k1; ++k) {
            framePower[static_cast<std::size_t>(k)] =
                (framePower[static_cast<std::size_t>(k)] + channelPower[static_cast<std::size_t>(k)]) / 2.0;
          }
        }
        for (std::int64_t k = k0; k < k1; ++k) {
          // One row per bin with its frames side by side, as the order statistic below needs. Each
          // frame writes its own column, so chunks do not meet.
          values[static_cast<std::size_t>((k - k0) * count + f)] = framePower[static_cast<std::size_t>(k)];
        }
      }
    });
    forEachChunk(k1 - k0, kBinChunk, [&](std::int64_t first, std::int64_t last) {
      for (std::int64_t k = k0 + first; k < k0 + last; ++k) {
        double* row = values.data() + (k - k0) * count;
        // The smoothing needs the frames in time order, so it has to come before nth_element
        // reorders the row.
        if (!fromPauses) {
          // Frame-to-frame smoothing keeps one lucky quiet frame from setting the floor.
          for (std::int64_t f = 1; f < count; ++f) row[f] = 0.8 * row[f - 1] + 0.2 * row[f];
        }
        std::nth_element(row, row + rank, row + count);
        // The median of an exponentially distributed power is ln 2 of its mean, so a median of
        // 0.693 stands for a mean of about 1. The low rank of the other case is raised by a fixed
        // factor instead.
        profile.power[static_cast<std::size_t>(k)] = row[rank] * (fromPauses ? kMedianToMean : kQuietScale);
      }
    });
  }
  profile.fromPauses = fromPauses;
  profile.frames = static_cast<std::int32_t>(count);
}

int findSteadyTones(const NoiseProfile& profile, std::vector<float>& excess, float* strongestHz, double sampleRate) {
  const auto bins = static_cast<int>(profile.power.size());
  // Cleared before the checks, so an early return leaves zeros for each bin and not an older
  // result.
  excess.assign(profile.power.size(), 0.0f);
  if (strongestHz != nullptr) *strongestHz = 0.0f;
  if (bins < 32 || !profile.fromPauses || profile.fftSize < 2 || !(sampleRate > 0.0)) return 0;

  const double binHz = sampleRate / profile.fftSize;
  std::vector<float> level(profile.power.size());
  for (int k = 0; k < bins; ++k) {
    level[static_cast<std::size_t>(k)] = static_cast<float>(10.0 * std::log10(std::max(profile.power[static_cast<std::size_t>(k)], 1e-30)));
  }
  // Half-width of the surroundings: 300 Hz in bins, held to 6 to 48. At 48 kHz and 2048 points it
  // is 13.
  long w = std::lround(300.0 / binHz);
  if (w < 7) w = 6;
  w = std::min(w, 48L);

  std::vector<float> around;
  around.reserve(static_cast<std::size_t>(2 * w + 1));
  for (int k = 1; k <= bins - 2; ++k) {
    const int lo = std::max(1, k - static_cast<int>(w));
    const int hi = std::min(k + static_cast<int>(w), bins - 2);
    // A copy, because nth_element reorders it while level is still needed in bin order. The median
    // hardly moves for a tone that fills a few of the bins.
    around.assign(level.begin() + lo, level.begin() + hi + 1);
    const auto mid = around.begin() + static_cast<long>(around.size() / 2);
    std::nth_element(around.begin(), mid, around.end());
    const float h = level[static_cast<std::size_t>(k)] - *mid;
    // The deduction shrinks from 4 dB to 2 dB as the height h grows: h = 6 gives 3, h = 8 gives 6,
    // h = 20 gives 18, and from h = 26 the cap of 24 holds.
    if (h > 4.0f) excess[static_cast<std::size_t>(k)] = std::min(h - std::max(6.0f - 0.5f * h, 2.0f), 24.0f);
  }

  int tones = 0;
  int strongest = -1;
  for (int k = 1; k < bins;) {
    // A tone starts at an excess of 6, which is 8 dB above the surroundings, but is carried on by
    // bins of 3 or more, so a ragged peak is not counted twice.
    if (excess[static_cast<std::size_t>(k)] < 6.0f) {
      ++k;
      continue;
    }
    int last = k;
    int peak = k;
    int j = k + 1;
    // Joins bins up to 6 apart. The bins passed after last are all below 3, so going on from j
    // misses no start.
    for (; j < bins && j - last < 7; ++j) {
      if (excess[static_cast<std::size_t>(j)] >= 3.0f) {
        last = j;
        if (level[static_cast<std::size_t>(j)] > level[static_cast<std::size_t>(peak)]) peak = j;
      }
    }
    ++tones;
    if (strongest < 0 || level[static_cast<std::size_t>(peak)] > level[static_cast<std::size_t>(strongest)]) {
      strongest = peak;
    }
    k = j;
  }

  if (strongestHz != nullptr && strongest >= 0) {
    double delta = 0.0;
    if (strongest >= 1 && strongest <= bins - 2) {
      const double a = level[static_cast<std::size_t>(strongest) - 1];
      const double b = level[static_cast<std::size_t>(strongest)];
      const double c = level[static_cast<std::size_t>(strongest) + 1];
      const double den = a - 2.0 * b + c;
      // The top of a parabola through the three levels: -40, -30 and -36 dB give den = -16 and a
      // shift of 0.125 bin towards the louder neighbour. A flat or hollow shape has no top, so the
      // shift stays 0.
      if (den < -1e-9) delta = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
    }
    *strongestHz = static_cast<float>((strongest + delta) * binHz);
  }
  return tones;
}

}  // namespace zd::prep
