/*
 * Supplies the card's fixed rows and the conversions from card values to engine values, with no
 * state beyond the constant tables.
 */
#include "ui/AmountCardModel.hpp"

#include <algorithm>
#include <cmath>

#include "ui/Texts.hpp"

namespace zd::ui {

namespace t = ui::texts;

// clang-format off
const AmountKnobRow kAmountKnobs[kAmountKnobCount] = {
  // label             default  tooltip
  {t::kCleanupLabel,   100.0f,  t::kCleanupTooltip},
  {t::kLevelLabel,     100.0f,  t::kLevelTooltip},
  {t::kDeessLabel,     100.0f,  t::kDeessTooltip},
  {t::kDemudLabel,     100.0f,  t::kDemudTooltip},
  {t::kDebreathLabel,   75.0f,  t::kDebreathTooltip},
};

// kStandardTargetEntry indexes this table, so the -18 row must stay at position 2.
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
  // Indices follow the rows of kAmountKnobs; reordering those would send amounts to the wrong
  // setting. A knob at 75 gives 0.75.
  s.cleanup = a[0] * 0.01f;
  s.level = a[1] * 0.01f;
  s.deess = a[2] * 0.01f;
  s.demud = a[3] * 0.01f;
  s.targetLufs = targetLufs;
  s.debreath = a[4] * 0.01f;
  return s;
}

int targetEntryFor(float lufs) {
  for (int i = 0; i < kTargetEntryCount; ++i)
    if (std::fabs(kTargetEntries[i].lufs - lufs) <= 0.5f) return i;
  return kStandardTargetEntry;
}

// A target of -14 gives 2, lowered to -1; -23 gives -7, raised to -6.
float peakCeilingDb(float targetLufs) { return std::max(-6.0f, std::min(-1.0f, targetLufs + 16.0f)); }

}  // namespace zd::ui
