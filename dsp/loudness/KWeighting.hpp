#pragma once
// The BS.1770 K-weighting: a high-frequency shelf (stage 1) and the RLB
// high-pass (stage 2), re-derived by the bilinear transform for any rate. Each
// stage runs the transposed direct form II in double; the stage-1 output is
// rounded to float before stage 2 and the stage-2 output is rounded to float,
// while each stage keeps its state from its unrounded output. At 48 kHz the
// coefficients equal the published ones.
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"

namespace zd {

// The shelf and high-pass coefficients for a sample rate.
void designKWeighting(double sampleRate, BiquadCoeffs& shelf, BiquadCoeffs& highPass) noexcept;

// Both stages of one channel.
struct KWeighting {
  BiquadSection shelf;
  BiquadSection highPass;

  // Coefficients for the rate and zero state.
  void prepare(double sampleRate) noexcept {
    designKWeighting(sampleRate, shelf.coeffs, highPass.coeffs);
    reset();
  }
  void reset() noexcept { shelf.z1 = shelf.z2 = highPass.z1 = highPass.z2 = 0.0; }

  float process(float x) noexcept {
    const float s = static_cast<float>(shelf.process(x));
    return static_cast<float>(highPass.process(s));
  }
};

}  // namespace zd
