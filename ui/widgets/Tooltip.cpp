/*
 * Wraps a tooltip's text to the window, works out the size it will take, finds a place for that
 * size and then draws it. The public show functions differ in how they supply the text and the
 * anchor, and all end in the same helper. Size and position are computed before the tooltip
 * begins, since the position has to be set ahead of it. Wrapping and placement take the measure
 * and the sizes as arguments, so they need no ImGui frame.
 */
#include "ui/widgets/Tooltip.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "ui/ImGuiCompat.hpp"
#include "ui/PageRecord.hpp"

namespace zd::ui {
namespace {

// Dear ImGui's own room around the pointer: its tooltips stand 24 px right of it and 8 px
// above its tip, or 16 px left of it.
constexpr float kRightOfPointer = 24.0f;
constexpr float kLeftOfPointer = 16.0f;
constexpr float kAbovePointerTip = 8.0f;
constexpr float kBelowPointer = 24.0f;

// The max comes last, so a tooltip larger than the window keeps its left or top edge in view: size
// 120 in a window of 100 gives min(at, -24), then 4.
float within(float at, float size, float window) {
  return std::max(kTooltipMargin, std::min(at, window - kTooltipMargin - size));
}

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One line no wider than maxWidth from the start of `rest`: up to its last '/' that fits,
// else as many characters as fit (at least one).
std::size_t breakAt(std::string_view rest, float maxWidth, TextWidthFn width) {
  std::size_t fits = 0;
  std::size_t slash = 0;
  for (std::size_t i = 1; i <= rest.size(); ++i) {
    // i is the end of a prefix, so a continuation byte at i would mean cutting inside a character.
    if (i < rest.size() && continuationByte(rest[i])) continue;
    if (width(rest.substr(0, i)) > maxWidth) break;
    fits = i;
    if (rest[i - 1] == '/') slash = i;
  }
  // A slash at the very end is no use as a break, as nothing would be left for the next line.
  if (slash > 0 && slash < rest.size()) return slash;
  if (fits > 0) return fits;
  // Not even one character fits. Returning a whole one anyway keeps the caller's loop moving
  // forward.
  std::size_t one = 1;
  while (one < rest.size() && continuationByte(rest[one])) ++one;
  return one;
}

float imguiWidth(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

void show(std::string_view text, const ImVec2* anchor, ImVec2 pivot) {
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 window = io.DisplaySize;
  // Margin and padding are taken off on both sides: a window of 800 with a padding of 8 leaves
  // 776. The floor of 1 keeps the width positive in a tiny window.
  const float room = std::max(window.x - 2.0f * (kTooltipMargin + style.WindowPadding.x), 1.0f);
  const std::string wrapped = wrapTooltipText(text, room, &imguiWidth);
  const ImVec2 textSize = ImGui::CalcTextSize(wrapped.data(), wrapped.data() + wrapped.size());
  const ImVec2 size(textSize.x + 2.0f * style.WindowPadding.x, textSize.y + 2.0f * style.WindowPadding.y);
  const ImVec2 at = anchor != nullptr ? anchoredTooltipPosition(*anchor, pivot, size, window)
                                      : tooltipPosition(io.MousePos, size, window);
  ImGui::SetNextWindowPos(at, ImGuiCond_Always);
  // EndTooltip may follow only a tooltip that was begun.
  if (!compat::beginTooltipInPlace()) return;
  ImGui::TextUnformatted(wrapped.data(), wrapped.data() + wrapped.size());
  // The rectangle it is placed for: Dear ImGui sizes a new tooltip only a frame later.
  recordItem("tooltip", wrapped, at, ImVec2(at.x + size.x, at.y + size.y));
  ImGui::EndTooltip();
}

}  // namespace

ImVec2 tooltipPosition(ImVec2 pointer, ImVec2 size, ImVec2 window) {
  const float right = pointer.x + kRightOfPointer;
  const float left = pointer.x - kLeftOfPointer - size.x;
  const float beside = within(pointer.y - kAbovePointerTip, size.y, window.y);
  // With the pointer at 700, a width of 150 and a window of 800, the right side would end at 874,
  // past 796, so the tooltip goes left, to 534.
  if (right + size.x <= window.x - kTooltipMargin) return ImVec2(right, beside);
  if (left >= kTooltipMargin) return ImVec2(left, beside);
  // No side has room: across the window, clear of the pointer.
  const float x = within(pointer.x - size.x * 0.5f, size.x, window.x);
  const float below = pointer.y + kBelowPointer;
  if (below + size.y <= window.y - kTooltipMargin) return ImVec2(x, below);
  const float above = pointer.y - kAbovePointerTip - size.y;
  // When neither below nor above has room, the tooltip is pushed in from the bottom edge and may
  // then cover the pointer.
  return ImVec2(x, above >= kTooltipMargin ? above : within(below, size.y, window.y));
}

// The pivot is scaled by the size: 0.5 with a width of 100 and an anchor at 300 puts the left edge
// at 250.
ImVec2 anchoredTooltipPosition(ImVec2 anchor, ImVec2 pivot, ImVec2 size, ImVec2 window) {
  return ImVec2(within(anchor.x - pivot.x * size.x, size.x, window.x),
                within(anchor.y - pivot.y * size.y, size.y, window.y));
}

std::string wrapTooltipText(std::string_view text, float maxWidth, TextWidthFn width) {
  std::string out;
  std::size_t begin = 0;
  while (true) {
    // Line feeds in the text are handled here, as wrapText does not treat them specially. An empty
    // line stays an empty line.
    const std::size_t end = text.find('\n', begin);
    const std::string wrapped =
        wrapText(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin), maxWidth,
                 width);
    // Each wrapped line again, for words the wrapping could not break.
    std::size_t from = 0;
    while (true) {
      const std::size_t feed = wrapped.find('\n', from);
      std::string_view line(wrapped);
      line = line.substr(from, feed == std::string::npos ? std::string_view::npos : feed - from);
      // Both the size test and the break on cut are needed: a single character wider than maxWidth
      // cannot be split, and without them the loop would not end. What remains is appended after
      // the loop.
      while (width(line) > maxWidth && line.size() > 1) {
        const std::size_t cut = breakAt(line, maxWidth, width);
        if (cut >= line.size()) break;
        out.append(line.substr(0, cut));
        out += '\n';
        line.remove_prefix(cut);
      }
      out.append(line);
      if (feed == std::string::npos) break;
      out += '\n';
      from = feed + 1;
    }
    if (end == std::string_view::npos) break;
    out += '\n';
    begin = end + 1;
  }
  return out;
}

void showTooltip(std::string_view text) { show(text, nullptr, ImVec2()); }

void showTooltipAt(std::string_view text, ImVec2 anchor, ImVec2 pivot) { show(text, &anchor, pivot); }

void showTooltipFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the copy for the second pass has to be made before it.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // The first pass returns the length without the terminator. A negative result, a format error,
  // gives an empty text.
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  show(text, nullptr, ImVec2());
}

}  // namespace zd::ui
