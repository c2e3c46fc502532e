// The window's look through the look kit (theme, style and fonts), and the logo. The logo
// image is not embedded yet, so there is nothing to load and the header draws without it.
#include "ui/Fonts.hpp"
#include "ui/Theme.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::refreshTheme(bool perFrame) { zd::refreshTheme(*this, perFrame); }

void ZandrelUI::applyStyle() { zd::applyStyle(*this); }

void ZandrelUI::buildFonts() { zd::buildFonts(*this); }

void ZandrelUI::loadLogo() {
  if (logoState.loaded || logoState.failed) return;
  logoState.failed = true;
}

}  // namespace DISTRHO
