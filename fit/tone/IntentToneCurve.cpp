/*
 * Turns the tone and distance controls into a dB offset for each third-octave point, and measures
 * how far such a curve shifts a voice's level. The neutral check gates the curve, so a caller has
 * to test the returned bool before reading the array. The level measure takes the finished curve
 * separately and samples it at the voice's own band centres.
 */
#include "fit/tone/IntentToneCurve.hpp"

#include <algorithm>
#include <cmath>

namespace zd::fit {
namespace {

constexpr float kNeutral = 0.005f;

// log2(centre / 1 kHz) of the nominal centres, rounded; the tilt stops at 16 kHz, so 20 kHz
// keeps its value.
constexpr float kOctavesFrom1k[kThirdOctavePoints] = {
    -3.3219f, -3.0f, -2.6439f, -2.3219f, -2.0f, -1.6666f, -1.3219f, -1.0f, -0.6666f, -0.3219f, 0.0f,   0.3219f,
    0.678f,   1.0f,  1.3219f,  1.6554f,  2.0f,  2.3219f,  2.6554f,  3.0f,  3.3219f,  3.6439f,  4.0f,   4.0f};

float clampUnit(float v) noexcept { return std::clamp(v, -1.0f, 1.0f); }

// How far each point moves per unit of distance: presence 2, upper presence 1, air 1.5.
float distanceWeight(int k) noexcept {
  if (k >= 13 && k <= 17) return 2.0f;
  if (k == 18 || k == 19) return 1.0f;
  if (k >= 20) return 1.5f;
  return 0.0f;
}

}  // namespace

bool isNeutralIntent(const IntentOffsets* intent) noexcept {
  return intent == nullptr || (std::fabs(intent->tone) <= kNeutral && std::fabs(intent->density) <= kNeutral &&
                               std::fabs(intent->distance) <= kNeutral);
}

bool intentToneCurve(const IntentOffsets* intent, float (&curve)[kThirdOctavePoints]) noexcept {
  // An intent with density alone passes this test, so it returns true with a curve of zeros.
  if (isNeutralIntent(intent)) return false;
  const float t = clampUnit(intent->tone);
  const float m = clampUnit(intent->distance);
  // With tone 0.5 and distance 1, the 4 kHz point (k = 16) gets 0.5 * 2 - 2 = -1 dB; a negative
  // distance raises the same points instead.
  for (int k = 0; k < kThirdOctavePoints; ++k) curve[k] = t * kOctavesFrom1k[k] - distanceWeight(k) * m;
  return true;
}

float intentVoiceMoveDb(const float* curve, const std::vector<float>& centres, const std::vector<float>& levels) {
  constexpr float kVoiceLow = 200.0f;
  constexpr float kVoiceHigh = 5000.0f;
  double moved = 0.0;
  double power = 0.0;
  for (std::size_t b = 0; b < centres.size() && b < levels.size(); ++b) {
    if (centres[b] < kVoiceLow || centres[b] > kVoiceHigh) continue;
    // Averaging is done in power, so loud bands dominate: two equally loud bands moved by +3 and
    // -3 dB give about +1 dB, not 0.
    const double p = std::pow(10.0, 0.1 * levels[b]);
    power += p;
    moved += p * std::pow(10.0, 0.1 * thirdOctaveCurveAt(curve, centres[b]));
  }
  return power > 0.0 ? static_cast<float>(10.0 * std::log10(moved / power)) : 0.0f;
}

}  // namespace zd::fit
