/*
 * Converts between size steps, zoom and window pixels, and draws the button that asks for another
 * step. The size searches go through sizeFits, which measures a window with pageWindowPixels.
 * drawSizeButton only reports the wanted index, and chooseWindowSize is what changes the zoom and
 * the layout flags.
 */
#include "ui/frame/WindowSize.hpp"

#include <cmath>

#include "ui/ImGuiCompat.hpp"
#include "ui/Texts.hpp"
#include "ui/widgets/Tooltip.hpp"

namespace zd::ui {

int sizeIndexFromValue(float stored) {
  // Both ends are excluded because lround takes halves away from zero: -0.5 would give -1 and 3.5
  // would give 4.
  if (!(stored > -0.5f && stored < 3.5f)) return 0;  // also NaN
  return static_cast<int>(std::lround(stored));
}

WindowPixels pageWindowPixels(float zoom, bool wideLayout, bool shortLayout) {
  const float w = (wideLayout ? kWidePageWidth : kPageWidth) * zoom;
  const float h = (shortLayout ? kShortPageHeight : kPageHeight) * zoom;
  // Example: L at window scale 1 is 1152 x 868.8 units, so the window is 1152 x 869 pixels.
  return {static_cast<std::uint32_t>(std::lround(w)), static_cast<std::uint32_t>(std::lround(h))};
}

bool sizeFits(int index, float windowScale, bool shortLayout, WindowPixels room) {
  if (room.width == 0 || room.height == 0) return true;
  // The fit is measured for the normal width, even if the wide layout is in use.
  const WindowPixels px = pageWindowPixels(windowScale * kSizeScales[index >= 0 && index <= 3 ? index : 0], false,
                                           shortLayout);
  return px.width <= room.width && px.height <= room.height;
}

int fittingSize(int wanted, float windowScale, bool shortLayout, WindowPixels room) {
  if (wanted < 0 || wanted > 3) wanted = 0;
  if (sizeFits(wanted, windowScale, shortLayout, room)) return wanted;
  // Example at window scale 1: XL (1344 x 1014) is wanted in a room of 1200 x 900. The loop takes
  // M first, then L (1152 x 869), and returns 2.
  int best = 1;  // S, the smallest
  for (int i = 0; i < 4; ++i)
    if (kSizeScales[i] < kSizeScales[wanted] && kSizeScales[i] > kSizeScales[best] &&
        sizeFits(i, windowScale, shortLayout, room))
      best = i;
  return best;
}

int nextFittingSize(int current, float windowScale, bool shortLayout, WindowPixels room) {
  int next = current >= 0 && current <= 3 ? current : 0;
  // The cycle visits all four sizes, so the fourth step tests the current size itself. From M in a
  // room of 1000 x 800, L and XL are skipped and S is returned.
  for (int step = 0; step < 4; ++step) {
    next = kSizeCycle[next];
    if (sizeFits(next, windowScale, shortLayout, room)) return next;
  }
  return 1;
}

WindowPixels chooseWindowSize(int index, WindowSizeChoice& window, float& zoom) {
  const float next = window.windowScale * kSizeScales[index >= 0 && index <= 3 ? index : 0];
  // Cleared even when the zoom stays the same, so choosing the current size still leaves the wide
  // layout.
  window.wideLayout = false;
  if (std::fabs(next - zoom) > 0.001f) {
    zoom = next;
    window.rebuildPending = true;
  }
  return pageWindowPixels(zoom, false, window.shortLayout);
}

int drawSizeButton(LookState& look, const char* id, ImVec2 min, ImVec2 max, int currentIndex) {
  if (currentIndex < 0 || currentIndex > 3) currentIndex = 0;
  ImGui::SetCursorScreenPos(min);
  // InvisibleButton does not accept a zero size, hence the minimum of one pixel.
  const ImVec2 size(std::fmax(max.x - min.x, 1.0f), std::fmax(max.y - min.y, 1.0f));
  const bool pressed =
      ImGui::InvisibleButton(id, size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  if (ImGui::IsItemHovered()) {
    if (look.tooltipsOn && compat::itemHoveredForTooltip())
      showTooltipFormatted(ui::texts::kWindowSizeTooltip, kSizeLetters[currentIndex]);
    look.requestedCursor = 3;
  }
  if (!pressed) return -1;
  // The button reports a press on release, so the button released on this frame tells right from
  // left.
  return ImGui::IsMouseReleased(ImGuiMouseButton_Right) ? 0 : kSizeCycle[currentIndex];
}

}  // namespace zd::ui
