/*
 * Designs a high-pass and low-pass pair and moves their cut-offs towards targets in equal shares
 * of the remaining octaves. Design sets the rate and lands both cut-offs at once; later glide
 * calls redesign the filters until both targets are met.
 */
#include "suite/common/BandLimits.hpp"

#include <cmath>

namespace zd::suite {

namespace {

// Staying below half the rate keeps sin w positive, and with it alpha.
double limitedFrequency(double f, double rate) {
  if (f < 5.0) return 5.0;
  return f < 0.4995 * rate ? f : 0.4995 * rate;
}

// Moves a designed cut-off toward its target by the share c of the distance in octaves;
// lands on it when under 0.003 octave away.
float glideCut(float designed, float target, float c) {
  // The ratio needs a positive start, so a cut-off at 0 jumps to its target. From 100 Hz to 200 Hz
  // with c = 0.08, one step gives about 105.7 Hz.
  if (designed > 0.0f) {
    const float octaves = std::log2(target / designed);
    if (std::fabs(octaves) >= 0.003f) return designed * std::exp2(octaves * c);
  }
  return target;
}

}  // namespace

void BandLimits::design(float lowCutHz, float highCutHz, double rate) noexcept {
  sampleRate = rate;
  lowCut = lowCutTarget = lowCutHz;
  highCut = highCutTarget = highCutHz;
  designFilters();
}

void BandLimits::glide(float c) noexcept {
  // Exact comparison works because glideCut finally returns the target itself.
  if (lowCut == lowCutTarget && highCut == highCutTarget) return;
  if (lowCut != lowCutTarget) lowCut = glideCut(lowCut, lowCutTarget, c);
  if (highCut != highCutTarget) highCut = glideCut(highCut, highCutTarget, c);
  designFilters();
}

float BandLimits::glideCoeff(double rate) noexcept {
  // About 0.08 at 48 kHz.
  return static_cast<float>(1.0 - std::exp(-4000.0 / rate));
}

void BandLimits::designFilters() noexcept {
  // The cap applies only to the design; highCut keeps the requested value so that glide can still
  // match it to its target.
  const double high = highCut < 0.45 * sampleRate ? highCut : 0.45 * sampleRate;
  highPass = butterworthHighPass(lowCut, sampleRate);
  lowPass = butterworthLowPass(high, sampleRate);
}

BiquadCoeffs butterworthHighPass(double hz, double rate) noexcept {
  constexpr double kTwoPi = 6.28318530717958647692;
  const double w = kTwoPi * limitedFrequency(hz, rate) / rate;
  const double alpha = std::sin(w) * 0.7071135624381276;
  const double a0 = 1.0 + alpha;
  const double cw = std::cos(w);
  BiquadCoeffs c;
  // Dividing by a0 normalises the section; b1 = −2 b0 puts a double zero at 0 Hz, and the gain at
  // half the rate is 1.
  c.b0 = c.b2 = (1.0 + cw) / 2.0 / a0;
  c.b1 = -(1.0 + cw) / a0;
  c.a1 = -2.0 * cw / a0;
  c.a2 = (1.0 - alpha) / a0;
  return c;
}

BiquadCoeffs butterworthLowPass(double hz, double rate) noexcept {
  constexpr double kTwoPi = 6.28318530717958647692;
  const double w = kTwoPi * limitedFrequency(hz, rate) / rate;
  const double alpha = std::sin(w) * 0.7071135624381276;
  const double a0 = 1.0 + alpha;
  const double cw = std::cos(w);
  BiquadCoeffs c;
  // Here b1 = 2 b0, which puts the double zero at half the rate and gives a gain of 1 at 0 Hz.
  c.b0 = c.b2 = (1.0 - cw) / 2.0 / a0;
  c.b1 = (1.0 - cw) / a0;
  c.a1 = -2.0 * cw / a0;
  c.a2 = (1.0 - alpha) / a0;
  return c;
}

}  // namespace zd::suite
