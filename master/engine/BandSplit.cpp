/*
 * Splits a channel into three bands by running two equal second-order sections in a row for each
 * filter slope. Section states carry over between split calls, so a signal can arrive in blocks;
 * clear starts it afresh.
 */
#include "master/engine/BandSplit.hpp"

#include <algorithm>
#include <span>

namespace zd::master {

// Both channels get the same coefficients, while their states stay separate.
void BandSplit::design(int32_t n, double sampleRate, double hz) noexcept {
  BiquadCoeffs lowPass, highPass;
  designCookbookBiquad(lowPass, BiquadType::lowPass, sampleRate, hz, kQ, 0.0);
  designCookbookBiquad(highPass, BiquadType::highPass, sampleRate, hz, kQ, 0.0);
  for (auto& channel : sections_) {
    channel[n][0].coeffs = channel[n][1].coeffs = lowPass;
    channel[n][2].coeffs = channel[n][3].coeffs = highPass;
  }
}

void BandSplit::clear() noexcept {
  for (auto& channel : sections_) {
    for (auto& crossover : channel) {
      for (BiquadSection& s : crossover) s.z1 = s.z2 = 0.0;
    }
  }
}

// The input is read again after low is filled, so low must not overlap it.
void BandSplit::split(int32_t c, const float* in, float* low, float* mid, float* high, int32_t frames) noexcept {
  const auto count = static_cast<std::size_t>(frames);
  BiquadSection(&first)[4] = sections_[c][0];
  BiquadSection(&second)[4] = sections_[c][1];
  std::copy(in, in + count, low);
  runCascade(std::span<BiquadSection>(first, 2), low, count);
  // The rest above crossover 1 goes to the high buffer, then splits at crossover 2.
  std::copy(in, in + count, high);
  runCascade(std::span<BiquadSection>(first + 2, 2), high, count);
  // Mid is copied before high is filtered again, because both bands need the same signal from
  // above crossover 1.
  std::copy(high, high + count, mid);
  runCascade(std::span<BiquadSection>(second, 2), mid, count);
  runCascade(std::span<BiquadSection>(second + 2, 2), high, count);
}

}  // namespace zd::master
