// The load card: the body of its card section (ui/CardLayout.hpp), drawn inside the card's child
// region with the card's accent colour in force.
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::drawLoadCard(ZandrelPlugin* plugin) { (void)plugin; }

}  // namespace DISTRHO
