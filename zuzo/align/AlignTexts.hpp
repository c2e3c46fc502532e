#pragma once
// The sentences of the take-to-lead alignment, byte for byte. Callers show them with "%s".
// They sit apart from zuzo/Texts.hpp (the file reader's) only so that the two can be
// written side by side; the names carry the kAlign prefix so the two lists can be joined.

namespace zd::zuzo::texts {

inline constexpr char kAlignLeadUnreadable[] = "The lead vocal could not be read.";
inline constexpr char kAlignNothingToAlign[] = "There is nothing to align.";
inline constexpr char kAlignTakeNotDescribed[] = "The take could not be described.";
inline constexpr char kAlignNoMatch[] = "The two could not be matched.";
inline constexpr char kAlignNotRendered[] = "The aligned take could not be rendered.";

}  // namespace zd::zuzo::texts
