#pragma once
// What the amount card shows and sends, apart from drawing: its knobs and loudness targets,
// the settings record handed to the runner, the page's copy of the runner's settings into
// the knobs, and the peak ceiling that follows a target. Scales, defaults and the ceiling
// come from the settings rule (zuzo/VoraSettings.hpp).
#include "ui/Texts.hpp"
#include "zuzo/VoraSettings.hpp"

namespace zd::ui {

struct AmountKnobRow {
  const char* label;  // also the knob's ID scope
  prep::Control control;
  float defaultPercent;
  const char* tooltip;
};

struct TargetEntry {
  const char* text;
  float lufs;
};

inline constexpr int kAmountKnobCount = 5;
inline constexpr int kTargetEntryCount = 5;
inline constexpr int kStandardTargetEntry = 2;

constexpr float defaultShown(prep::Control c) noexcept { return prep::shownValue(c, prep::ruleOf(c).byDefault); }

// In the order of the UI's amounts: clean-up, level, de-ess, de-mud, de-breath.
// clang-format off
inline constexpr AmountKnobRow kAmountKnobs[kAmountKnobCount] = {
  // label                   control                    default                                        tooltip
  {texts::kCleanupLabel,  prep::Control::cleanup,  defaultShown(prep::Control::cleanup),  texts::kCleanupTooltip},
  {texts::kLevelLabel,    prep::Control::level,    defaultShown(prep::Control::level),    texts::kLevelTooltip},
  {texts::kDeessLabel,    prep::Control::deess,    defaultShown(prep::Control::deess),    texts::kDeessTooltip},
  {texts::kDemudLabel,    prep::Control::demud,    defaultShown(prep::Control::demud),    texts::kDemudTooltip},
  {texts::kDebreathLabel, prep::Control::debreath, defaultShown(prep::Control::debreath), texts::kDebreathTooltip},
};
// clang-format on
extern const TargetEntry kTargetEntries[kTargetEntryCount];

// The runner's record: each knob's percent sent as its control's fraction, and the target.
prep::Settings amountSettings(const float (&amountsPercent)[kAmountKnobCount], float targetLufs);

// The other way: the knobs' percents and the target as the card shows a settings record.
void showSettings(const prep::Settings& settings, float (&amountsPercent)[kAmountKnobCount], float& targetLufs);

// The entry whose target lies within 0.5 LUFS of `lufs`, else the standard entry (-18).
int targetEntryFor(float lufs);

// The ceiling line's figure for a target.
using prep::peakCeilingDb;

}  // namespace zd::ui
