#include "fit/running/IntentNudge.hpp"

#include <algorithm>
#include <cmath>

#include "fit/running/StoredFloat.hpp"

namespace zd::fit {

namespace {

using namespace chain::idx;

// Moves below this do nothing; an off band comes on only for a move of at least kSwitchOnDb.
constexpr double kSmallestMoveDb = 0.05;
constexpr double kSwitchOnDb = 0.5;
constexpr float kSendOff = -99.0f;

// Records by their position in the block: corrective bands 0 and 1, tone bands 0, 1 and 2.
constexpr int kCorrective0 = 21;
constexpr int kCorrective1 = 37;
constexpr int kTone0 = 29;
constexpr int kTone1 = 53;
constexpr int kTone2 = 61;

void moveBand(chain::Settings& s, int record, double moveDb) {
  if (std::fabs(moveDb) < kSmallestMoveDb) return;
  float& on = s[record + kEqOn];
  float& gain = s[record + kEqGain];
  if (on >= 0.5f) {
    gain = static_cast<float>(std::clamp(static_cast<double>(gain) + moveDb, -12.0, 12.0));
  } else if (std::fabs(moveDb) >= kSwitchOnDb) {
    on = 1.0f;
    gain = static_cast<float>(std::clamp(moveDb, -12.0, 12.0));
  }
}

void moveSend(float& send, double moveDb) {
  if (send > kSendOff) send = static_cast<float>(std::clamp(static_cast<double>(send) + moveDb, -60.0, 12.0));
}

double slopeOf(float ratio) { return std::max(1.0 - 1.0 / std::max(static_cast<double>(ratio), 1.0), 0.1); }

}  // namespace

void nudgeToIntent(chain::Settings& s, const IntentOffsets& intent) {
  const float t = std::clamp(intent.tone, -1.0f, 1.0f);
  const float d = std::clamp(intent.density, -1.0f, 1.0f);
  const float m = std::clamp(intent.distance, -1.0f, 1.0f);
  const double dt = static_cast<double>(t) - s[kIntentTone];
  const double dd = static_cast<double>(d) - s[kIntentDensity];
  const double dm = static_cast<double>(m) - s[kIntentDistance];

  // Tone.
  moveBand(s, kCorrective0, -1.2 * dt);
  moveBand(s, kCorrective1, -0.6 * dt);
  moveBand(s, kTone0, -0.4 * dt);
  moveBand(s, kTone1, 1.2 * dt);
  moveBand(s, kTone2, 1.8 * dt);

  // Distance.
  moveBand(s, kTone1, -2.0 * dm);
  moveBand(s, kTone2, -1.5 * dm);
  moveSend(s[kPlateSend], 3.0 * dm);
  moveSend(s[kEchoSend], 2.0 * dm);

  // Density: the extra reduction each compressor is asked for, reached through its threshold
  // and made up as its make-up curve says.
  const double r1 = 0.6 * dd * std::max(2.0, static_cast<double>(s[kComp1TypicalReduction]));
  const double r2 = 0.5 * dd * std::max(2.0, static_cast<double>(s[kComp2TypicalReduction]));
  s[kComp1Threshold] = storedFloat(s[kComp1Threshold] - r1 / slopeOf(s[kComp1Ratio]));
  s[kComp1Makeup] = static_cast<float>(std::clamp(s[kComp1Makeup] + s[kComp1MakeupPerDb] * r1, 0.0, 24.0));
  s[kComp2Threshold] = storedFloat(s[kComp2Threshold] - r2 / slopeOf(s[kComp2Ratio]));
  s[kComp2Makeup] = static_cast<float>(std::clamp(s[kComp2Makeup] + s[kComp2MakeupPerDb] * r2, 0.0, 24.0));
  const double g = 1.0 + 0.3 * dd;
  s[kCleanupRange] = storedFloat(std::max(s[kCleanupRange] * g, 0.0));
  s[kRiderRange] = storedFloat(std::max(s[kRiderRange] * g, 0.0));

  s[kIntentTone] = t;
  s[kIntentDensity] = d;
  s[kIntentDistance] = m;
  s[kRefitWanted] = 1.0f;
}

}  // namespace zd::fit
