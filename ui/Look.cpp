// The window's look through the look kit (theme, style, fonts, window sizes and the card
// helpers that are members of the window). The logo is ui/frame/Logo.cpp.
#include "ui/widgets/CardFrame.hpp"
#include "ui/look/Fonts.hpp"
#include "ui/look/Theme.hpp"
#include "ui/frame/WindowSize.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::refreshTheme(bool perFrame) { zd::ui::refreshTheme(*this, perFrame); }

void ZandrelUI::applyStyle() { zd::ui::applyStyle(*this); }

void ZandrelUI::buildFonts() { zd::ui::buildFonts(*this); }

void ZandrelUI::applyWindowSize(int index) {
  // A size the user chose restarts the host-size watch's count.
  if (!hostSizeWatch.restoring) {
    hostSizeWatch.ticks = 0;
    hostSizeWatch.phase = 0;
  }
  if (ZandrelPlugin* p = plugin()) p->setEditorValue(zd::ui::kSizeEditorValue, static_cast<float>(index));
  zd::ui::WindowSizeChoice window;
  window.windowScale = windowScale;
  window.wideLayout = wideLayout;
  window.shortLayout = shortLayout;
  window.rebuildPending = rebuildPending;
  const zd::ui::WindowPixels px = zd::ui::chooseWindowSize(sizeIndex(), window, zoom);
  wideLayout = window.wideLayout;
  rebuildPending = window.rebuildPending;
  setGeometryConstraints(px.width, px.height, true, false, true);
  setSize(px.width, px.height);
  repaint();
}

void ZandrelUI::drawSizeButton(const char* id, ImVec2 min, ImVec2 max) {
  const int chosen = zd::ui::drawSizeButton(*this, id, min, max, sizeIndex());
  if (chosen >= 0) applyWindowSize(chosen);
}

void ZandrelUI::drawSectionTitle(const char* number, const char* title, const char* subtitle) {
  zd::ui::drawSectionTitle(*this, number, title, subtitle);
}

void ZandrelUI::drawProgressBar(const char* text, const ImVec4& accent, float fraction, float width) {
  zd::ui::drawProgressBar(*this, text, accent, fraction, width);
}

}  // namespace DISTRHO
