#pragma once
// The user's main controls and EQ adjustments as the chain engine and the tone
// plan read them. The running chain fills both records afresh from the plug-in
// parameters on every service pass; nothing here caches a parameter.
#include <cstdint>

#include "chain/SettingsLayout.hpp"

namespace zd::chain {

// Construction gives the values the parameters' own defaults produce, so a
// freshly made record drives the chain exactly as an untouched plug-in would:
// all factors at 100 %, offsets and sends at 0, delay division 0, ring notches
// and the EQ cut gate on.
struct Controls {
  float c0 = 1.0f;         // tone amount ("tone" x 0.01)
  float c1 = 1.0f;         // intent factor ("comp" x 0.01)
  float c2 = 1.0f;         // de-ess factor ("deess" x 0.01)
  float c3 = 0.0f;         // air offset, dB ("air")
  float c4 = 1.0f;         // saturation factor ("warmth" x 0.01)
  float c5 = 1.0f;         // repair amount ("cleanup" x 0.01)
  float c6 = 1.0f;         // rider range scale ("rider" x 0.01)
  float c7 = 0.0f;         // plate send factor ("reverb" x 0.01)
  float c8 = 0.0f;         // echo send factor ("delay" x 0.01)
  float c9 = 0.0f;         // output offset, dB ("output")
  std::int32_t c10 = 0;    // echo division mode (lroundf "delaytime")
  std::int32_t c11 = 1;    // shelf switch: the further EQ bands may run ("notches" > 0.5)
  std::int32_t c12 = 1;    // cut gate ("eq_on" > 0.5)
};

// Per-band EQ adjustments, one entry per user EQ band 0..7 (Low Cut, Low, Body,
// Mud, Box, Presence, Air, High Cut). All zero at construction, as every EQ
// adjustment parameter defaults to 0: each band follows the settings.
struct EqAdjust {
  static constexpr int kBands = idx::kUserEqBandCount;

  std::int32_t onMode[kBands] = {};       // 1 force on, 2 force off, else the settings
  std::int32_t typeOrSlope[kBands] = {};  // 1..4 select a type (middle bands) or slope (cuts)
  float frequencyShift[kBands] = {};      // octaves
  float gainOffset[kBands] = {};          // dB
  float qShift[kBands] = {};              // octaves
  std::int32_t dynamicsOff[kBands] = {};  // non-zero: the band carries no dynamics
};

}  // namespace zd::chain
