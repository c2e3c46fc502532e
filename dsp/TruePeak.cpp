#include "dsp/TruePeak.hpp"

#include <cmath>

namespace zd {
namespace {

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double z) {
  const double quarterSquare = (z * 0.5) * (z * 0.5);
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= quarterSquare / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
  }
  return sum;
}

// Kaiser-windowed sinc at x steps of 1/steps of a sample; the window spans
// +-halfWidth steps. x is never 0 for the phases built here.
double windowedSinc(double x, double steps, double halfWidth, double beta) {
  const double u = 3.14159265358979323846 * x / steps;
  const double r = x / halfWidth;
  const double w = besselI0(beta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / besselI0(beta);
  return std::sin(u) / u * w;
}

template <int Taps>
void buildPhase(float (&out)[Taps], int phase, int steps, double beta) {
  const int halfWidth = steps * Taps / 2;
  double taps[Taps];
  double sum = 0.0;
  for (int n = 0; n < Taps; ++n) {
    taps[n] = windowedSinc(phase - halfWidth + steps * n, steps, halfWidth, beta);
    sum += taps[n];
  }
  for (int n = 0; n < Taps; ++n) out[n] = static_cast<float>(taps[n] / sum);
}

template <int Taps>
double absoluteSum(const float (&taps)[Taps]) {
  double sum = 0.0;
  for (float t : taps) sum += std::fabs(static_cast<double>(t));
  return sum;
}

// The table plus the same taps laid out tap-major, so that one pass over the
// history updates every phase at once (each phase still sums its taps in
// order, so the results are those of the table).
struct Tables {
  TruePeakTable table;
  float fineByTap[24][8] = {};    // [delay m][phase - 1], lane 7 unused
  float coarseByTap[12][4] = {};  // [delay - 6][phase - 1], lane 3 unused

  Tables() noexcept {
    buildTruePeakTable(table);
    for (int p = 0; p < 7; ++p) {
      for (int m = 0; m < 24; ++m) fineByTap[m][p] = table.fine[p][m];
    }
    for (int p = 0; p < 3; ++p) {
      for (int n = 0; n < 12; ++n) coarseByTap[n][p] = table.coarse[p][n];
    }
  }
};

const Tables& tables() noexcept {
  static const Tables instance;  // one-time initialisation, thread-safe
  return instance;
}

inline float absMax(float a, float b) noexcept {
  const float x = std::fabs(b);
  return x > a ? x : a;
}

}  // namespace

void buildTruePeakTable(TruePeakTable& table) noexcept {
  table.maxGain = 1.0f;
  for (int p = 1; p <= 7; ++p) buildPhase(table.fine[p - 1], p, 8, 8.0);
  for (int p = 1; p <= 3; ++p) buildPhase(table.coarse[p - 1], p, 4, 7.0);
  double largest = 1.0;
  for (const auto& phase : table.fine) largest = std::fmax(largest, absoluteSum(phase));
  for (const auto& phase : table.coarse) largest = std::fmax(largest, absoluteSum(phase));
  table.maxGain = static_cast<float>(1.01 * largest);
}

const TruePeakTable& truePeakTable() noexcept { return tables().table; }

float estimateTruePeak(TruePeakState& state, float left, float right, float threshold) noexcept {
  const Tables& t = tables();
  const int w = state.index;
  state.left[w] = left;
  state.left[w + 32] = left;
  state.right[w] = right;
  state.right[w + 32] = right;
  state.index = (w + 1) & 31;

  // Delay d lies at newest - d; the 24 newest samples are contiguous.
  const float* l = state.left + w + 32;
  const float* r = state.right + w + 32;
  const float s = absMax(std::fabs(l[-12]), r[-12]);

  if (threshold > 0.0f) {
    float m = 0.0f;
    for (int d = 0; d < 24; ++d) {
      m = absMax(m, l[-d]);
      m = absMax(m, r[-d]);
    }
    if (m * t.table.maxGain < threshold) return s;
  }

  float cl[4] = {};
  float cr[4] = {};
  for (int n = 0; n < 12; ++n) {
    const float xl = l[-(6 + n)];
    const float xr = r[-(6 + n)];
    for (int p = 0; p < 4; ++p) {
      cl[p] += t.coarseByTap[n][p] * xl;
      cr[p] += t.coarseByTap[n][p] * xr;
    }
  }
  float c = s;
  for (int p = 0; p < 3; ++p) {
    c = absMax(c, cl[p]);
    c = absMax(c, cr[p]);
  }
  if (threshold > 0.0f && threshold > c * 1.26f) return c;

  float fl[8] = {};
  float fr[8] = {};
  for (int m = 0; m < 24; ++m) {
    const float xl = l[-m];
    const float xr = r[-m];
    for (int p = 0; p < 8; ++p) {
      fl[p] += t.fineByTap[m][p] * xl;
      fr[p] += t.fineByTap[m][p] * xr;
    }
  }
  float f = c;
  for (int p = 0; p < 7; ++p) {
    f = absMax(f, fl[p]);
    f = absMax(f, fr[p]);
  }
  return f;
}

}  // namespace zd
