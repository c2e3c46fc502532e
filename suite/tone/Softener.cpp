/*
 * Splits the signal at the focus frequency, turns the upper part down by a varying number of dB,
 * then adds optional warmth and air. process moves the settings one glide step per sub-block,
 * redesigns the filters if they depend on a setting that moved, and hands the samples to
 * runSubBlock. There three followers on the mono sum feed targetReduction, and the smoothed result
 * sets one gain for both channels. prepare must run before anything else, because the coefficients
 * depend on the sample rate. Switching on from fully off skips the glides and starts from cleared
 * state.
 */
#include "suite/tone/Softener.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/FastMath.hpp"
#include "suite/common/SmoothToward.hpp"

namespace zd::suite {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kDefaultFocusHz = 3500.0;
constexpr float kMinFocusHz = 0.01f;
constexpr float kQuietDb = -65.0f;  // under this the reduction is the fixed 1.5 × amount dB
constexpr float kWarmthOn = 0.0005f;
constexpr float kAirOnDb = 0.01f;
constexpr double kWarmthShelfHz = 220.0;
constexpr double kShelfQ = 0.7;

// The rate is the inverse of the time constant: 125 per second is 8 ms, 3333.33 is 0.3 ms.
float onePole(double ratePerSecond, double fs) noexcept { return static_cast<float>(1.0 - std::exp(-ratePerSecond / fs)); }

// The low-pass that feeds the warmth stage: 1200 Hz (at most 0.2 fs), Q 0.7071.
BiquadCoeffs warmthLowPass(double fs) noexcept {
  double f = std::min(0.2 * fs, 1200.0);
  f = f < 5.0 ? 5.0 : std::min(f, 0.4995 * fs);
  const double w = kTwoPi * f / fs;
  const double alpha = std::sin(w) * 0.7071135624381276;
  // Dividing by 1 + alpha normalises the leading feedback coefficient to 1, which is why section
  // has no term for it. The gain at 0 Hz comes out as 1.
  const double n = 1.0 / (1.0 + alpha);
  const double c = std::cos(w);
  BiquadCoeffs out;
  out.b0 = 0.5 * (1.0 - c) * n;
  out.b1 = (1.0 - c) * n;
  out.b2 = out.b0;
  out.a1 = -2.0 * c * n;
  out.a2 = (1.0 - alpha) * n;
  return out;
}

// One transposed direct form II step in double on states z1, z2.
inline double section(const BiquadCoeffs& c, double& z1, double& z2, double x) noexcept {
  const double y = c.b0 * x + z1;
  // z1 takes the old z2, so it has to be updated first.
  z1 = c.b1 * x - c.a1 * y + z2;
  z2 = c.b2 * x - c.a2 * y;
  return y;
}

// A follower with separate attack and release coefficients.
inline void follow(float& env, float v, float attack, float release) noexcept {
  env += (v - env) * (v > env ? attack : release);
}

}  // namespace

void Softener::prepare(double rate) noexcept {
  const double fs = rate;
  sampleRate = fs;
  fade.step = fadeStep(kFadeStep15ms, fs);
  fastAttack = onePole(3333.33, fs);
  fastRelease = onePole(125.0, fs);
  slowAttack = onePole(66.67, fs);
  slowRelease = onePole(16.67, fs);
  fullAttack = onePole(66.67, fs);
  fullRelease = onePole(12.5, fs);
  reductionAttack = onePole(2000.0, fs);
  reductionRelease = onePole(25.0, fs);
  dcCoeff = onePole(125.0, fs);
  // Used once per 32-sample sub-block, unlike the per-sample coefficients above, so 800 per second
  // acts like 25 per second, a time constant of 40 ms.
  paramCoeff = onePole(800.0, fs);

  mixCurrent = mixTarget = 1.0f;
  airCurrent = airTarget = 0.0f;
  amountCurrent = amountTarget = 0.0f;
  attacksCurrent = attacksTarget = 0.0f;
  warmthCurrent = warmthTarget = 0.0f;
  focusLog2Current = focusLog2Target = static_cast<float>(std::log2(kDefaultFocusHz));

  focusCoeffL = focusCoeffR = static_cast<float>(1.0 - std::exp(-kTwoPi * std::min(0.49 * fs, kDefaultFocusHz) / fs));
  warmLowPassL = warmLowPassR = warmthLowPass(fs);
  warmthShelf = designBiquad(BiquadType::lowShelf, fs, kWarmthShelfHz, kShelfQ, 0.0);
  airActive = std::fabs(airCurrent) > kAirOnDb;
  airShelf = designBiquad(BiquadType::highShelf, fs, std::min(0.42 * fs, 12000.0), kShelfQ, airCurrent);
  reset();
}

void Softener::redesign() noexcept {
  const double fs = sampleRate;
  double f = std::min(std::exp2(static_cast<double>(focusLog2Current)), 0.49 * fs);
  if (f < kMinFocusHz) f = kMinFocusHz;
  // A one-pole low-pass makes the split; the upper part is whatever it leaves over. Both channels
  // get the same coefficient.
  focusCoeffL = focusCoeffR = static_cast<float>(1.0 - std::exp(-kTwoPi * f / fs));
  // Full warmth (1.0) lifts the low shelf by 2 dB.
  warmthShelf = designBiquad(BiquadType::lowShelf, fs, kWarmthShelfHz, kShelfQ, 2.0 * warmthCurrent);
  airActive = std::fabs(airCurrent) > kAirOnDb;
  airShelf = designBiquad(BiquadType::highShelf, fs, std::min(0.42 * fs, 12000.0), kShelfQ, airCurrent);
}

void Softener::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  amountTarget = block[idx::softAmount] / 100.0f;
  attacksTarget = block[idx::softTrans] / 100.0f;
  warmthTarget = block[idx::softWarm] / 100.0f;
  airTarget = block[idx::softAir];
  mixTarget = block[idx::softMix] / 100.0f;
  // A focus under 0.01 Hz (zero and negative ones included) acts as 0.01 Hz.
  focusLog2Target = std::log2(std::max(block[idx::softFocus], kMinFocusHz));
  if (enabled && wasOff) {
    amountCurrent = amountTarget;
    attacksCurrent = attacksTarget;
    warmthCurrent = warmthTarget;
    airCurrent = airTarget;
    mixCurrent = mixTarget;
    focusLog2Current = focusLog2Target;
    // process redesigns only while a setting still moves, and after these jumps none does, so the
    // filters have to be designed here.
    redesign();
    reset();
  }
}

void Softener::reset() noexcept {
  focusStateL = focusStateR = 0.0f;
  fastEnv = slowEnv = fullEnv = 0.0f;
  warmStateL[0] = warmStateL[1] = 0.0;
  warmStateR[0] = warmStateR[1] = 0.0;
  std::fill(std::begin(warmthShelfState), std::end(warmthShelfState), 0.0);
  std::fill(std::begin(airShelfState), std::end(airShelfState), 0.0);
  reduction = 0.0f;
  dcL = dcR = 0.0f;
}

float Softener::targetReduction(float fullDb, float fastDb, float slowDb, float amount, float attacks) noexcept {
  // In near silence the level differences mean little, so harshness and attacks are left out.
  if (fullDb <= kQuietDb) return 1.5f * amount;
  const float rise = fastDb - slowDb - 2.0f;
  const float attackTerm = rise < 0.0f ? 0.0f : 0.6f * std::min(rise, 12.0f);
  // Example with amount 0.5, attacks 1 and full, fast and slow levels of -20, -18 and -26 dB: the
  // rise is 6, so the attack term is 3.6; harshness is 0.6 × (-26 + 20 + 8 + 4) = 3.6; the result
  // is 0.5 × 5.1 + 3.6 = 6.15 dB.
  const float harshness = std::clamp(0.6f * (slowDb - fullDb + 8.0f + 8.0f * amount), 0.0f, 8.0f);
  return amount * (1.5f + harshness) + attacks * attackTerm;
}

void Softener::process(AudioBlock& block, int frames) noexcept {
  if (fade.fullyOff()) return;
  const OnOffFade::Ramp ramp = fade.advance(frames);
  for (int start = 0; start < frames; start += kSubBlock) {
    // Tested before the glide steps, so the step that lands on a target still gets its redesign.
    // Tested afterwards, the filters would stay at the last value before it.
    const bool moving = focusLog2Current != focusLog2Target || warmthCurrent != warmthTarget || airCurrent != airTarget;
    smoothToward(amountCurrent, amountTarget, paramCoeff, 1e-4f);
    smoothToward(attacksCurrent, attacksTarget, paramCoeff, 1e-4f);
    smoothToward(mixCurrent, mixTarget, paramCoeff, 1e-4f);
    smoothToward(warmthCurrent, warmthTarget, paramCoeff, 1e-4f);
    smoothToward(airCurrent, airTarget, paramCoeff, 1e-3f);
    smoothToward(focusLog2Current, focusLog2Target, paramCoeff, 1e-4f);
    if (moving) redesign();
    // The last sub-block may be shorter: 48 frames run as 32 and 16, with one glide step each.
    runSubBlock(block.channels[0], block.channels[1], start, std::min(kSubBlock, frames - start), ramp);
  }
}

void Softener::runSubBlock(float* left, float* right, int start, int count, const OnOffFade::Ramp& ramp) noexcept {
  const float A = amountCurrent;
  const float T = attacksCurrent;
  const float M = mixCurrent;
  const float W = warmthCurrent;
  const bool warm = W > kWarmthOn;
  for (int i = start; i < start + count; ++i) {
    const float xL = left[i];
    const float xR = right[i];
    focusStateL += focusCoeffL * (xL - focusStateL);
    focusStateR += focusCoeffR * (xR - focusStateR);
    const float lowL = focusStateL;
    const float lowR = focusStateR;
    // Low and upper part add up to the input exactly, so with no reduction the split leaves the
    // signal unchanged.
    const float hiL = xL - lowL;
    const float hiR = xR - lowR;

    const float h = std::fabs((hiL + hiR) * 0.5f);
    follow(fastEnv, h, fastAttack, fastRelease);
    follow(slowEnv, h, slowAttack, slowRelease);
    follow(fullEnv, std::fabs((xL + xR) * 0.5f), fullAttack, fullRelease);

    const float fullDb = kLog2ToDb * fastLog2(fullEnv + 1e-15f);
    float target = 1.5f * A;
    // targetReduction makes the same test; doing it here too saves two logarithms per sample in
    // quiet passages.
    if (fullDb > kQuietDb) {
      target = targetReduction(fullDb, kLog2ToDb * fastLog2(fastEnv + 1e-15f), kLog2ToDb * fastLog2(slowEnv + 1e-15f),
                               A, T);
    }
    // Grips with a time constant of 0.5 ms and lets go with 40 ms.
    reduction += (target - reduction) * (target > reduction ? reductionAttack : reductionRelease);
    const float g = fastPow2(-kDbToLog2 * reduction);
    float yL = lowL + hiL * g;
    float yR = lowR + hiR * g;

    if (warm) {
      const float wL = static_cast<float>(section(warmLowPassL, warmStateL[0], warmStateL[1], yL));
      const float wR = static_cast<float>(section(warmLowPassR, warmStateR[0], warmStateR[1], yR));
      // The square and cube terms create the harmonics. The square also shifts the average away
      // from zero, so dcL and dcR follow that offset and only the difference from it is added.
      const float qL = (0.25f - 0.1f * wL) * wL * wL;
      const float qR = (0.25f - 0.1f * wR) * wR * wR;
      dcL += (qL - dcL) * dcCoeff;
      dcR += (qR - dcR) * dcCoeff;
      yL += (qL - dcL) * 2.0f * W;
      yR += (qR - dcR) * 2.0f * W;
      yL = static_cast<float>(section(warmthShelf, warmthShelfState[0], warmthShelfState[2], yL));
      yR = static_cast<float>(section(warmthShelf, warmthShelfState[1], warmthShelfState[3], yR));
    }
    if (airActive) {
      yL = static_cast<float>(section(airShelf, airShelfState[0], airShelfState[2], yL));
      yR = static_cast<float>(section(airShelf, airShelfState[1], airShelfState[3], yR));
    }
    const float f = ramp.at(i);
    // Fade and mix both scale the distance from the input, so at 0 for either the sample passes
    // unchanged.
    left[i] = xL + (yL - xL) * f * M;
    right[i] = xR + (yR - xR) * f * M;
  }
}

}  // namespace zd::suite
