#pragma once
// How one EQ band's region moves against the whole voice over the vowel blocks
// of the working take: turned into the band's dynamic threshold and range, or
// reduced to one percentile level and a 24-bin histogram around it.
//
// Blocks are blockSize samples (the last shorter); a block is kept when its
// flag byte is non-zero and the frame holding its last sample is Voiced.
//
// Threads: pure functions; allocate their level lists per call.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

inline constexpr std::size_t kMinDynamicBlocks = 100;

// Mean band-against-broadband level (dB) of every kept block, through the band
// detector of this type, frequency and Q.
std::vector<float> keptBandLevels(const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                                  int blockSize, const std::vector<std::uint8_t>& flags, std::int32_t type,
                                  double sampleRate, float frequency, float q);

// Sets EQ band `band` (1, 3 or 5)'s dynamic range, threshold and switch; scale
// multiplies the range.
void fitDynamicBand(const analysis::TakeAnalysis& take, const std::vector<float>& samples, int blockSize,
                    const std::vector<std::uint8_t>& flags, int band, chain::Settings& settings, double sampleRate,
                    float scale);

// The band rule on the kept levels (reordered), at least kMinDynamicBlocks of
// them: writes threshold, range and switch of band 1, 3 or 5 (and band 5's
// level spread).
void applyDynamicBandRule(std::vector<float>& levels, int band, chain::Settings& settings, float scale);

// The percentile level (dB) of the band-pass region at frequency and Q, with its
// histogram in histogram[0..23]; the fallback and a Gaussian when too few
// blocks are kept.
float bandLevelHistogram(const analysis::TakeAnalysis& take, const std::vector<float>& samples, int blockSize,
                         const std::vector<std::uint8_t>& flags, float* histogram, double sampleRate, float frequency,
                         float q, float percentile, float fallback);

// Shares of the levels in 1 dB bins: bin 12 holds reference .. reference + 1,
// everything lower than the first or higher than the last bin in the end bins.
void levelHistogram24(const std::vector<float>& levels, float* histogram, float reference);

}  // namespace zd::fit
