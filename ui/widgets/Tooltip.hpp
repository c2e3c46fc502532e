#pragma once
// Tooltips kept inside the window. The text is wrapped at the window's width (a word too
// long for it, such as a path, is broken too) and the tooltip is placed beside the pointer
// where it fits: right of it, else left of it; when neither side has room it spans the
// window below the pointer, else above it. A tooltip given a place of its own (an anchor
// and the tooltip's point that goes there) is moved in from any edge it would cross.
//
// Threads: main thread, inside a Dear ImGui frame (showTooltip); the placement and the
// wrapping are pure.
#include <imgui.h>

#include <string>
#include <string_view>

#include "ui/widgets/TextFit.hpp"

namespace zd::ui {

// Room kept between a tooltip and the window's edges, in pixels.
inline constexpr float kTooltipMargin = 4.0f;

// Where a tooltip of `size` goes for the pointer at `pointer` in a window of `window`.
ImVec2 tooltipPosition(ImVec2 pointer, ImVec2 size, ImVec2 window);
// Where a tooltip of `size` goes whose point `pivot` (0..1 of its size) is wanted at
// `anchor`, moved in from the window's edges.
ImVec2 anchoredTooltipPosition(ImVec2 anchor, ImVec2 pivot, ImVec2 size, ImVec2 window);

// The text with each of its lines wrapped at maxWidth (wrapText), and any part still wider
// broken after its last '/' that fits, else between two characters.
std::string wrapTooltipText(std::string_view text, float maxWidth, TextWidthFn width);

// The tooltip of this frame, in the current font, in place of any shown before in it.
void showTooltip(std::string_view text);
void showTooltipAt(std::string_view text, ImVec2 anchor, ImVec2 pivot);
// The same for a printf format of the program's own (a user's text only ever goes in as an
// argument).
void showTooltipFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zd::ui
