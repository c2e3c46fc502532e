#pragma once
// zd::master::Correlator: the FFT cross-correlation both sides of the vocal-in-mix match use
// to find the delay and the gain of a vocal inside a mix. Its vectors are sized by init;
// findLag reuses them and allocates nothing.
//
// Threads: one at a time (the owner's service thread).
#include <vector>

#include "dsp/fft/RealFft.hpp"

namespace zd::master {

struct LagResult {
  bool found = false;
  float gainDb = 0.0f;
  float correlation = 0.0f;
  int lag = 0;  // samples the vocal lies later in the mix
};

class Correlator {
 public:
  // Window N, maximum lag L; the FFT size M is the smallest power of two, at least 64, with
  // M >= N + 2L + 2. Every vector is zeroed.
  void init(int window, int maxLag);

  // Correlates the last N samples of mix (A) against the last N of vocal (B): the lag in
  // -L..L of the first largest value of sum A[n + k] B[n], optionally refined in value by a
  // parabola through its neighbours (never at +-L). All zero when either holds fewer than N
  // samples or either is too quiet.
  LagResult findLag(const std::vector<float>& mix, const std::vector<float>& vocal, bool refine) noexcept;

  int window() const noexcept { return window_; }
  int maxLag() const noexcept { return maxLag_; }
  int fftSize() const noexcept { return fftSize_; }
  // correlation()[(M + k) mod M] = sum A[n + k] B[n] after the last findLag that got past its
  // energy guards.
  const std::vector<float>& correlation() const noexcept { return correlation_; }
  // Bytes of the vectors and the plan's tables.
  std::size_t bytes() const noexcept;

 private:
  int window_ = 0;  // 0: not set up
  int maxLag_ = 0;
  int fftSize_ = 0;
  RealFft plan_;
  std::vector<float> input1_, input2_, correlation_;
  std::vector<float> mixRe_, mixIm_, vocalRe_, vocalIm_;
};

}  // namespace zd::master
