#pragma once
// Fixed texts of the take analysis.

namespace zd::analysis::texts {

// Printed on stderr for every valid analysis when ZD_AN_DEBUG is set.
inline constexpr const char* kAnalyzerDebugLine =
    "    analyzer: %d frames, %d voiced (%s), %d vowels for the tone (%s); %d silent, floorRef %.1f, "
    "quiet(p8) %.1f, noise %.1f, voice %.1f dB RMS\n";
inline constexpr const char* kGivenClasses = "given classes";
inline constexpr const char* kOwnClasses = "own classes";
inline constexpr const char* kVowelsUsed = "used";
inline constexpr const char* kVowelsTooFew = "too few: all voiced frames used";

}  // namespace zd::analysis::texts
