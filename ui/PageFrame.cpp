#include "ui/PageFrame.hpp"

#include <mutex>

#include "ui/AmountCardModel.hpp"
#include "ui/CardLayout.hpp"
#include "ui/Palette.hpp"
#include "ui/ZandrelUI.hpp"

namespace zd::ui {

prep::WaveOverview& copyWaveOverview(prep::WaveOverview& d, const prep::WaveOverview& s) {
  if (&d == &s) return d;
  d.points = s.points;
  d.sourceEnvelope = s.sourceEnvelope;
  d.preparedEnvelope = s.preparedEnvelope;
  d.levelChange = s.levelChange;
  d.pointKinds = s.pointKinds;
  return d;
}

}  // namespace zd::ui

namespace DISTRHO {

void ZandrelUI::drawZuzoPage(ZandrelPlugin* p) {
  zd::prep::Runner& runner = p->runner();
  // The knobs show what the runner holds, except while the user is changing them.
  if (!zuzoEditing) {
    std::lock_guard<std::mutex> lock(runner.mutex);
    zd::ui::showSettings(runner.settings, zuzoAmounts, zuzoTargetLufs);
  }
  // The overview changes only with a new result, so it is copied only then.
  {
    std::lock_guard<std::mutex> lock(runner.mutex);
    if (waveGeneration != runner.status.generation) {
      zd::ui::copyWaveOverview(waveOverview, runner.overview);
      waveGeneration = runner.status.generation;
    }
  }

  const int code = zuzoStatus.code;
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
    zd::ui::drawCardSection(*this, card.name, body, card.scroll, &zd::ui::colTintGreen, active, card.x, card.y,
                            card.w, card.h);
  }
}

}  // namespace DISTRHO
