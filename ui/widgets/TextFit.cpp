/*
 * Shortens text with "..." or breaks it into lines so that it keeps to a width, with no state
 * between calls. The two-argument functions pass the current ImGui font's measure to the overloads
 * that do the work, so those run with any other measure too. The three shortening functions return
 * text that already fits unchanged. Cutting by words and cutting a name both fall back on the
 * middle cut when their own way finds nothing that fits.
 */
#include "ui/widgets/TextFit.hpp"

#include <algorithm>
#include <vector>

#include <imgui.h>

namespace zd::ui {

namespace {

// The end pointer is passed because a string_view need not be null-terminated.
float imguiTextWidth(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9), A9 masks to 80 and is one, while
// C3 masks to C0 and starts the character.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string fitText(std::string_view text, float maxWidth) { return fitText(text, maxWidth, &imguiTextWidth); }

std::string fitWords(std::string_view text, float maxWidth) { return fitWords(text, maxWidth, &imguiTextWidth); }

std::string wrapText(std::string_view text, float maxWidth) { return wrapText(text, maxWidth, &imguiTextWidth); }

std::string fitName(std::string_view name, float maxWidth) { return fitName(name, maxWidth, &imguiTextWidth); }

std::string fitText(std::string_view text, float maxWidth, TextWidthFn textWidth) {
  if (textWidth(text) <= maxWidth) return std::string(text);
  // Byte offset of every character start, plus the end.
  std::vector<std::size_t> starts;
  starts.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!continuationByte(text[i])) starts.push_back(i);
  // Counted before the end offset is added, so starts[count] is valid and equals the text's size.
  const int count = static_cast<int>(starts.size());
  starts.push_back(text.size());
  std::string candidate;
  // Drops one more character each round, so the first candidate that fits is the longest. With 30
  // kept the split is 18 and 12, with 10 it is 5 and 5; stopping at 2 leaves one character on each
  // side.
  for (int kept = count - 1; kept >= 2; --kept) {
    const int tail = std::min(kept / 2, 12);
    const int head = kept - tail;
    candidate.assign(text.substr(0, starts[head]));
    candidate += "...";
    candidate += text.substr(starts[count - tail]);
    if (textWidth(candidate) <= maxWidth) return candidate;
  }
  return "...";
}

namespace {

// Whether a cut may follow `word`: not after a figure whose meaning comes in the next word
// ("45.5" of "45.5 s"), nor inside brackets ("(typically"), unless the word ends a clause.
bool cutMayFollow(std::string_view word) {
  if (word.empty()) return true;
  const char last = word.back();
  // Tested before the digits, so "10," and "(roh)" may end a cut although they hold a figure or a
  // bracket.
  if (last == ',' || last == ';' || last == ')' || last == '.') return true;
  for (const char c : word)
    if ((c >= '0' && c <= '9') || c == '(') return false;
  return true;
}

}  // namespace

std::string fitWords(std::string_view text, float maxWidth, TextWidthFn textWidth) {
  if (textWidth(text) <= maxWidth) return std::string(text);
  std::string best;
  for (std::size_t space = text.find(' '); space != std::string_view::npos; space = text.find(' ', space + 1)) {
    const std::size_t wordStart = text.find_last_of(' ', space == 0 ? 0 : space - 1);
    const std::string_view word =
        text.substr(wordStart == std::string_view::npos ? 0 : wordStart + 1,
                    space - (wordStart == std::string_view::npos ? 0 : wordStart + 1));
    // Skipping leaves best at the previous allowed cut: in "after 45.5 s of" the space behind
    // "45.5" is passed over and the one behind "s" is tried next.
    if (!cutMayFollow(word)) continue;
    std::string candidate(text.substr(0, space));
    // A word's trailing comma or colon gives way to the dots.
    while (!candidate.empty() && (candidate.back() == ',' || candidate.back() == ':' || candidate.back() == ';'))
      candidate.pop_back();
    candidate += "...";
    // Later cuts keep more words, so the search ends at the first one that is too wide.
    if (textWidth(candidate) > maxWidth) break;
    best = std::move(candidate);
  }
  return best.empty() ? fitText(text, maxWidth, textWidth) : best;
}

std::string fitName(std::string_view name, float maxWidth, TextWidthFn textWidth) {
  if (textWidth(name) <= maxWidth) return std::string(name);
  // An extension: a short run after the last '.', which does not open the name.
  constexpr std::size_t kLongestExtension = 5;
  // In "take.wav" the dot is at 4 and 8 - 4 - 1 = 3 characters follow, so "wav" is an extension. A
  // dot at the start or the end of the name does not make one.
  const std::size_t dot = name.find_last_of('.');
  const bool extension = dot != std::string_view::npos && dot > 0 && name.size() - dot - 1 <= kLongestExtension &&
                         name.size() - dot > 1;
  const std::string_view stem = extension ? name.substr(0, dot) : name;
  // The extension's dot runs into the dots of the cut.
  const std::string_view tail = extension ? name.substr(dot + 1) : std::string_view();
  std::string candidate;
  for (std::size_t end = stem.size(); end > 0;) {
    // Steps back to the first byte of a character, so the cut at end never splits one.
    do {
      --end;
    } while (end > 0 && continuationByte(stem[end]));
    candidate.assign(stem.substr(0, end));
    // A cut right after a space would leave the dots standing apart.
    while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
    if (candidate.empty()) break;
    candidate += "...";
    candidate += tail;
    if (textWidth(candidate) <= maxWidth) return candidate;
  }
  return fitText(name, maxWidth, textWidth);
}

std::string wrapText(std::string_view text, float maxWidth, TextWidthFn textWidth) {
  std::string out;
  std::string line;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t space = text.find(' ', pos);
    const std::string_view word = text.substr(pos, space == std::string_view::npos ? std::string_view::npos : space - pos);
    std::string candidate = line;
    if (!line.empty()) candidate += ' ';
    candidate += word;
    // A line takes words until the next would overrun it: at 7 characters "one two three" becomes
    // "one two" and "three". The test for an empty line lets an overwide word stand alone instead
    // of putting a line feed before it.
    if (!line.empty() && textWidth(candidate) > maxWidth) {
      out += line;
      out += '\n';
      line.assign(word);
    } else {
      line = std::move(candidate);
    }
    if (space == std::string_view::npos) break;
    pos = space + 1;
  }
  out += line;
  return out;
}

}  // namespace zd::ui
