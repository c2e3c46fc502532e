// The window's look through the look kit: theme, style and fonts. (The logo is ui/Logo.cpp.)
#include "ui/Fonts.hpp"
#include "ui/Theme.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::refreshTheme(bool perFrame) { zd::refreshTheme(*this, perFrame); }

void ZandrelUI::applyStyle() { zd::applyStyle(*this); }

void ZandrelUI::buildFonts() { zd::buildFonts(*this); }

}  // namespace DISTRHO
