#pragma once
// The threshold of a level-driven cut that gives a wanted mean reduction over a take, solved on
// the band's fitted level histogram. The running chain uses it to move a band's threshold when a
// preset asks for another range, without listening to the take again.
//
// Threads: pure.
#include <cstdint>

namespace zd::fit {

// histogram: 24 bin weights, bin j at reference - 11.5 + j dB. kneeMode 0 is the soft knee of the
// dynamic bands (6 dB wide, 0.75 dB per dB above), 1 that of the de-esser (4 dB, 0.8 dB per dB).
// Returns the reference unchanged when range <= 0.01 or the weights sum under 0.5; otherwise the
// threshold within reference +- 30 dB whose weighted sum of min(range, cut) meets target.
float solveThresholdForReduction(const float histogram[24], std::int32_t kneeMode, float reference, float range,
                                 float target);

}  // namespace zd::fit
