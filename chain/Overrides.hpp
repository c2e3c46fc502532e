#pragma once
// The manual overrides of the chain: nine switches, each enabling the values listed after it.
// The layout follows the plug-in parameters from "Chain Input Manual" to "Chain Output Gain".
// The engine never sets them; a caller that offers them fills the record and calls update.
#include <cstdint>

namespace zd::chain {

struct Overrides {
  bool trim = false;        // m0
  bool cleanup = false;     // m1, m2
  bool rider = false;       // m3, m4
  bool plosive = false;     // m5
  bool comp1 = false;       // m6 .. m10
  bool comp2 = false;       // m11 .. m15
  bool deEsser = false;     // m16 .. m18
  bool saturation = false;  // m19 .. m22
  bool output = false;      // m23

  float trimDb = 0.0f;                  // m0
  float cleanupThresholdDb = -45.0f;    // m1
  float cleanupRangeDb = 12.0f;         // m2
  float riderRangeDb = 6.0f;            // m3
  float riderSpeedMs = 300.0f;          // m4
  float plosiveRangeDb = 10.0f;         // m5
  float comp1ThresholdDb = -24.0f;      // m6
  float comp1Ratio = 4.0f;              // m7
  float comp1AttackMs = 1.0f;           // m8
  float comp1ReleaseMs = 60.0f;         // m9
  float comp1MakeupDb = 0.0f;           // m10
  float comp2ThresholdDb = -22.0f;      // m11
  float comp2Ratio = 3.0f;              // m12
  float comp2AttackMs = 10.0f;          // m13
  float comp2ReleaseMs = 200.0f;        // m14
  float comp2Mix = 1.0f;                // m15, 0..1
  float deEsserFrequencyHz = 6500.0f;   // m16
  float deEsserThresholdDb = -14.0f;    // m17
  float deEsserRangeDb = 10.0f;         // m18
  std::int32_t saturationType = -1;     // m19: -1 keeps the settings' type
  float saturationDrive = 1.15f;        // m20
  float saturationMix = 0.35f;          // m21, 0..1
  float saturationAir = 0.06f;          // m22, 0..1
  float outputGainDb = 0.0f;            // m23
};

}  // namespace zd::chain
