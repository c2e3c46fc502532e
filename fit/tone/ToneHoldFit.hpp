#pragma once
// The tone hold's fit: how uneven the balance of the vowels' body (100-400 Hz)
// against their mids (500-2000 Hz) runs over the take, in overlapping windows,
// and from that how far the hold may move. ZD_HOLD_REACH overrides the reach.
//
// Threads: pure apart from reading the environment; allocates per call.
#include <cstddef>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

// Per analysis-hop chunk energies of the two bands; chunk c is take frame c.
struct BandRatioContext {
  double sampleRate = 48000.0;
  int hop = 2048;           // samples per chunk
  std::size_t chunks = 0;   // chunks analysed
  const analysis::TakeAnalysis* take = nullptr;  // its frame classes
  const std::vector<double>* body = nullptr;     // summed squares per chunk
  const std::vector<double>* mids = nullptr;
};

struct BandRatioSpread {
  float median = 0.0f;      // dB
  float deviation = -99.0f; // dB; with fewer than four windows the median stays 0 and this -99
  std::size_t windows = 0;
};

// Body against mids (dB) in windows of the given length stepped by half of it.
BandRatioSpread bandRatioWindows(const BandRatioContext& context, double windowSeconds);

// The element at index n / 2 of the sorted values (the upper median for an even
// count); the values are reordered. An empty list gives 0.
float upperMedian(std::vector<float>& values) noexcept;

// The reach (dB) from the unevenness over the short windows: 1.5 dev - 3.3, held to 0..4.
float holdReach(float shortDeviation) noexcept;

// Writes the hold's target balance, reach, gate and unevenness.
void fitToneHold(const analysis::TakeAnalysis& take, const std::vector<float>& working, chain::Settings& settings,
                 double sampleRate);

}  // namespace zd::fit
