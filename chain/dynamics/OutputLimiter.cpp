#include "chain/dynamics/OutputLimiter.hpp"

#include <algorithm>
#include <cmath>

namespace zd::chain {

void OutputLimiter::prepare(int channelCount, double sampleRate, float ceilingDb) {
  const int delaySamples = std::max(8, static_cast<int>(std::lround(0.001 * sampleRate)));
  // The attack's time constant, (lookahead - 12) / 5 samples, fits in what is
  // left of the lookahead after the 12-sample lag of the true-peak estimates.
  const float attack = delaySamples >= 17 ? 1.0f - std::exp(-5.0f / static_cast<float>(delaySamples - 12))
                                          : 1.0f - std::exp(-5.0f / 4.0f);
  const float release = static_cast<float>(1.0 - std::exp(-12.5 / sampleRate));
  const float ceiling = static_cast<float>(std::pow(10.0, static_cast<double>(ceilingDb) / 20.0));
  zd::PeakMeter::prepare(channelCount, delaySamples, ceiling, attack, release);
}

}  // namespace zd::chain
