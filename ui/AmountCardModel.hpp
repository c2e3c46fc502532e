#pragma once
// What the amount card shows and sends, apart from drawing: its knobs and loudness targets,
// the settings record handed to the runner and the peak ceiling that follows a target.
#include "zuzo/VoraSettings.hpp"

namespace zd::ui {

struct AmountKnobRow {
  const char* label;  // also the knob's ID scope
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

// In the order of the UI's amounts: clean-up, level, de-ess, de-mud, de-breath.
extern const AmountKnobRow kAmountKnobs[kAmountKnobCount];
extern const TargetEntry kTargetEntries[kTargetEntryCount];

// The runner's record: each amount in percent times 0.01, de-breath last after the target.
prep::Settings amountSettings(const float (&amountsPercent)[kAmountKnobCount], float targetLufs);

// The entry whose target lies within 0.5 LUFS of `lufs`, else the standard entry (-18).
int targetEntryFor(float lufs);

// The ceiling the limiter holds for a target: target + 16 dB, kept within -6..-1 dBFS.
float peakCeilingDb(float targetLufs);

}  // namespace zd::ui
