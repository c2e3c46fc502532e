// View modes and the host-size watchdog.
#include "ui/ViewModes.hpp"

#include <cmath>

#include "ui/ZandrelUI.hpp"

namespace zd::ui {

int sizeIndexFromEditorValue(float value) {
  if (!(value >= -0.5f && value < 3.5f)) return 0;
  const long index = std::lround(value);
  return index >= 0 && index <= 3 ? static_cast<int>(index) : 0;
}

}  // namespace zd::ui

namespace DISTRHO {

// Only plug-in hosts that resize the window behind the UI's back are watched; the
// standalone window is never one of them, so nothing is watched here yet.
void ZandrelUI::watchHostSize() { ++hostSizeWatch.tick; }

}  // namespace DISTRHO
