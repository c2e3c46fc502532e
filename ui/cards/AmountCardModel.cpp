/*
 * Translates between the card's knob values and a settings record in both directions, with the
 * knob table deciding which settings field each array slot belongs to, and finds the target list
 * entry nearest a given loudness.
 */
#include "ui/cards/AmountCardModel.hpp"

#include <cmath>

namespace zd::ui {

namespace t = ui::texts;

// clang-format off
const TargetEntry kTargetEntries[kTargetEntryCount] = {
  {t::kTargetHot,      -14.0f},
  {t::kTarget16,       -16.0f},
  {t::kTargetStandard, -18.0f},
  {t::kTarget20,       -20.0f},
  {t::kTargetQuiet,    -23.0f},
};
// clang-format on

prep::Settings amountSettings(const float (&a)[kAmountKnobCount], float targetLufs) {
  prep::Settings s;
  for (int i = 0; i < kAmountKnobCount; ++i) {
    const prep::Control c = kAmountKnobs[i].control;
    // fieldOf yields a pointer to member, so slot i must keep the row order of kAmountKnobs.
    s.*prep::fieldOf(c) = prep::sentValue(c, a[i]);
  }
  s.targetLufs = prep::sentValue(prep::Control::targetLufs, targetLufs);
  return s;
}

void showSettings(const prep::Settings& s, float (&a)[kAmountKnobCount], float& targetLufs) {
  for (int i = 0; i < kAmountKnobCount; ++i) {
    const prep::Control c = kAmountKnobs[i].control;
    a[i] = prep::shownValue(c, s.*prep::fieldOf(c));
  }
  targetLufs = prep::shownValue(prep::Control::targetLufs, s.targetLufs);
}

int targetEntryFor(float lufs) {
  // -16.4 gives entry 1; -21.5 is 1.5 from both neighbours, so it falls back to entry 2.
  for (int i = 0; i < kTargetEntryCount; ++i)
    if (std::fabs(kTargetEntries[i].lufs - lufs) <= 0.5f) return i;
  return kStandardTargetEntry;
}

}  // namespace zd::ui
