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
// and the EQ cut gate on. The order and types of the fields are part of the
// record: the controls hash reads the first seven and the shelf switch as stored.
struct Controls {
  float toneAmount = 1.0f;             // "tone" x 0.01
  float intentFactor = 1.0f;           // "comp" x 0.01
  float deEssFactor = 1.0f;            // "deess" x 0.01
  float airOffsetDb = 0.0f;            // "air"
  float saturationFactor = 1.0f;       // "warmth" x 0.01
  float repairAmount = 1.0f;           // "cleanup" x 0.01
  float riderRangeScale = 1.0f;        // "rider" x 0.01
  float plateSendFactor = 0.0f;        // "reverb" x 0.01
  float echoSendFactor = 0.0f;         // "delay" x 0.01
  float outputOffsetDb = 0.0f;         // "output"
  std::int32_t echoDivisionMode = 0;   // lroundf "delaytime"
  std::int32_t shelfSwitch = 1;        // the further EQ bands may run ("notches" > 0.5)
  std::int32_t cutGate = 1;            // "eq_on" > 0.5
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
