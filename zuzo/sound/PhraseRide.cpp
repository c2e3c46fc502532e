#include "zuzo/sound/PhraseRide.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "zuzo/measure/GainCurves.hpp"

namespace zd::prep {

namespace {

// How far a phrase is lifted for a deficit of `deficit` dB below the reference:
// fully up to d, held at d for 6 dB more, then less and less, not at all from
// d + 16 on; a phrase above the reference is cut by at most 18 dB.
float phraseCorrection(float deficit, float d) noexcept {
  float p = 0.0f;
  if (deficit <= d) {
    p = deficit;
  } else if (deficit < d + 6.0f) {
    p = d;
  } else {
    p = std::max(0.0f, d * (1.6f - 0.1f * (deficit - d)));
  }
  return std::max(p, -18.0f);
}

float smoothstep(float u) noexcept { return u * u * (3.0f - 2.0f * u); }

}  // namespace

void rideGainCurve(const LoudnessCurve& curve, const VoiceTrack& track, std::vector<float>& gain, float* largest,
                   float* smallest, float a, float b, float c, float d) {
  const std::int64_t n = std::max<std::int64_t>(track.frameCount, 0);
  gain.assign(static_cast<std::size_t>(n), 0.0f);
  std::vector<std::uint8_t> ridden(static_cast<std::size_t>(n), 0);

  for (std::int64_t t = 0; t < n; ++t) {
    if (track.phraseIndex[t] < 0 || !track.voiceRegion[t]) continue;
    const float phrase = curve.phraseLevelDb[t];
    const float syllable = curve.syllableLevelDb[t];
    const float p = phraseCorrection(curve.referenceLevelDb - phrase, d);
    const float g = a * p + b * std::clamp(phrase - syllable, -12.0f, 10.0f) +
                    c * std::clamp(syllable - curve.momentaryDb[t], -9.0f, 5.0f);
    gain[t] = std::clamp(g, -24.0f, d + 3.0f);
    ridden[t] = 1;
  }

  // Outside the voice: towards min(0, the neighbouring gains), with smoothstep
  // ramps of at most 8 frames after a phrase and 6 before the next.
  for (std::int64_t s = 0; s < n;) {
    if (ridden[s]) {
      ++s;
      continue;
    }
    std::int64_t e = s + 1;
    while (e < n && !ridden[e]) ++e;
    const bool hasLeft = s > 0;
    const bool hasRight = e < n;
    const float left = hasLeft ? gain[s - 1] : 0.0f;
    const float right = hasRight ? gain[e] : 0.0f;
    float target = 0.0f;
    if (hasLeft) target = std::min(target, left);
    if (hasRight) target = std::min(target, right);
    const std::int64_t leftRamp = hasLeft ? std::min<std::int64_t>((e - s) / 2, 8) : 0;
    const std::int64_t rightRamp = hasRight ? std::min<std::int64_t>(e - s - leftRamp, 6) : 0;
    for (std::int64_t i = s; i < e; ++i) {
      if (i - s < leftRamp) {
        const float u = std::clamp(static_cast<float>(i - s + 1) / static_cast<float>(leftRamp + 1), 0.0f, 1.0f);
        gain[i] = left + (target - left) * smoothstep(u);
      } else if (e - i <= rightRamp) {
        const float u = std::clamp(static_cast<float>(e - i) / static_cast<float>(rightRamp + 1), 0.0f, 1.0f);
        gain[i] = right + (target - right) * smoothstep(u);
      } else {
        gain[i] = target;
      }
    }
    s = e;
  }

  smoothLevels(gain, nullptr, 2.0f);

  float most = 0.0f;
  float least = 0.0f;
  for (std::int64_t t = 0; t < n; ++t) {
    if (!ridden[t]) continue;
    most = std::max(most, gain[t]);
    least = std::min(least, gain[t]);
  }
  if (largest != nullptr) *largest = most;
  if (smallest != nullptr) *smallest = least;
}

}  // namespace zd::prep
