#pragma once
// zd::chain::Meters: what one rendered block of the chain reports. The caller owns it and
// resets it when a measuring period starts; the render only raises maxima, adds the de-clip
// count and copies the rider and tone-hold gains. Levels are dB unless the name says linear.
#include <cstdint>

namespace zd::chain {

struct Meters {
  float inputPeak = 0.0f;   // linear, both channels
  float outputPeak = 0.0f;  // linear, after the crossfade
  float riderGain = 0.0f;   // copied
  float cleanupReduction = 0.0f;
  float comp1Reduction = 0.0f;
  float comp2Reduction = 0.0f;
  float deEsser1Reduction = 0.0f;
  float outputLimiterReduction = 0.0f;
  float plosiveReduction = 0.0f;
  float spare1 = 0.0f;
  // Corrective 0, tone 0, corrective 1, corrective 2, tone 1, tone 2.
  float eqBandReduction[6] = {};
  float spare2 = 0.0f;
  float dynamicBand1Reduction = 0.0f;
  float dynamicBand2Reduction = 0.0f;
  float deEsser2Reduction = 0.0f;
  float lowBankReduction = 0.0f;
  float highBankReduction = 0.0f;
  float toneHoldGain = 0.0f;  // copied
  std::int32_t declipCount = 0;
  float spectralResonanceCut = 0.0f;
  float spectralNoiseReduction = 0.0f;        // noise and room
  float spectralBreathClickReduction = 0.0f;  // the larger of breath and de-click
  bool spectralRan = false;
  bool breathActive = false;
};

}  // namespace zd::chain
