/*
 * Runs a mono signal through one detector section and follows the level of both its output and the
 * plain input; set must come before step, because it designs the section and zeroes the state step
 * builds on.
 */
#include "dsp/dynamics/BandDetector.hpp"

#include <cmath>

#include "dsp/dynamics/DynamicBandCore.hpp"
#include "dsp/dynamics/EnvelopeFollower.hpp"

namespace zd {

void BandDetector::set(int32_t type, double sampleRate, float frequency, float q) noexcept {
  DynamicBandParams band;
  band.type = type;
  band.frequency = frequency;
  band.q = q;
  c = DynamicBandCore::designDetector(band, sampleRate);
  // The same follower coefficients as the core's, so that levels read here are the core's.
  attack = std::exp(static_cast<float>(-500.0 / sampleRate));
  // Time constants are 1/500 s = 2 ms rising and 1/20 s = 50 ms falling.
  release = std::exp(static_cast<float>(-20.0 / sampleRate));
  z1 = z2 = 0.0;
  bandLevel = broadbandLevel = 0.0f;
}

void BandDetector::step(float x) noexcept {
  const double in = x;
  const double y = c.b0 * in + z1;
  // Reads z2 from the previous sample, so this has to run before z2 is overwritten.
  z1 = c.b1 * in - c.a1 * y + z2;
  z2 = c.b2 * in - c.a2 * y;
  bandLevel = followEnvelope(bandLevel, std::fabs(static_cast<float>(y)), attack, release);
  broadbandLevel = followEnvelope(broadbandLevel, std::fabs(x), attack, release);
}

}  // namespace zd
