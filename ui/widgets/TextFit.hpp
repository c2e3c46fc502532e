#pragma once
// Fitting text into a width in the current Dear ImGui font.
//
// Threads: main thread, inside a Dear ImGui frame (the font must be current).
#include <string>
#include <string_view>

namespace zd::ui {

// The text, or when it is wider than maxWidth, shortened in the middle: as many of its
// first characters as fit, "...", and up to its last 12 characters (so a file name keeps
// its extension). "..." when nothing fits. UTF-8 characters are never cut.
std::string fitText(std::string_view text, float maxWidth);

// The text, or when it is wider than maxWidth, as many of its first words as fit followed
// by "...": for a sentence whose figures stand early, which a cut in the middle would hide.
// A figure is never kept without the word that says what it is ("45.5" of "45.5 s"), nor
// the start of a bracket without its end, unless the word closes a clause. The middle cut
// of fitText when not even the first word fits.
std::string fitWords(std::string_view text, float maxWidth);

// A file name, or when it is wider than maxWidth, as much of its start as fits, "..." and
// its extension ("Strophe 1 (roh, zw...wav"): the start is what its owner named it, the end
// only says what kind of file it is. A name without an extension loses its end to the
// "...". UTF-8 characters are never cut.
std::string fitName(std::string_view name, float maxWidth);

// The text with line feeds in place of the spaces where the next word would run past
// maxWidth. A word wider than maxWidth gets a line of its own and is never split; leading
// spaces are dropped; line feeds already in the text are not treated specially.
std::string wrapText(std::string_view text, float maxWidth);

// The same with another measure of text width than the current ImGui font's.
using TextWidthFn = float (*)(std::string_view text);
std::string fitText(std::string_view text, float maxWidth, TextWidthFn width);
std::string fitWords(std::string_view text, float maxWidth, TextWidthFn width);
std::string fitName(std::string_view name, float maxWidth, TextWidthFn width);
std::string wrapText(std::string_view text, float maxWidth, TextWidthFn width);

}  // namespace zd::ui
