#pragma once
// A band split for stages that turn one side of a corner down by a gliding amount: a
// Butterworth-shaped shelf (half the cut at the corner) of even order, in second-order
// state-variable sections, each section's output being its input plus scaled band-pass and
// low-pass parts of it. The low side
// (plosives) or the high side (sibilance) is scaled by the gain, the other left as it is, and
// at no cut the parts vanish and the output is the input itself. Unlike an input minus a
// scaled low-pass, the shelf never lifts the band it keeps and its cut grows with the depth,
// whatever the depth. The gain may change every sample: the state-variable form keeps its
// states meaningful under modulation. A higher order keeps a deep cut on its side of the
// corner (at second order a 40 dB cut spreads over more than three octaves), at the price of
// less damped sections, which ring when the cut moves within a fraction of a millisecond.
//
// Threads: the owner serialises every call; nothing allocates, locks or logs.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/FastMath.hpp"

namespace zd {

struct ShelfSplit {
  enum class Side { low, high };

  static constexpr int kMaxSections = 4;  // up to eighth order

  // The per-sample mix for one cut, shared by every channel of the sample. Each section
  // takes an equal share of the cut and differs from the others only in its damping.
  struct Mix {
    double a1[kMaxSections] = {1.0, 1.0, 1.0, 1.0};  // the integrators' update for the warped corner
    double a2[kMaxSections] = {};
    double a3[kMaxSections] = {};
    double m1[kMaxSections] = {};        // band-pass weights
    double m0 = 1.0, m2 = 0.0;           // input and low-pass weights
  };

  Side side = Side::low;
  double warped = 0.0;  // tan(pi corner / rate)
  int sections = 1;
  double damping[kMaxSections] = {std::numbers::sqrt2};  // 1/Q of each section
  double state1[kMaxSections][2] = {};
  double state2[kMaxSections][2] = {};

  // Corner kept below 0.49 of the rate (the warping runs away near Nyquist); states stay.
  // order is 2, 4, 6 or 8 (others round down to one of them).
  void design(Side which, double rate, double cornerHz, int order = 2) noexcept {
    side = which;
    warped = std::tan(std::numbers::pi * std::clamp(cornerHz, 1.0, 0.49 * rate) / rate);
    sections = std::clamp(order / 2, 1, kMaxSections);
    // The Butterworth pole pairs: 2 sin((2m - 1) pi / 2N) for m = 1 .. N/2.
    const int n = 2 * sections;
    for (int m = 0; m < sections; ++m) damping[m] = 2.0 * std::sin((2 * m + 1) * std::numbers::pi / (2 * n));
    if (sections == 1) damping[0] = std::numbers::sqrt2;
  }

  void clear() noexcept {
    for (int k = 0; k < kMaxSections; ++k) state1[k][0] = state1[k][1] = state2[k][0] = state2[k][1] = 0.0;
  }

  // The mix that scales the shelved side by 10^(-cutDb/20); cutDb <= 0 gives the identity.
  Mix mix(float cutDb) const noexcept {
    const float share = sections == 1 ? cutDb : cutDb / static_cast<float>(sections);
    const double a = share > 0.0f ? fastPow2(-0.5f * kDbToLog2 * share) : 1.0;  // shelf A, gain A^2
    const double rootA = std::sqrt(a);
    Mix m;
    const double g = side == Side::low ? warped / rootA : warped * rootA;
    for (int s = 0; s < sections; ++s) {
      const double k = damping[s];
      m.a1[s] = 1.0 / (1.0 + g * (g + k));
      m.a2[s] = g * m.a1[s];
      m.a3[s] = g * m.a2[s];
      m.m1[s] = side == Side::low ? k * (a - 1.0) : k * (1.0 - a) * a;
    }
    if (side == Side::low) {
      m.m0 = 1.0;
      m.m2 = a * a - 1.0;
    } else {
      m.m0 = a * a;
      m.m2 = 1.0 - a * a;
    }
    return m;
  }

  // The mixes of a run of cuts, laid out section by section so that a caller rendering a
  // long signal at gliding cuts (the fitter's simulations) can compute them apart from the
  // serial state updates, several cuts wide. Every lane holds the bits mix() gives for its
  // cut: the expressions below are mix()'s, term for term and in the same order.
  struct MixLanes {
    static constexpr int kLanes = 256;
    double a[kLanes];  // shelf A of each cut
    double g[kLanes];  // the warped corner moved by sqrt(A)
    double a1[kMaxSections][kLanes];
    double a2[kMaxSections][kLanes];
    double a3[kMaxSections][kLanes];
    double m1[kMaxSections][kLanes];
    double m0[kLanes];
    double m2[kLanes];
  };

  // Lanes 0 .. count-1 (count at most MixLanes::kLanes) for cutDb[0 .. count-1].
  void mixes(const float* cutDb, int count, MixLanes& out) const noexcept {
    for (int i = 0; i < count; ++i) {
      const float share = sections == 1 ? cutDb[i] : cutDb[i] / static_cast<float>(sections);
      const double a = share > 0.0f ? fastPow2(-0.5f * kDbToLog2 * share) : 1.0;
      const double rootA = std::sqrt(a);
      out.a[i] = a;
      out.g[i] = side == Side::low ? warped / rootA : warped * rootA;
    }
    for (int s = 0; s < sections; ++s) {
      const double k = damping[s];
      for (int i = 0; i < count; ++i) {
        const double g = out.g[i];
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        out.a1[s][i] = a1;
        out.a2[s][i] = a2;
        out.a3[s][i] = g * a2;
        const double a = out.a[i];
        out.m1[s][i] = side == Side::low ? k * (a - 1.0) : k * (1.0 - a) * a;
      }
    }
    for (int i = 0; i < count; ++i) {
      const double a = out.a[i];
      out.m0[i] = side == Side::low ? 1.0 : a * a;
      out.m2[i] = side == Side::low ? a * a - 1.0 : 1.0 - a * a;
    }
  }

  // process() with the mix of lane i.
  double process(const MixLanes& m, int i, int ch, double x) noexcept {
    for (int s = 0; s < sections; ++s) {
      double& s1 = state1[s][ch];
      double& s2 = state2[s][ch];
      const double v3 = x - s2;
      const double v1 = m.a1[s][i] * s1 + m.a2[s][i] * v3;
      const double v2 = s2 + m.a2[s][i] * s1 + m.a3[s][i] * v3;
      s1 = 2.0 * v1 - s1;
      s2 = 2.0 * v2 - s2;
      x = m.m0[i] * x + m.m1[s][i] * v1 + m.m2[i] * v2;
    }
    return x;
  }

  // One sample of channel ch (0 or 1) through the split with the given mix.
  double process(const Mix& m, int ch, double x) noexcept {
    for (int s = 0; s < sections; ++s) {
      double& s1 = state1[s][ch];
      double& s2 = state2[s][ch];
      const double v3 = x - s2;
      const double v1 = m.a1[s] * s1 + m.a2[s] * v3;  // band-pass
      const double v2 = s2 + m.a2[s] * s1 + m.a3[s] * v3;  // low-pass
      s1 = 2.0 * v1 - s1;
      s2 = 2.0 * v2 - s2;
      x = m.m0 * x + m.m1[s] * v1 + m.m2 * v2;
    }
    return x;
  }
};

}  // namespace zd
