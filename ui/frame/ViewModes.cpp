// View modes and the host-size watchdog.
#include "ui/frame/ViewModes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/frame/WindowSize.hpp"
#include "ui/ZandrelUI.hpp"

namespace zd::ui {

ViewLayout viewModeLayout(int mode, float sizedZoom, float zoom, int screenWidth) {
  const ViewLayout normal{false, mode == 4, zoom};
  if (mode == 1 || mode == 2 || mode == 4) return normal;

  // A screen narrower than the wide page plus a margin of 40 px fits the zoom in steps of
  // 1/20 of the size-scaled zoom.
  const double c = sizedZoom;
  float fitted = sizedZoom;
  if (screenWidth > 0 && screenWidth < 40.0 + kWidePageWidth * c) {
    const double f = (screenWidth - 40.0) / (kWidePageWidth * c);
    const double steps = std::floor(20.0 * f) / 20.0;
    if (mode == 3)
      fitted = static_cast<float>(c * std::max(0.6, steps));
    else if (f >= 0.75)
      fitted = static_cast<float>(c * steps);
    else
      return {false, false, zoom};
  }
  // The wide layout never enlarges the window.
  return {true, false, fitted < zoom - 0.01f ? fitted : zoom};
}

}  // namespace zd::ui

namespace DISTRHO {

int ZandrelUI::screenPixelWidthUnderMouse() const {
  const int width = getScreenPixelWidthUnderMouse();
  return width > 0 ? width : 0;
}

void ZandrelUI::setViewMode(int mode) {
  if (!hostSizeWatch.restoring) {
    hostSizeWatch.ticks = 0;
    hostSizeWatch.phase = 0;
  }
  if (ZandrelPlugin* p = plugin()) p->setEditorValue(zd::ui::kViewModeEditorValue, static_cast<float>(mode));
  const float sizedZoom = windowScale * zd::ui::kSizeScales[sizeIndex()];
  // Only the wide modes look at the screen.
  const bool normalMode = mode == 1 || mode == 2 || mode == 4;
  const zd::ui::ViewLayout layout =
      zd::ui::viewModeLayout(mode, sizedZoom, zoom, normalMode ? 0 : screenPixelWidthUnderMouse());
  wideLayout = layout.wide;
  shortLayout = layout.shortPage;
  if (std::fabs(layout.zoom - zoom) > 0.01f) {
    zoom = layout.zoom;
    rebuildPending = true;
  }
  applyWindowSize();
  repaint();
}

void ZandrelUI::watchHostSize() {
  zd::ui::HostSizeWatch& watch = hostSizeWatch;
  const zd::ui::WindowPixels expected = zd::ui::pageWindowPixels(zoom, wideLayout, shortLayout);
  const long dw = static_cast<long>(getWidth()) - static_cast<long>(expected.width);
  const long dh = static_cast<long>(getHeight()) - static_cast<long>(expected.height);
  if (std::labs(dw) <= zd::ui::kHostSizeSlack && std::labs(dh) <= zd::ui::kHostSizeSlack) {
    // A fit re-arms the watch and is what a later restore goes back to.
    watch.ticks = 0;
    watch.phase = 0;
    watch.rememberedViewMode = 1;
    watch.rememberedSizeIndex = sizeIndex();
    watch.rememberedZoom = zoom;
    watch.rememberedWide = wideLayout;
    watch.rememberedShort = shortLayout;
    return;
  }
  if (watch.phase == 2) return;
  if (++watch.ticks < zd::ui::kHostSizePatience) return;

  watch.ticks = 0;
  watch.restoring = true;
  if (watch.phase == 0 && wideLayout && !shortLayout) {
    // The host may not take a window this wide: try the normal page first.
    watch.phase = 1;
    setViewMode(watch.rememberedViewMode == 2 ? 2 : 1);
  } else {
    watch.phase = 2;
    if (watch.rememberedViewMode != -1) restoreRememberedSize();
  }
  watch.restoring = false;
}

void ZandrelUI::restoreRememberedSize() {
  const zd::ui::HostSizeWatch& watch = hostSizeWatch;
  if (ZandrelPlugin* p = plugin()) {
    p->setEditorValue(zd::ui::kViewModeEditorValue, static_cast<float>(watch.rememberedViewMode));
    p->setEditorValue(zd::ui::kSizeEditorValue, static_cast<float>(watch.rememberedSizeIndex));
  }
  wideLayout = watch.rememberedWide;
  shortLayout = watch.rememberedShort;
  if (std::fabs(watch.rememberedZoom - zoom) > 0.001f) {
    zoom = watch.rememberedZoom;
    rebuildPending = true;
  }
  applyWindowSize();
  repaint();
}

}  // namespace DISTRHO
