#pragma once
// The EQ part of a chain settings block resolved against the user's controls:
// eleven bands with clamped frequency, gain, Q and slope, ready for the low and
// high cut, the corrective EQ and the tone EQ. Pure; any thread.
#include "chain/Controls.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"

namespace zd::chain {

struct TonePlan {
  static constexpr int kBands = idx::kEqBandCount;
  static constexpr int kFields = idx::kRecordStride;

  // Band k is resolved from the settings' EQ band record k; its fields are
  // addressed like the record's (idx::kEqOn .. idx::kEqExtra). The on field
  // is always 0 or 1.
  float band[kBands][kFields];

  TonePlan() noexcept;
};

// Fills plan from the settings' eleven EQ band records, the control record
// (its tone amount, air offset and shelf switch) and the EQ adjustments, for
// the given sample rate.
void buildTonePlan(TonePlan& plan, const Settings& settings, const Controls& controls, const EqAdjust& adjust,
                   double sampleRate) noexcept;

}  // namespace zd::chain
