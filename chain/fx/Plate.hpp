#pragma once
// zd::chain::Plate: the plate reverb of the chain's FX sends. A figure-of-eight tank: a
// pre-delay, four input diffusers, and two cross-coupled halves, each a modulated allpass, a
// delay, damping, decay, a second allpass and a second delay. Every length is a figure at the
// reference rate of 29761 Hz, scaled to the sample rate and the size. One mono sample in, a
// stereo pair out.
//
// Threads: one owner thread. prepare allocates the lines for the largest size; setSize,
// setPlate, clear and process allocate and lock nothing.
#include <array>
#include <cstdint>

#include "dsp/DelayRing.hpp"

namespace zd::chain {

class Plate {
 public:
  // The twelve scaled elements, in the order of their lengths.
  enum Element {
    diffuser1, diffuser2, diffuser3, diffuser4,
    leftModulated, leftDelay1, leftAllpass2, leftDelay2,
    rightModulated, rightDelay1, rightAllpass2, rightDelay2,
    elementCount
  };
  static constexpr int kTapCount = 14;
  static constexpr double kReferenceRate = 29761.0;

  // Line capacities for size 1.5, the LFO, size 1, decay 1.5 s, damping 0.35, a 20 ms
  // pre-delay; then clear.
  void prepare(double sampleRate);
  // Size clamped to 0.5..1.5; a change of 0.0001 or more rescales every length and tap,
  // refits the decay to the new loop and clears the tail.
  void setSize(float size) noexcept;
  // What the FX sends set on the plate: size (as setSize), decay time in s (0.2..8),
  // pre-delay in ms (0 .. 0.19 s) and damping (0..0.95).
  void setPlate(float size, float decaySeconds, float preDelayMs, float damping) noexcept;
  // Every line, index, damping state, tank output and the LFO phase back to 0.
  void clear() noexcept;
  void process(float& outLeft, float& outRight, float in) noexcept;
  // Gives the lines' memory back.
  void releaseLines() noexcept;

  double sampleRate = 48000.0;
  double scale = 1.0;         // fs * size / 29761
  double halfLoopTime = 0.0;  // s: one tank half at this size
  float size = -1.0f;         // -1 before the first setting
  float decayTime = 1.5f;     // T, s
  std::array<DelayRing, elementCount> lines;
  DelayRing preDelayLine;
  std::array<int32_t, elementCount> lengths{};
  std::array<int32_t, kTapCount> taps{};
  float leftBase = 0.0f;  // modulated allpass lengths, not rounded
  float rightBase = 0.0f;
  float excursion = 0.0f;  // samples, independent of size
  int32_t preDelay = 0;    // samples
  float decayGain = 0.0f;
  float decayDiffusion = 0.0f;
  float dampingCoefficient = 0.0f;
  float dampLeft = 0.0f;
  float dampRight = 0.0f;
  float tankLeft = 0.0f;  // the two tank outputs of the previous sample
  float tankRight = 0.0f;
  float lfoPhase = 0.0f;
  float lfoIncrement = 0.0f;

 private:
  void fitDecay() noexcept;
};

}  // namespace zd::chain
