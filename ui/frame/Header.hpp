#pragma once
// The page header: its panel (gradient, fading separator, brush stroke) and where each of
// its parts sits. The UI object draws it (ZandrelUI::drawHeader).
//
// Threads: main thread, inside a Dear ImGui frame.
#include <imgui.h>

#include "ui/look/LookState.hpp"

namespace zd::ui {

inline constexpr float kHeaderHeight = 56.0f;  // units
inline constexpr float kPillRight = 944.0f;    // units
inline constexpr float kPillTop = 18.0f;

// Places of the header's parts in pixels, for an origin (the page window's top left
// corner), a zoom and the measured text sizes: the badge word and the red word in the
// title font, the pill's status word in the body font.
struct HeaderLayout {
  ImVec2 badgeMin, badgeMax, badgeText;  // the badge (also the size button) and its word
  ImVec2 brandText;                      // the red word
  ImVec2 taglineTop, taglineBottom;
  ImVec2 pillMin, pillMax;
  ImVec2 themeButton;                    // top left corner; the button is 26 z square
  float themeHeight = 0;
  ImVec2 logoCentre;
  float logoSide = 0;
  ImVec2 logoButtonMin;                  // the "##logo" button is logoSide square
};

HeaderLayout headerLayout(ImVec2 origin, float zoom, ImVec2 badgeWordSize, ImVec2 brandWordSize,
                          float pillWordWidth);

// The header's background over the window's width W (pixels) from origin O: a vertical
// gradient 56 units high, a one-pixel separator under it that fades in and out over the
// outer sixths of the width, and the header's brush stroke.
void drawHeaderPanel(LookState& look, ImDrawList* drawList, ImVec2 origin, float windowWidth);

// The header's brush stroke (the panel draws it, and the header draws it once more on top).
void drawHeaderStroke(LookState& look, ImDrawList* drawList, ImVec2 origin);

}  // namespace zd::ui
