#pragma once
// A band split for stages that turn one side of a corner down by a gliding amount: a
// second-order shelf (Butterworth-shaped, half the cut at the corner) in state-variable form,
// the output being the input plus scaled band-pass and low-pass parts of it. The low side
// (plosives) or the high side (sibilance) is scaled by the gain, the other left as it is, and
// at no cut the parts vanish and the output is the input itself. Unlike an input minus a
// scaled low-pass, the shelf never lifts the band it keeps and its cut grows with the depth,
// whatever the depth. The gain may change every sample: the state-variable form keeps its
// states meaningful under modulation.
//
// Threads: the owner serialises every call; nothing allocates, locks or logs.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/FastMath.hpp"

namespace zd {

struct ShelfSplit {
  enum class Side { low, high };

  // The per-sample mix for one cut, shared by every channel of the sample.
  struct Mix {
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;  // the integrators' update for the warped corner
    double m0 = 1.0, m1 = 0.0, m2 = 0.0;  // input, band-pass and low-pass weights
  };

  Side side = Side::low;
  double warped = 0.0;  // tan(pi corner / rate)
  double state1[2] = {0.0, 0.0};
  double state2[2] = {0.0, 0.0};

  // Corner kept below 0.49 of the rate (the warping runs away near Nyquist); states stay.
  void design(Side which, double rate, double cornerHz) noexcept {
    side = which;
    warped = std::tan(std::numbers::pi * std::clamp(cornerHz, 1.0, 0.49 * rate) / rate);
  }

  void clear() noexcept { state1[0] = state1[1] = state2[0] = state2[1] = 0.0; }

  // The mix that scales the shelved side by 10^(-cutDb/20); cutDb <= 0 gives the identity.
  Mix mix(float cutDb) const noexcept {
    constexpr double k = std::numbers::sqrt2;  // 1/Q, Butterworth
    const double a = cutDb > 0.0f ? fastPow2(-0.5f * kDbToLog2 * cutDb) : 1.0;  // shelf A, gain A^2
    const double rootA = std::sqrt(a);
    Mix m;
    const double g = side == Side::low ? warped / rootA : warped * rootA;
    m.a1 = 1.0 / (1.0 + g * (g + k));
    m.a2 = g * m.a1;
    m.a3 = g * m.a2;
    if (side == Side::low) {
      m.m0 = 1.0;
      m.m1 = k * (a - 1.0);
      m.m2 = a * a - 1.0;
    } else {
      m.m0 = a * a;
      m.m1 = k * (1.0 - a) * a;
      m.m2 = 1.0 - a * a;
    }
    return m;
  }

  // One sample of channel ch (0 or 1) through the split with the given mix.
  double process(const Mix& m, int ch, double x) noexcept {
    double& s1 = state1[ch];
    double& s2 = state2[ch];
    const double v3 = x - s2;
    const double v1 = m.a1 * s1 + m.a2 * v3;  // band-pass
    const double v2 = s2 + m.a2 * s1 + m.a3 * v3;  // low-pass
    s1 = 2.0 * v1 - s1;
    s2 = 2.0 * v2 - s2;
    return m.m0 * x + m.m1 * v1 + m.m2 * v2;
  }
};

}  // namespace zd
