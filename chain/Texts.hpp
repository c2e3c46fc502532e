#pragma once
// The chain engine's own texts, byte for byte.

namespace zd::chain::texts {

// The tone hold's diagnostic line: elapsed seconds, smoothed balance, target, gain, class word.
inline constexpr const char* kToneHoldLine = "hold %7.2f s  bal %6.1f  target %6.1f  gain %+5.2f  %s\n";
inline constexpr const char* kToneHoldSilent = "-";
inline constexpr const char* kToneHoldVowel = "vowel";
inline constexpr const char* kToneHoldOther = "other";

}  // namespace zd::chain::texts
