// The knob menu "##knobmenu". No control of the Vora page opens it yet, so there is
// nothing to draw until a knob asks for it.
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::drawKnobMenu() {
  if (!knobMenuState.open) return;
  knobMenuState.open = false;
}

}  // namespace DISTRHO
