// View modes and the host-size watchdog.
#include "ui/ViewModes.hpp"

#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

// Only plug-in hosts that resize the window behind the UI's back are watched; the
// standalone window is never one of them, so nothing is watched here yet.
void ZandrelUI::watchHostSize() { ++hostSizeWatch.tick; }

}  // namespace DISTRHO
