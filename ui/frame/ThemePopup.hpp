#pragma once
// The header's theme button with its sun and moon icon, and the popup under it that
// chooses DARK or LIGHT and the softness of that theme. A choice goes into the settings
// record and the settings file (core/files/AppSettings.hpp) and shows on the same frame through
// the theme refresh. The UI object draws button and popup (ZandrelUI::drawThemeButton).
//
// Threads: main thread. Every read and write of the settings record holds
// zd::appSettingsMutex(), and the settings file is written while it is held.
#include <imgui.h>

namespace zd::ui {

inline constexpr int kLightSoftnessDefault = 60;  // percent
inline constexpr int kDarkSoftnessDefault = 0;

// The sun (the light theme) or the moon (the dark theme), radius r, lines 1.3 zoom wide.
void drawThemeIcon(ImDrawList* drawList, bool sun, bool highlighted, ImVec2 centre, float radius, float zoom);

// Sets the light-theme flag and writes the settings file. A failed write is not
// reported; the choice holds in memory for the rest of the run.
void chooseTheme(bool light);

// The softness percent of the light or the dark theme.
int themeSoftness(bool light);

// Stores a softness percent (clamped to 0..100) for the light or the dark theme; with
// write, also writes the settings file.
void storeThemeSoftness(bool light, int percent, bool write);

}  // namespace zd::ui
