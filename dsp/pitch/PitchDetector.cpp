#include "dsp/pitch/PitchDetector.hpp"

#include <algorithm>
#include <cmath>

namespace zd {
namespace {

constexpr float kVoicedLevelDb = -60.0f;
constexpr double kDipThreshold = 0.12;
constexpr double kFallbackThreshold = 0.35;
// A sub-multiple of the chosen lag wins when its dip is this deep and no more
// than kOctaveSlack above the chosen one.
constexpr double kOctaveThreshold = 0.3;
constexpr double kOctaveSlack = 0.08;

float medianOfThree(float a, float b, float c) noexcept {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

void PitchDetector::prepare(double rate) {
  sampleRate = rate;
  size = rate <= 50000.0 ? 2048 : (rate <= 100000.0 ? 4096 : 8192);
  half = size / 2;
  hop = size / 8;
  minPeriod = std::max(2, static_cast<int>(std::floor(rate / 1100.0)));
  maxPeriod = std::min(half, static_cast<int>(std::ceil(rate / 45.0)));
  const auto n = static_cast<std::size_t>(size);
  ring.assign(n, 0.0f);
  plan.init(size);
  halfPlan.init(half);
  spectrumA.assign(n, {});
  spectrumB.assign(n, {});
  frame.assign(n, 0.0);
  normalized.assign(n / 2 + 1, 1.0);
  energy.assign(n + 1, 0.0);
  clear();
}

void PitchDetector::clear() noexcept {
  std::fill(ring.begin(), ring.end(), 0.0f);
  writePos = 0;
  filled = 0;
  hopCount = 0;
  f0 = 0.0f;
  rawF0 = 0.0f;
  clarity = 0.0f;
  period = 0.0f;
  levelDb = -120.0f;
  history.fill(0.0f);
  warmCount = 0;
}

bool PitchDetector::push(float sample) noexcept {
  if (size == 0) return false;
  ring[static_cast<std::size_t>(writePos)] = sample;
  writePos = (writePos + 1) & (size - 1);
  if (filled < size) ++filled;
  if (++hopCount < hop || filled < size) return false;
  hopCount = 0;
  detect();
  return true;
}

void PitchDetector::detect() noexcept {
  const int n = size;
  const int w = half;
  const float* oldest = ring.data() + writePos;
  const int tail = n - writePos;
  double* x = frame.data();
  for (int i = 0; i < tail; ++i) x[i] = oldest[i];
  for (int i = tail; i < n; ++i) x[i] = ring[static_cast<std::size_t>(i - tail)];
  for (int i = 0; i < n; ++i) energy[static_cast<std::size_t>(i) + 1] = energy[static_cast<std::size_t>(i)] + x[i] * x[i];
  const double e0 = energy[static_cast<std::size_t>(w)];
  levelDb = static_cast<float>(10.0 * std::log10(e0 / w + 1e-20));

  int tau = 0;
  if (levelDb > kVoicedLevelDb) {
    correlate();
    // std::complex<double> is laid out as two doubles, so the half-length
    // inverse reads as r(0), r(1), ... in order.
    const double* r = reinterpret_cast<const double*>(spectrumA.data());
    double runningSum = 0.0;
    normalized[0] = 1.0;
    for (int t = 1; t <= w; ++t) {
      const auto ut = static_cast<std::size_t>(t);
      const double d = std::max(0.0, energy[static_cast<std::size_t>(w + t)] - energy[ut] + e0 - 2.0 * r[t]);
      runningSum += d;
      normalized[ut] = runningSum != 0.0 ? d * t / runningSum : 1.0;
    }
    tau = pickPeriod();
  }

  float estimate = 0.0f;
  clarity = 0.0f;
  if (tau > 0) {
    const double* dn = normalized.data();
    double lag = tau;
    if (tau != 1 && tau < w) {
      const double a = dn[tau - 1];
      const double b = dn[tau];
      const double e = dn[tau + 1];
      const double den = a - 2.0 * b + e;
      if (den > 1e-12) lag = tau + std::clamp((a - e) / (2.0 * den), -0.5, 0.5);
    }
    estimate = static_cast<float>(sampleRate / lag);
    clarity = static_cast<float>(std::clamp(1.0 - dn[tau], 0.0, 1.0));
  }

  rawF0 = estimate;
  history[2] = history[1];
  history[1] = history[0];
  history[0] = estimate;
  f0 = warmCount < 2 ? estimate : medianOfThree(history[0], history[1], history[2]);
  if (warmCount < 3) ++warmCount;
  period = f0 > 0.0f ? static_cast<float>(sampleRate / f0) : 0.0f;
}

// r(tau) = sum over j < W of x[j] x[j + tau] is the circular correlation of
// the zero-padded first half a with the whole frame b, taken back from
// conj(A) B. Both real signals share one forward transform (a in the real
// part, b in the imaginary part), and the real correlation comes back through
// a half-length inverse (even lags in the real parts, odd lags in the
// imaginary parts), so a detection costs one N-point and one N/2-point
// transform instead of three of N points.
void PitchDetector::correlate() noexcept {
  const int n = size;
  const int w = half;
  std::complex<double>* z = spectrumA.data();
  std::complex<double>* p = spectrumB.data();
  const double* x = frame.data();
  for (int j = 0; j < w; ++j) z[j] = {x[j], x[j]};
  for (int j = w; j < n; ++j) z[j] = {0.0, x[j]};
  plan.execute(z, false);

  // P[k] = conj(A[k]) B[k] for k = 0..N/2, with
  // A = (Z[k] + conj(Z[N-k])) / 2 and B = (Z[k] - conj(Z[N-k])) / 2i.
  for (int k = 0; k <= w; ++k) {
    const std::complex<double> zk = z[k];
    const std::complex<double> zm = z[(n - k) & (n - 1)];
    const double ar = 0.5 * (zk.real() + zm.real());
    const double ai = 0.5 * (zk.imag() - zm.imag());
    const double br = 0.5 * (zk.imag() + zm.imag());
    const double bi = -0.5 * (zk.real() - zm.real());
    p[k] = {ar * br + ai * bi, ar * bi - ai * br};
  }

  // Even and odd lags: E[k] = (P[k] + conj(P[N/2-k])) / 2,
  // O[k] = (P[k] - conj(P[N/2-k])) e^(2 pi i k / N) / 2, transformed back as
  // E + iO at N/2 points (the plan's own 1/(N/2) is the right scale).
  const std::complex<double>* tw = plan.twiddles.data();  // e^(-2 pi i k / N)
  std::complex<double>* q = spectrumA.data();
  for (int k = 0; k < w; ++k) {
    const std::complex<double> pk = p[k];
    const std::complex<double> pm = p[w - k];
    const double er = 0.5 * (pk.real() + pm.real());
    const double ei = 0.5 * (pk.imag() - pm.imag());
    const double dr = 0.5 * (pk.real() - pm.real());
    const double di = 0.5 * (pk.imag() + pm.imag());
    const double c = tw[k].real();
    const double s = -tw[k].imag();
    const double orr = dr * c - di * s;
    const double oi = dr * s + di * c;
    q[k] = {er - oi, ei + orr};
  }
  halfPlan.execute(q, true);
}

int PitchDetector::pickPeriod() const noexcept {
  const double* dn = normalized.data();
  int tau = 0;
  for (int t = minPeriod; t <= maxPeriod; ++t) {
    if (dn[t] < kDipThreshold) {
      tau = t;
      break;
    }
  }
  if (tau > 0) {
    while (tau < maxPeriod && dn[tau + 1] < dn[tau]) ++tau;
  } else {
    int lowest = 0;
    for (int t = minPeriod; t <= maxPeriod; ++t) {
      if (lowest == 0 || dn[t] < dn[lowest]) lowest = t;
    }
    if (lowest == 0 || !(dn[lowest] < kFallbackThreshold)) return 0;
    tau = lowest;
  }

  // A dip at tau / 2 (else tau / 3) nearly as deep as the chosen one means the
  // pick fell an octave (or a twelfth) low.
  for (const double divisor : {2.0, 3.0}) {
    int m = static_cast<int>(std::lround(tau / divisor));
    if (m <= minPeriod) continue;
    while (m > minPeriod && dn[m - 1] < dn[m]) --m;
    while (m < maxPeriod && dn[m + 1] < dn[m]) ++m;
    if (dn[m] < kOctaveThreshold && dn[m] < dn[tau] + kOctaveSlack) return m;
  }
  return tau;
}

}  // namespace zd
