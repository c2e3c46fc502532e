/*
 * Measures how far a band's level stands out from the broadband level over the song and writes the
 * resulting threshold back into the settings. Type, frequency, Q and depth are read from those
 * same settings, so they must be filled in first. The serial and the side-by-side entry share one
 * per-band routine, and each measurement owns its detector and histogram, so both give the same
 * thresholds.
 */
#include "master/targeting/DeHarshThresholds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "master/engine/ToneEq.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::master {
namespace {

constexpr int kBins = 400;          // 0.25 dB each
constexpr double kBinsPerDb = 4.0;
constexpr double kFirstBinDb = -60.0;
constexpr double kPercentile = 0.85;
constexpr float kNoDynamics = 100.0f;
constexpr int kDeHarshBands[] = {5, 6};  // the harshness and the sibilance dip

// The 1e-7 keeps the logarithm finite on silence, which reads as −140 dB.
double levelDb(float linear) { return 20.0 * std::log10(static_cast<double>(linear) + 1e-7); }

}  // namespace

float deHarshThreshold(std::int32_t type, float hz, float q, const std::vector<Excerpt>& excerpts,
                       double sampleRate) {
  BandDetector detector;
  detector.set(type, sampleRate, hz, q);
  std::array<std::uint64_t, kBins> histogram{};
  std::uint64_t entries = 0;
  for (const Excerpt& x : excerpts) {
    const std::size_t frames = x.left.size();
    // A mono excerpt (no right channel) is its own mid.
    const float* right = x.right.empty() ? x.left.data() : x.right.data();
    // The left length bounds both reads, so a right channel that is present must be at least as
    // long.
    for (std::size_t i = 0; i < frames; ++i) {
      detector.step((x.left[i] + right[i]) * 0.5f);
      // The detector has already stepped: its filters need every sample, only the counting is
      // thinned.
      if ((i & 3u) != 0) continue;
      const double d = levelDb(detector.bandLevel) - levelDb(detector.broadbandLevel);
      // A difference of −20 dB gives floor(−80 + 240) = bin 160, and so a threshold of −17.875 dB;
      // values outside the range land in the end bins.
      const double bin =
          std::clamp(std::floor(kBinsPerDb * d - kBinsPerDb * kFirstBinDb), 0.0, static_cast<double>(kBins - 1));
      ++histogram[static_cast<std::size_t>(bin)];
      ++entries;
    }
  }
  int b = 0;
  if (entries > 0) {
    const double reach = kPercentile * static_cast<double>(entries);
    std::uint64_t running = 0;
    // Stopping short of the last bin leaves b at 399, still a valid bin, when the count is reached
    // nowhere earlier.
    for (b = 0; b < kBins - 1; ++b) {
      running += histogram[static_cast<std::size_t>(b)];
      if (static_cast<double>(running) >= reach) break;
    }
  }
  // The bin's centre (−60 + 0.25 b + 0.125) plus 2 dB.
  return 0.25f * static_cast<float>(b) - 57.875f;
}

namespace {

void setDeHarshThreshold(ChainSettings& S, int k, const std::vector<Excerpt>& excerpts, double sampleRate) {
  using namespace settings;
  float& threshold = S[band(k, kBandThresholdDb)];
  // Written as a negation so that a NaN depth also counts as no depth.
  if (!(S[band(k, kBandDepthDb)] > 0.0f)) {
    threshold = kNoDynamics;
    return;
  }
  threshold = deHarshThreshold(static_cast<std::int32_t>(S[band(k, kBandType)]), S[band(k, kBandHz)],
                               S[band(k, kBandQ)], excerpts, sampleRate);
}

}  // namespace

void setDeHarshThresholds(ChainSettings& S, const std::vector<Excerpt>& excerpts, double sampleRate) {
  for (const int k : kDeHarshBands) setDeHarshThreshold(S, k, excerpts, sampleRate);
}

void setDeHarshThresholdsBeside(ChainSettings& S, const std::vector<Excerpt>& excerpts, double sampleRate,
                                const std::function<void()>& alongside) {
  static_assert(std::size(kDeHarshBands) == 2);
  // Each task writes only its own band's threshold, so the two need no lock.
  prep::sideBySide([&] { setDeHarshThreshold(S, kDeHarshBands[0], excerpts, sampleRate); },
                   [&] { setDeHarshThreshold(S, kDeHarshBands[1], excerpts, sampleRate); }, alongside);
}

}  // namespace zd::master
