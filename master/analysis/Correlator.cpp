/*
 * Measures how late and how loud one signal sits in another by multiplying spectra instead of
 * summing each lag in time. init fixes the window, the lag range and the FFT size and has to run
 * first; until then findLag returns an empty result. Each findLag call overwrites the shared
 * buffers.
 */
#include "master/analysis/Correlator.hpp"

#include <algorithm>
#include <cmath>

namespace zd::master {

void Correlator::init(int window, int maxLag) {
  // The padding keeps the circular correlation from wrapping into the lags searched: window 1000
  // with lag 100 needs 1202, so m becomes 2048.
  int m = 64;
  while (m < window + 2 * maxLag + 2) m *= 2;
  plan_.init(m);
  const auto n = static_cast<std::size_t>(m);
  input1_.assign(n, 0.0f);
  input2_.assign(n, 0.0f);
  correlation_.assign(n, 0.0f);
  for (std::vector<float>* v : {&mixRe_, &mixIm_, &vocalRe_, &vocalIm_}) v->assign(n / 2 + 1, 0.0f);
  window_ = window;
  maxLag_ = maxLag;
  fftSize_ = m;
}

LagResult Correlator::findLag(const std::vector<float>& mix, const std::vector<float>& vocal, bool refine) noexcept {
  LagResult r;
  const auto n = static_cast<std::size_t>(window_);
  if (window_ <= 0 || mix.size() < n || vocal.size() < n) return r;

  std::fill(input1_.begin(), input1_.end(), 0.0f);
  std::fill(input2_.begin(), input2_.end(), 0.0f);
  const float* a = mix.data() + (mix.size() - n);
  const float* b = vocal.data() + (vocal.size() - n);
  double ea = 0.0, eb = 0.0;
  // Both signals start at the same offset, so it cancels out of the lag.
  const auto at = static_cast<std::size_t>(maxLag_);
  for (std::size_t i = 0; i < n; ++i) {
    input1_[at + i] = a[i];
    input2_[at + i] = b[i];
    ea += static_cast<double>(a[i]) * a[i];
    eb += static_cast<double>(b[i]) * b[i];
  }
  // The floors are per sample, a mean square of 1e-9 for the mix and 1e-6 for the vocal. They also
  // keep the divisions by eb and ea * eb below away from zero.
  if (ea < window_ * 1e-9 || eb < window_ * 1e-6) return r;

  plan_.forward(input1_.data(), mixRe_.data(), mixIm_.data());
  plan_.forward(input2_.data(), vocalRe_.data(), vocalIm_.data());
  for (std::size_t k = 0; k < mixRe_.size(); ++k) {
    const float ar = mixRe_[k], ai = mixIm_[k], br = vocalRe_[k], bi = vocalIm_[k];
    mixRe_[k] = ar * br + ai * bi;  // A · conj(B)
    mixIm_[k] = ai * br - ar * bi;
  }
  plan_.inverse(mixRe_.data(), mixIm_.data(), correlation_.data());

  const int m = fftSize_;
  // Negative lags sit at the end of the circular result: with m 2048, k = -3 reads index 2045.
  auto value = [&](int k) { return correlation_[static_cast<std::size_t>((m + k) % m)]; };
  float peak = -1e30f;
  int lag = 0;
  for (int k = -maxLag_; k <= maxLag_; ++k) {
    const float c = value(k);
    if (c > peak) {
      peak = c;
      lag = k;
    }
  }
  // Only the height is refined, the lag stays whole. Neighbours 0.8 and 0.9 around a peak of 1.0
  // give t = -0.3 and p of about 1.004.
  if (refine && lag > -maxLag_ && lag < maxLag_) {
    const float yMinus = value(lag - 1), yPlus = value(lag + 1);
    const float t = yMinus - 2.0f * peak + yPlus;
    if (t < 0.0f) {
      const float p = peak - (yMinus - yPlus) * (yMinus - yPlus) / (8.0f * t);
      if (p > peak) peak = p;
    }
  }
  r.lag = lag;
  // peak / eb is the least-squares gain of the vocal: half of eb reads about -6 dB. A peak at or
  // below zero stops at -120 dB.
  r.gainDb = static_cast<float>(20.0 * std::log10(std::max(1e-6, peak / eb)));
  r.correlation = static_cast<float>(peak / std::sqrt(ea * eb));
  r.found = r.correlation > 0.3f;
  return r;
}

std::size_t Correlator::bytes() const noexcept {
  std::size_t b = 0;
  for (const std::vector<float>* v : {&input1_, &input2_, &correlation_, &mixRe_, &mixIm_, &vocalRe_, &vocalIm_})
    b += v->capacity() * sizeof(float);
  b += plan_.bitReverse.capacity() * sizeof(int);
  for (const std::vector<double>* v : {&plan_.stageCos, &plan_.stageSin, &plan_.postCos, &plan_.postSin, &plan_.workRe, &plan_.workIm})
    b += v->capacity() * sizeof(double);
  return b;
}

}  // namespace zd::master
