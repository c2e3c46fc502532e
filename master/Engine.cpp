/*
 * Derives a 3 ms look-ahead from the sample rate, 132 samples at 44.1 kHz.
 */
#include "master/Engine.hpp"

#include <algorithm>
#include <cmath>

namespace zd::master {

void Engine::prepare(double sampleRate) {
  sampleRate_ = sampleRate;
  lookahead_ = std::max<int32_t>(8, static_cast<int32_t>(std::lround(0.003 * sampleRate)));
}

}  // namespace zd::master
