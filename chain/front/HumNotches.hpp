#pragma once
// zd::chain::HumNotches: the chain's mains-hum cuts, up to eight peaking sections whose
// applied depth (an amount, 0..1) glides. The notch list itself changes at once.
// (zuzo/HumNotches.hpp is the Vora preparation's own, different notch stage.)
//
// Threads: the owner serialises every call. prepare, set and clear never allocate; process
// never allocates, locks or logs.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd::chain {

struct HumNotch {
  float frequency = 0.0f;  // Hz
  float depth = 0.0f;      // dB, positive = cut
  float q = 1.0f;
};

struct HumNotches {
  static constexpr int kMaxNotches = 8;
  struct Section {
    BiquadCoeffs coeffs;
    double z1[2] = {0.0, 0.0};
    double z2[2] = {0.0, 0.0};
  };

  double sampleRate = 48000.0;
  int32_t channels = 2;
  float amountCoeff = 0.0f;  // per 32-frame chunk, 40 ms
  float amountInUse = 0.0f;  // the amount the sections are designed for
  float currentAmount = 0.0f;
  float targetAmount = 0.0f;
  HumNotch notches[kMaxNotches];
  int32_t count = 0;
  Section sections[kMaxNotches];

  // No notches, all amounts 0, zero states.
  void prepare(int32_t channelCount, double rate) noexcept;
  // Takes the first clamp(n, 0, 8) notches and an amount clamped to 0..1. With force the
  // amount applies at once; without, it glides, and an unchanged list keeps the sections.
  // A design here zeroes all eight states.
  void set(const HumNotch* list, int n, bool force, float amount) noexcept;
  // In place on the prepared channels.
  void process(AudioBlock block, int frames) noexcept;
  // Zeroes the section states; coefficients, notches and amounts stay.
  void clear() noexcept;

  // Redesigns every notch in use for an applied amount, keeping the states.
  void design(float amount) noexcept;
};

}  // namespace zd::chain
