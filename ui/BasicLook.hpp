#pragma once
// The look of the window as far as the frame needs it: the live accent colours the widgets
// read, and the logo's state. The palette, the style rules, the embedded fonts and the
// logo image grow from here; until then ZandrelUI::refreshTheme, applyStyle, buildFonts
// and loadLogo (BasicLook.cpp) give Dear ImGui's own dark or light style and built-in face.
#include <imgui.h>

#include <cstdint>

namespace zd::ui {

// The gold tint every accent colour starts as.
inline const ImVec4 kGoldTint{0.905f, 0.698f, 0.375f, 1.0f};

// The three live accent colours (buttons and titles, card sections, knob faces).
struct LiveAccents {
  ImVec4 accent = kGoldTint;
  ImVec4 section = kGoldTint;
  ImVec4 knob = kGoldTint;
};

LiveAccents& liveAccents();

// The logo's textures and spin.
struct LogoState {
  bool loaded = false;
  bool failed = false;
  uint32_t texture = 0;
  int width = 0;
  int height = 0;
  float spin = 0.0f;
};

}  // namespace zd::ui
