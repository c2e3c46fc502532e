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
  const int current = sizeIndex();
  const int chosen = zd::ui::drawSizeButton(*this, id, min, max, current);
  if (chosen < 0) return;
  // Sizes whose window would not fit the screen are passed over.
  const zd::ui::WindowPixels room = screenRoom();
  applyWindowSize(chosen == zd::ui::kSizeCycle[current]
                      ? zd::ui::nextFittingSize(current, windowScale, shortLayout, room)
                      : zd::ui::fittingSize(chosen, windowScale, shortLayout, room));
}

zd::ui::WindowPixels ZandrelUI::screenRoom() const {
  const UiHost::ScreenRoom room = getWindowRoom();
  return {room.width, room.height};
}

int ZandrelUI::fittingSizeIndex() {
  const int stored = sizeIndex();
  const int fitting = zd::ui::fittingSize(stored, windowScale, shortLayout, screenRoom());
  ZandrelPlugin* p = plugin();
  if (fitting != stored && p != nullptr) p->setEditorValue(zd::ui::kSizeEditorValue, static_cast<float>(fitting));
  return p != nullptr ? fitting : 0;
}

void ZandrelUI::drawSectionTitle(const char* number, const char* title, const char* subtitle) {
  zd::ui::drawSectionTitle(*this, number, title, subtitle);
}

void ZandrelUI::drawProgressBar(const char* text, const ImVec4& accent, float fraction, float width) {
  zd::ui::drawProgressBar(*this, text, accent, fraction, width);
}

}  // namespace DISTRHO
