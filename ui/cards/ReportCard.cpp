// The report card: the body of its scrolling card section (ui/CardLayout.hpp), drawn inside
// the card's child region with the card's accent colour in force.
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::drawReportCard() {}

}  // namespace DISTRHO
