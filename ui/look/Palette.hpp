#pragma once
// The window's palette: 44 live colours read by name at draw time, each with a dark and a
// light theme value (ui/look/PaletteRows.hpp), and the theme state derived with them.
// ui/look/Theme.hpp recomputes the live colours from the theme and softness.
//
// Threads: main thread only; every window of the process shares the live colours.
#include <imgui.h>

#include <cstddef>

namespace zd::ui {

#define ZD_PALETTE_ROW(name, dr, dg, db, lr, lg, lb, soften) extern ImVec4 name;
#include "ui/look/PaletteRows.hpp"
#undef ZD_PALETTE_ROW

inline constexpr std::size_t kPaletteSize = 44;

// One row of the palette.
struct PaletteEntry {
  ImVec4* live;  // the live colour of this row
  ImVec4 dark;
  ImVec4 light;
  bool soften;   // the softness blend applies to this row
  const char* name;
};

extern const PaletteEntry kPalette[kPaletteSize];

// The one fixed colour outside the palette: the red of the badge word and the strokes.
inline const ImVec4 kBrandRed{0.769f, 0.078f, 0.114f, 1.0f};

// Theme state, written by applyTheme.
extern bool themeIsLight;
extern float themeGlowGain;    // 1.0 dark, 2.1 light: gain of accent glows and the knob arc
extern float themeTrackAlpha;  // 0.34 dark, 0.14 light: alpha of the knob's black track

// a + (b - a) t on all four channels.
inline ImVec4 mixColour(const ImVec4& a, const ImVec4& b, float t) {
  return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t);
}

// RGB times k, each clamped to at most 1; alpha unchanged.
inline ImVec4 scaleRgb(const ImVec4& c, float k) {
  auto f = [k](float v) { return v * k < 1.0f ? v * k : 1.0f; };
  return ImVec4(f(c.x), f(c.y), f(c.z), c.w);
}

// The colour's RGB with another alpha.
inline ImVec4 withAlpha(const ImVec4& c, float alpha) { return ImVec4(c.x, c.y, c.z, alpha); }

}  // namespace zd::ui
