/*
 * Measures, one mono sample at a time, how far the sibilant range stands out, and sets up the
 * filters, rings and coefficients for that. prepare has to run before step, since it designs the
 * sections and derives the follower coefficients from the rate. step then feeds three sections and
 * the raw sample into four followers and turns two ratios between them into its readings.
 * clearState brings the running state back to rest without touching any design.
 */
#include "dsp/dynamics/DeEsser.hpp"

#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd {
namespace {

constexpr double kSplitQ = 0.7071;
constexpr double kBandQ = 1.1;

// Peak envelope: attack coefficient while rising, release while falling.
inline float follow(float e, float v, float attack, float release) noexcept {
  // The coefficient is the share of the old distance that remains: with e = 1, v = 0 and c = 0.9
  // the envelope falls to 0.9.
  const float c = v > e ? attack : release;
  return v + c * (e - v);
}

}  // namespace

void DeEsser::Section::design(unsigned type, double rate, double freqHz, double q) noexcept {
  designCookbookBiquad(coeffs, type, rate, freqHz, q, 0.0);
  z1 = 0.0;
  z2 = 0.0;
}

void DeEsser::clearState() noexcept {
  delayLeft.clear();
  delayRight.clear();
  for (Section* s : {&bandFilter, &highFilter, &lowFilter, &splitFilter}) s->z1 = s->z2 = 0.0;
  followers.fill(0.0f);
  gainState = 0.0f;
  reductionMeter = meanReduction = reduction = 0.0f;
  bypassed = false;
  split.clear();
}

void DeEsser::prepare(int channelCount, double rate, double lookaheadMs) {
  sampleRate = rate;
  channels = channelCount;
  // At 48 kHz a lookahead of 5 ms gives 240 samples, and each ring is then prepared with 248.
  lookahead = static_cast<int>(std::lround(0.001 * rate * std::fmax(lookaheadMs, 0.0)));
  delayLeft.prepare(lookahead + 8);
  delayRight.prepare(lookahead + 8);
  bandFilter.design(BiquadType::bandPass, rate, std::fmin(0.45 * rate, 6500.0), kBandQ);
  highFilter.design(BiquadType::highPass, rate, std::fmin(0.4 * rate, 4200.0), kSplitQ);
  lowFilter.design(BiquadType::lowPass, rate, std::fmin(0.4995 * rate, 2500.0), kSplitQ);
  splitFilter.design(BiquadType::lowPass, rate, std::fmin(0.45 * rate, 4500.0), kSplitQ);
  designShelf(split, rate, 4500.0);
  const float fs = static_cast<float>(rate);
  bandAttack = std::exp(-10000.0f / fs);      // 0.1 ms
  bandRelease = std::exp(-83.333336f / fs);   // 12 ms
  fullAttack = std::exp(-499.99997f / fs);    // 2 ms
  fullRelease = std::exp(-6.6666665f / fs);   // 150 ms
  splitAttack = std::exp(-3333.3333f / fs);   // 0.3 ms
  splitRelease = std::exp(-83.333336f / fs);  // 12 ms
  gainAttackCoef = static_cast<float>(1.0 - std::exp(-2499.9999627470975 / rate));   // 0.4 ms
  gainReleaseCoef = static_cast<float>(1.0 - std::exp(-22.22222222222222 / rate));   // 45 ms
  followers.fill(0.0f);
  gainState = 0.0f;
  // The chain stage's running state starts from rest; its parameters are the owner's.
  reductionMeter = meanReduction = reduction = 0.0f;
  bypassed = false;
  split.clear();
}

float DeEsser::step(float x, float& levelDb, float& amount) noexcept {
  const double b = bandFilter.process(x);
  const double h = highFilter.process(x);
  const double l = lowFilter.process(x);
  followers[band] = follow(followers[band], std::fabs(static_cast<float>(b)), bandAttack, bandRelease);
  followers[whole] = follow(followers[whole], std::fabs(x), fullAttack, fullRelease);
  followers[high] = follow(followers[high], std::fabs(static_cast<float>(h)), splitAttack, splitRelease);
  followers[low] = follow(followers[low], std::fabs(static_cast<float>(l)), splitAttack, splitRelease);

  // The fast logarithm's constant terms cancel in each difference.
  levelDb = kLog2ToDb * (fastLog2(followers[band] + 1e-8f) - fastLog2(followers[whole] + 1e-7f));
  // 1 with the high band at or above the low band, 0 at 9 dB or more below.
  const float a = 1.0f + 0.66895556f * (fastLog2(followers[high] + 1e-8f) - fastLog2(followers[low] + 1e-8f));
  // With the low band 4.5 dB above the high one the logarithms differ by about 0.75, so the amount
  // is about 0.5. On silence the equal offsets make it 1, while the unequal offsets above put
  // levelDb near -20 dB.
  amount = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  return amount;
}

}  // namespace zd
