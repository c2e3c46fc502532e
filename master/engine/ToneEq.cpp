#include "master/engine/ToneEq.hpp"

#include <cmath>

namespace zd::master {

void ToneEq::prepare(int32_t channels, double sampleRate) noexcept {
  core.prepare(channels, sampleRate);
  // The master's cut followers: a 6 ms attack and a 110 ms release, from the exact time
  // constants (the core's rounded ones can land one float step away at some rates).
  core.reductionAttack = static_cast<float>(1.0 - std::exp(-166.66666666666666 / sampleRate));
  core.reductionRelease = static_cast<float>(1.0 - std::exp(-9.090909090909092 / sampleRate));
}

}  // namespace zd::master
