#include "fit/presets/SyntheticVoice.hpp"

#include <cmath>

#include "dsp/filters/ThirdOctaveCurve.hpp"

namespace zd::fit {
namespace {

float share(double fraction, float f) noexcept { return static_cast<float>(fraction * static_cast<double>(f)); }

}  // namespace

analysis::VoiceModel syntheticVoiceModel(float f0Hz, float sibilanceHz) {
  using analysis::VoiceModel;
  constexpr float kUpperLimit = 14000.0f;
  VoiceModel v;
  for (float& x : v.values) x = 0.0f;
  v[VoiceModel::kF0Median] = f0Hz;
  // Each share of the f0 rounded once, as a value written out in full would be.
  v[VoiceModel::kF0P5] = share(0.78, f0Hz);
  v[VoiceModel::kF0P10] = share(0.82, f0Hz);
  v[VoiceModel::kF0P90] = share(1.45, f0Hz);
  v[VoiceModel::kSibilanceFrequency] = sibilanceHz;
  v[VoiceModel::kUpperLimit] = kUpperLimit;
  // Row 0's curve whatever the genre: the voice's own tone, not a genre's target.
  const float* tone = kGenreProfiles[0].toneCurve;
  const float maskFrom = share(0.8, f0Hz);
  for (int i = 0; i < VoiceModel::kCurvePoints; ++i) {
    const float f = 50.0f * std::exp2(static_cast<float>(i) / 6.0f);
    const float fall = f < f0Hz ? 12.0f * std::log2(f0Hz / f) : 0.0f;
    v.toneCurve()[i] = thirdOctaveCurveAt(tone, f) - fall;
    v.voicedMask()[i] = f >= maskFrom && f <= kUpperLimit ? 1.0f : 0.0f;
  }
  return v;
}

}  // namespace zd::fit
