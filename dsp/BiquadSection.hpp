#pragma once
// One biquad section in transposed direct form II, run in double with its own two states.
#include "dsp/Biquad.hpp"

namespace zd {

struct BiquadSection {
  BiquadCoeffs coeffs;
  double z1 = 0.0;
  double z2 = 0.0;

  double process(double x) noexcept {
    const double y = coeffs.b0 * x + z1;
    z1 = coeffs.b1 * x - coeffs.a1 * y + z2;
    z2 = coeffs.b2 * x - coeffs.a2 * y;
    return y;
  }
};

}  // namespace zd
