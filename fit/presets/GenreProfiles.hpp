#pragma once
// Genre profiles, voice categories and the fixed voice level histogram: the constant
// targets every stage fit reads, and what a chain built without a take assumes.
// Constant data, read from any thread.

#include <cstdint>

namespace zd::fit {

// The style values of a genre: the targets, bounds and fixed settings the stage fits read,
// and what a chain made without a take is set from. Levels, ranges and reductions in dB;
// other units as marked.
struct GenreStyle {
  float toneAmount;                  // share of the fitted tone gain kept
  float lowCutFactor;                // times the voice's low f0 estimate
  float lowCutLowerBound;            // Hz
  float lowCutUpperBound;            // Hz
  float cleanupThresholdBelowVoice;  // distance of the cleanup threshold below the voice level
  float cleanupRange;
  float riderRangeScale;
  float riderSpeed;  // ms
  float comp1Ratio;
  float comp1Knee;
  float comp1Attack;   // ms
  float comp1Release;  // ms
  float comp1ReductionBase;
  float comp1ReductionLowerBound;
  float comp1ReductionUpperBound;
  float comp2Ratio;
  float comp2Knee;
  float comp2Attack;       // ms
  float comp2Release;      // ms
  float comp2SlowRelease;  // ms
  float comp2LoudnessSpreadTarget;
  float comp2ReductionLowerBound;
  float comp2ReductionUpperBound;
  float deEsserTarget;
  float deEsserRange;
  float saturationDrive;
  float saturationMix;
  float plateDecay;     // s
  float platePreDelay;  // ms
  float plateLowCut;    // Hz
  float plateHighCut;   // Hz
  float plateDamping;
  float plateSendLevel;  // -100: no plate
  float plateDuckDepth;
  float echoTimeLeft;   // beats
  float echoTimeRight;  // beats
  float freeEchoTime;   // ms
  float echoFeedback;
  float echoCrossFeed;
  float echoInputBalance;
  float echoLowCut;     // Hz
  float echoHighCut;    // Hz
  float echoSendLevel;  // -100: no echo
  float echoDuckDepth;
  float lowCutSlope;  // dB per octave
  float bandDynamicsScale;
  float saturationAir;
  float plateSize;
};

// toneCurve: target tone (dB) at the 24 third-octave centres 100 Hz .. 20 kHz.
struct GenreProfile {
  const char* name;
  float toneCurve[24];
  GenreStyle style;
};

inline constexpr int kGenreCount = 5;
inline constexpr int kToneCurvePoints = 24;
inline constexpr int kStyleValues = 48;
static_assert(sizeof(GenreStyle) == kStyleValues * sizeof(float), "a style value is one float field");

// Rows in genre order: 0 Hip-Hop / Rap, 1 Pop / R&B, 2 Rock / Worship / Country,
// 3 Acoustic / Singer-Songwriter, 4 Spoken Word / Podcast.
extern const GenreProfile kGenreProfiles[kGenreCount];

// The row of a genre number, clamped to 0..4.
inline const GenreProfile& genreProfileFor(int genre) noexcept {
  return kGenreProfiles[genre < 0 ? 0 : (genre >= kGenreCount ? kGenreCount - 1 : genre)];
}

// The synthetic voice of a voice category: 0 Male, 1 Female, any other value Industry.
struct VoiceCategory {
  float f0Hz;
  float sibilanceHz;
};

inline constexpr VoiceCategory kMaleVoice{125.0f, 6300.0f};
inline constexpr VoiceCategory kFemaleVoice{215.0f, 7800.0f};
inline constexpr VoiceCategory kIndustryVoice{160.0f, 6300.0f};

inline constexpr VoiceCategory voiceCategoryFor(std::int32_t category) noexcept {
  return category == 0 ? kMaleVoice : (category == 1 ? kFemaleVoice : kIndustryVoice);
}

// The voice level histogram a chain made without a take carries (40 bins, bin order).
inline constexpr int kVoiceLevelBins = 40;
extern const float kFixedVoiceLevelHistogram[kVoiceLevelBins];

}  // namespace zd::fit
