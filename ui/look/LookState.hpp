#pragma once
// The members of the window that the look kit (fonts, theme, art, buttons, card frames)
// reads and writes. The window's UI object carries them as its own members by deriving
// from this record, so the drawing helpers take the UI object where they take a LookState.
//
// Threads: main thread only, inside or between the window's Dear ImGui frames.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace zd::ui {

// Hover value of one item: eases towards 1 while hovered and back to 0.
struct HoverAnimState {
  float value = 0.0f;
  double lastSeen = 0.0;  // ImGui clock, seconds
};

// When a popup window began to appear and when it was last animated.
struct PopupAppearTime {
  double start = 0.0;
  double lastSeen = 0.0;
};

// Per-name clock of the procedural strokes.
struct AnimationClock {
  double start = 0.0;
  double lastSeen = 0.0;
};

using HoverAnimationMap = std::map<ImGuiID, HoverAnimState>;
using PopupAppearMap = std::map<ImGuiID, PopupAppearTime>;
using AnimationClockMap = std::map<std::string, AnimationClock, std::less<>>;

struct LookState {
  float zoom = 1.0f;      // layout units to pixels
  float fontZoom = 1.0f;  // the zoom the fonts were last built for
  // Theme and softness the ImGui style was last written for; -1 makes the first per-frame
  // refresh write it once more.
  std::uint8_t styleTheme = 0;
  std::int32_t styleSoftness = -1;
  bool tooltipsOn = true;
  bool tooltipReady = false;       // the pointer has rested on one item for the tooltip delay
  std::int32_t requestedCursor = -1;  // cursor a widget asked for in this frame; -1 none, 0 arrow, 3 hand
  ImVec4 accentColour{0.905f, 0.698f, 0.375f, 1.0f};  // tint of raised faces and titles
  // Fonts other than the body font (the atlas's first, Dear ImGui's default).
  ImFont* fontHeading = nullptr;
  ImFont* fontLarge = nullptr;
  ImFont* fontTitle = nullptr;
  ImFont* fontSmall = nullptr;
  HoverAnimationMap hoverAnimations;
  PopupAppearMap popupAppearTimes;
  AnimationClockMap animationClocks;
};

}  // namespace zd::ui
