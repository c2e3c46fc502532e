/*
 * Ties the limiter's threshold to its ceiling, so the two move together; a switch at 0.5 or below
 * puts both at 0 dB.
 */
#include "master/engine/MasterLimiter.hpp"

namespace zd::master {

LimiterParameters masterLimiterParameters(const ChainSettings& S) noexcept {
  using namespace settings;
  LimiterParameters p;
  p.autoThreshold = 0.0f;
  p.autoAmount = 3.0f;
  p.threshold = p.ceiling = S[kLimiterOn] > 0.5f ? S[kCeilingDb] : 0.0f;
  p.autoRelease = S[kLimiterAutoRelease];
  p.releaseMs = S[kLimiterReleaseMs];
  p.makeupPercent = 0.0f;
  p.knee = S[kLimiterKneeDb];
  p.truePeak = 1.0f;
  return p;
}

}  // namespace zd::master
