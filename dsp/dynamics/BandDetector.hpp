#pragma once
// How loud one frequency region runs against the whole signal: the dynamic band core's
// detector filter with a level follower on its output and one on the plain signal. The
// master's loudness targeting and the chain fitting read the two levels to place dynamic
// band thresholds where the core will compare them.
//
// Threads: a plain value owned by one caller; set and step neither allocate nor lock.
#include <cstdint>

#include "dsp/filters/Biquad.hpp"

namespace zd {

struct BandDetector {
  BiquadCoeffs c;  // the detector section, transposed direct form II
  double z1 = 0.0;
  double z2 = 0.0;
  float attack = 0.0f;   // follower coefficient while the level rises above it
  float release = 0.0f;  // and while it falls
  float bandLevel = 0.0f;       // linear
  float broadbandLevel = 0.0f;  // linear

  // The detector of a band of this type (see zd::DynamicBandType), frequency and Q at this
  // rate, the follower coefficients for the rate, and state and levels cleared.
  void set(int32_t type, double sampleRate, float frequency, float q) noexcept;

  // One mono sample through the section and both followers.
  void step(float x) noexcept;
};

}  // namespace zd
