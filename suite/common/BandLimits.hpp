#pragma once
// zd::suite::BandLimits: the high-pass and low-pass pair (Q 0.7071) that bounds the band of a
// space or modulation module, with cut-offs that glide in the log domain toward their targets.
// The filter states (four doubles per channel) belong to the user. Never allocates.
#include "dsp/filters/Biquad.hpp"

namespace zd::suite {

// Second-order Butterworth sections (Q 0.7071) at hz, held to 5 Hz .. 0.4995 fs, in the rack's
// alpha = sin w x 0.7071135624381276 form: the band limits, the gate's key and the hiss split.
BiquadCoeffs butterworthHighPass(double hz, double rate) noexcept;
BiquadCoeffs butterworthLowPass(double hz, double rate) noexcept;

struct BandLimits {
  BiquadCoeffs highPass;
  BiquadCoeffs lowPass;
  float lowCut = 0.0f;         // designed high-pass cut-off, Hz
  float lowCutTarget = 0.0f;
  float highCut = 0.0f;        // designed low-pass cut-off, Hz (designed at most 0.45 fs)
  float highCutTarget = 0.0f;
  double sampleRate = 48000.0;

  // Designs both filters at once at these cut-offs.
  void design(float lowCutHz, float highCutHz, double rate) noexcept;
  // One control update of the glide: c = glideCoeff(fs). Does nothing once on target.
  void glide(float c) noexcept;
  // The glide coefficient 1 - e^(-4000 / fs).
  static float glideCoeff(double rate) noexcept;

  // High-pass then low-pass, transposed direct form II in double; the high-pass output is
  // rounded to float before the low-pass. States: hp s1, s2, lp s1, s2.
  float filter(float x, double* states) const noexcept {
    const double y = highPass.b0 * x + states[0];
    states[0] = highPass.b1 * x - highPass.a1 * y + states[1];
    states[1] = highPass.b2 * x - highPass.a2 * y;
    const double h = static_cast<float>(y);
    const double z = lowPass.b0 * h + states[2];
    states[2] = lowPass.b1 * h - lowPass.a1 * z + states[3];
    states[3] = lowPass.b2 * h - lowPass.a2 * z;
    return static_cast<float>(z);
  }

 private:
  void designFilters() noexcept;
};

}  // namespace zd::suite
