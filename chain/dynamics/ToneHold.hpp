#pragma once
// zd::chain::ToneHold: keeps the body-to-mids balance of sung vowels steady. It compares the
// slowly averaged balance of vowel-like samples (body 100..400 Hz against mids 500..2000 Hz,
// with little above 4.5 kHz) with a target and slides a 300 Hz low shelf within a range, with
// a dead band; after 2 s of silence the correction relaxes toward 0 dB.
//
// Threads: the engine (or a fit) owns the stage and makes every call; prepare, the setters
// and process neither allocate nor lock.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/BiquadSection.hpp"

namespace zd::chain {

// Prints the tone hold's state ten times a second to the error stream while on.
inline constexpr bool kToneHoldDiagnostic = false;

struct ToneHold {
  double sampleRate = 48000.0;
  int32_t channels = 2;
  // Analysis: body (high-pass 100 then low-pass 400), mids (high-pass 500 then low-pass 2000), air
  // (high-pass 4500), all on the mono input.
  BiquadSection bodyHighPass, bodyLowPass, midsHighPass, midsLowPass, airHighPass;
  BiquadSection shelf[2];  // the correction, one per channel, same coefficients
  float balanceCoef = 0.0f;
  float powerCoef = 0.0f;
  float gainCoef = 0.0f;
  float decayCoef = 0.0f;
  float smoothedBody = 0.0f;
  float smoothedMids = 0.0f;
  float monoPower = 0.0f;
  float bodyPower = 0.0f;
  float midsPower = 0.0f;
  float airPower = 0.0f;
  float gain = 0.0f;       // correction now, dB
  float gainInUse = 0.0f;  // gain the shelves were last designed for
  int32_t silenceCounter = 96000;
  int32_t hold = 96000;  // samples of silence before the correction relaxes
  int32_t updateCounter = 0;
  bool seeded = false;
  float target = 0.0f;  // wanted body-to-mids balance, dB
  float range = 0.0f;   // largest correction either way, dB; 0 switches the stage off
  float gate = -45.0f;  // mono power in dB below which the voice counts as absent
  int64_t diagnosticSamples = 0;

  void prepare(int32_t channelCount, double rate) noexcept;
  void setTarget(float balanceDb) noexcept { target = balanceDb; }
  void setRange(float rangeDb) noexcept { range = rangeDb; }
  void setGate(float gateDb) noexcept { gate = gateDb; }
  // In place; does nothing while the range is 0 or below.
  void process(AudioBlock block, int32_t frames) noexcept;
  // Filter memories, powers, the balance and the correction back to what prepare leaves;
  // parameters and shelf coefficients stay.
  void clear() noexcept;
  // The correction in dB, for the meters.
  float currentGain() const noexcept { return gain; }

 private:
  void printDiagnostic(float monoDb) noexcept;
};

}  // namespace zd::chain
