#pragma once
// zd::chain::SlopeFilter: the chain's low cut (high-pass) and high cut (low-pass), a
// Butterworth cascade of one to four sections whose corner glides in log2 Hz and which fades
// in and out through a wet mix instead of switching.
//
// Threads: the owner serialises every call. prepare, set and clear never allocate; process
// never allocates, locks or logs.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd::chain {

// Butterworth section Qs by section count (row k holds the k + 1 sections' Qs).
inline constexpr double kButterworthQ[4][4] = {
    {0.70710678, 0.0, 0.0, 0.0},
    {0.5411961, 1.30656296, 0.0, 0.0},
    {0.51763809, 0.70710678, 1.93185165, 0.0},
    {0.50979558, 0.60134489, 0.89997622, 2.56291545},
};

// Sections in use for a slope in dB per octave.
uint32_t slopeSections(float slopeDbPerOctave) noexcept;

struct SlopeFilter {
  struct Section {
    BiquadCoeffs coeffs;
    double z1[2] = {0.0, 0.0};
    double z2[2] = {0.0, 0.0};
  };

  double sampleRate = 48000.0;
  int32_t channels = 2;
  bool highPass = true;
  float frequencyCoeff = 0.0f;  // per 32-frame chunk, 60 ms
  float mixCoeff = 0.0f;        // per 32-frame chunk, 15 ms
  uint32_t sections = 2;
  float currentLog2 = 0.0f;
  float targetLog2 = 0.0f;
  float currentMix = 0.0f;
  float targetMix = 0.0f;
  Section section[4];

  // Corner 80 Hz (high-pass) or 18 kHz (low-pass), two sections, zero states, bypassed.
  void prepare(int32_t channelCount, double rate, bool isHighPass) noexcept;
  // Requests a corner and slope; force jumps to them. Never touches the states.
  void set(bool enabled, bool force, float frequencyHz, float slopeDbPerOctave) noexcept;
  // In place on the prepared channels; frames <= 0 or a filter faded out leaves the block alone.
  void process(AudioBlock block, int frames) noexcept;
  // Zeroes the section states; coefficients, corner and mixes stay.
  void clear() noexcept;

  // Coefficients of every section in use for a corner of 2^log2Hz.
  void design(float log2Hz) noexcept;
};

}  // namespace zd::chain
