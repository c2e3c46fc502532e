/*
 * Copies nine limiter rows of a parameter block one to one into a LimiterParameters value, without
 * scaling, clamping or state; applyLimiterSettings hands the result on.
 */
#include "suite/comp/LimiterSettings.hpp"

namespace zd::suite {

LimiterParameters limiterParameters(const ParamBlock& block) noexcept {
  LimiterParameters p;
  p.autoThreshold = block[idx::limAuto];
  p.autoAmount = block[idx::limAmount];
  p.threshold = block[idx::limThr];
  p.ceiling = block[idx::limCeil];
  p.releaseMs = block[idx::limRel];
  p.autoRelease = block[idx::limAutorel];
  p.makeupPercent = block[idx::limMakeup];
  p.knee = block[idx::limKnee];
  p.truePeak = block[idx::limTp];
  return p;
}

}  // namespace zd::suite
