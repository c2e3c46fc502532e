#pragma once
// Genre profiles, voice categories and the fixed voice level histogram: the constant
// targets every stage fit reads, and what a chain built without a take assumes.
// Constant data, read from any thread.

#include <cstdint>

namespace zd::fit {

// toneCurve: target tone (dB) at the 24 third-octave centres 100 Hz .. 20 kHz.
// style: the 48 style values, read by position (style n is style[n]).
struct GenreProfile {
  const char* name;
  float toneCurve[24];
  float style[48];
};

inline constexpr int kGenreCount = 5;
inline constexpr int kToneCurvePoints = 24;
inline constexpr int kStyleValues = 48;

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
