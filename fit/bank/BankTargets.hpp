#pragma once
// zd::fit::kBankTargets: what the two band bank fits aim for, one row of 53 floats per genre
// (the genre order of zd::fit::GenreProfile). Constant data, read from any thread.
namespace zd::fit {

inline constexpr int kBankTargetValues = 53;

// Where each group of values starts in a row; each holds one value per band.
namespace bankTarget {
inline constexpr int kLowVowelSpread = 1;    // dB, low bands 0..5
inline constexpr int kLowVowelRange = 7;     // dB, low bands 0..5 (0: no vowel side)
inline constexpr int kHighVowelSpread = 13;  // dB, high bands 0..7
inline constexpr int kHighVowelRange = 21;   // dB
inline constexpr int kHighEssLevel = 29;     // dB against the vowel reference
inline constexpr int kHighEssRange = 37;     // dB
inline constexpr int kHighEssMaxDrop = 45;   // dB, the largest drop a band is asked for
}  // namespace bankTarget

extern const float kBankTargets[5][kBankTargetValues];

}  // namespace zd::fit
