/*
 * Makes a smooth random wander by holding random targets for random times and passing them through
 * two one-pole filters, all counted in control updates of 32 samples.
 */
#include "suite/space/DriftNoise.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/Xorshift.hpp"

namespace zd::suite {

namespace {

float unitFromState(std::uint32_t s) noexcept { return static_cast<float>(s >> 8) * 0x1p-23f - 1.0f; }

}  // namespace

void DriftNoise::seed(std::uint32_t s) noexcept {
  std::uint32_t h = s ^ ((s << 13) + (s >> 4));
  h ^= h << 5;
  state = h;
  value = unitFromState(h);
  stage1 = 0.0f;
  stage2 = 0.0f;
  countdown = 0;
}

void DriftNoise::setRate(double rate, double sampleRate) noexcept {
  constexpr double kTwoPi = 6.28318530717958647692;
  coeff = static_cast<float>(1.0 - std::exp(-kTwoPi * 32.0 * rate / sampleRate));
  // At 0.7 Hz and 48 kHz the holds run from about 750 to 3000 updates, or 0.5 to 2 s. maxHold
  // always exceeds minHold, so the draw in step has a range.
  minHold = std::max<std::int32_t>(16, static_cast<std::int32_t>(0.0109375 * sampleRate / rate));
  maxHold = std::max<std::int32_t>(minHold + 1, static_cast<std::int32_t>(0.04375 * sampleRate / rate));
}

float DriftNoise::step() noexcept {
  if (--countdown <= 0) {
    value = unitFromState(xorshift32(state));
    const std::uint32_t hold = xorshift32(state) >> 8;
    countdown = minHold + static_cast<std::int32_t>(static_cast<double>(maxHold - minHold) * 0x1p-24 *
                                                    static_cast<double>(hold));
  }
  stage1 += (value - stage1) * coeff;
  stage2 += (stage1 - stage2) * coeff;
  return stage2;
}

}  // namespace zd::suite
