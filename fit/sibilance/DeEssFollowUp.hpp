#pragma once
// The two measures the fit takes around its saturation stage:
// - voiceLevelHistogram: how the voice's sample levels spread over 40 bins of 2.5 dB from
//   -94 dBFS (the last bin also holds everything louder), for predicting the loudness of a
//   saturation setting without rendering;
// - fitDeEssFollowUp: places the second de-esser above the first and records where the
//   saturated take's esses sit on its detector (settings 229..232, 235, 288..311).
//
// Threads: pure functions on the caller's records; the follow-up allocates its level list.
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

// Fills settings 181..220: the share of every second sample outside Silent and Breath frames
// in each bin; all 0 when no sample was counted.
void voiceLevelHistogram(const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                         chain::Settings& settings);

void fitDeEssFollowUp(const analysis::TakeAnalysis& take, const std::vector<float>& samples, chain::Settings& settings,
                      double sampleRate);

}  // namespace zd::fit
