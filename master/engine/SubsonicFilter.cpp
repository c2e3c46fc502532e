/*
 * Averages the buffer in one pass, then subtracts that mean and filters in place in a second.
 */
#include "master/engine/SubsonicFilter.hpp"

#include <cmath>

#include "dsp/filters/Biquad.hpp"

namespace zd::master {

double removeDc(std::vector<float>& samples, double sampleRate) noexcept {
  // An empty buffer would make the mean 0/0.
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const float x : samples) sum += static_cast<double>(x);
  const double mean = sum / static_cast<double>(samples.size());

  BiquadCoeffs c;
  designCookbookBiquad(c, BiquadType::highPass, sampleRate, kSubsonicHz, std::sqrt(0.5), 0.0);
  double z1 = 0.0, z2 = 0.0;  // transposed direct form II, in double: the poles sit close to 1
  for (float& s : samples) {
    const double x = static_cast<double>(s) - mean;
    // The order matters: y needs the old z1, and z1 the old z2, before each is overwritten.
    const double y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    s = static_cast<float>(y);
  }
  return mean;
}

}  // namespace zd::master
