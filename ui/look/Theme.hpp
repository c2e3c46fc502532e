#pragma once
// Theme and style: the live colours recomputed from the theme (dark or light) and its
// softness, and the Dear ImGui style written from them and the zoom.
//
// Threads: main thread. refreshTheme reads the settings record under zd::appSettingsMutex,
// which the service thread shares; everything else touches main-thread state only.
#include "ui/look/LookState.hpp"

namespace zd::ui {

// Rewrites every live colour and the theme state for the theme and a softness percent
// (clamped to 0..100). Starts from the table each time, so nothing accumulates.
void applyTheme(bool light, int softnessPercent);

// Reads the theme and the softness of that theme from the settings (loading the settings
// file once per process) and applies them. With perFrame, rewrites the ImGui style when
// the theme or the softness differ from what it was last written for.
void refreshTheme(LookState& look, bool perFrame);

// Writes the current context's ImGui sizes (from look.zoom) and colours (from the live
// colours); records the theme in look.styleTheme. Sizes it does not name keep their values.
void applyStyle(LookState& look);

}  // namespace zd::ui
