// The Vora page's card area: the knobs follow the runner's settings (from the frame's copy)
// unless the user is changing them, then the six card sections (ZandrelUI::drawZuzoPage).
#include "ui/cards/AmountCardModel.hpp"
#include "ui/frame/CardLayout.hpp"
#include "ui/look/Palette.hpp"
#include "ui/ZandrelUI.hpp"

namespace DISTRHO {

void ZandrelUI::drawZuzoPage(ZandrelPlugin* p) {
  // The knobs show what the runner holds, except while the user is changing them.
  if (!zuzoEditing) {
    zd::ui::showSettings(zuzoSettings, zuzoAmounts, zuzoTargetLufs);
  }

  const zd::prep::StatusCode code = zuzoStatus.code;
  const bool lead = zuzoStatus.leadLoaded;
  for (const zd::ui::CardPlace& card : zd::ui::kCardPlaces) {
    std::function<void()> body;
    switch (card.card) {
      case zd::ui::CardId::Load: body = [this, p] { drawLoadCard(p); }; break;
      case zd::ui::CardId::Amount: body = [this, p] { drawAmountCard(p); }; break;
      case zd::ui::CardId::Listen: body = [this, p] { drawListenCard(p); }; break;
      case zd::ui::CardId::Report: body = [this] { drawReportCard(); }; break;
      case zd::ui::CardId::Align: body = [this, p] { drawAlignCard(p); }; break;
      case zd::ui::CardId::Save: body = [this, p] { drawSaveCard(p); }; break;
    }
    const bool active = zd::ui::cardActiveLook(card.active, code, lead);
    drawCardSection(card.name, body, card.scroll, &zd::ui::colTintGreen, active, card.x, card.y, card.w, card.h);
  }
}

}  // namespace DISTRHO
