#pragma once
// Where the DE-HARSH bands of a master should start cutting: the level of a band's region
// against the whole signal, read with the tone EQ's own band detector over the song's
// material, taken at the 85th percentile and raised by 2 dB, so that only the song's harshest
// moments are cut.
//
// Threads: pure functions of their arguments.
#include <cstdint>
#include <functional>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Records.hpp"

namespace zd::master {

// The threshold (dB against the broadband level) for a band of this type, frequency and Q:
// the detector runs over every excerpt in order without a reset, every fourth sample of an
// excerpt enters a histogram of 0.25 dB bins from −60 dB, and the threshold is the centre of
// the bin holding the 85th percentile plus 2 dB (−57.875 dB with no material).
float deHarshThreshold(std::int32_t type, float hz, float q, const std::vector<Excerpt>& excerpts,
                       double sampleRate);

// Sets the thresholds of the harshness and sibilance bands (TONE bands 5 and 6): 100, no
// dynamic action, for a band without depth, else its deHarshThreshold.
void setDeHarshThresholds(ChainSettings& settings, const std::vector<Excerpt>& excerpts, double sampleRate);

// The same, the two bands side by side in the caller's arena and `alongside` beside them (for
// a caller with other work on the same excerpts; it must not touch the settings).
void setDeHarshThresholdsBeside(ChainSettings& settings, const std::vector<Excerpt>& excerpts, double sampleRate,
                                const std::function<void()>& alongside);

}  // namespace zd::master
