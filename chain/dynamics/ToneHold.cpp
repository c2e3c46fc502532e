/*
 * Steers a low shelf from the measured balance of body against mids. Each sample updates four
 * short-term powers from the uncorrected input; the gate and the vowel test then decide whether
 * the slow averages and the gain move, stay put or, after a long silence, decay. The shelf follows
 * the gain in small steps and filters the sample last, so the correction does not disturb its own
 * measurement. prepare sets the range to 0, so setRange has to come after it for the stage to
 * work.
 */
#include "chain/dynamics/ToneHold.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chain/Texts.hpp"
#include "dsp/FastMath.hpp"

namespace zd::chain {
namespace {

constexpr int32_t kShelfCheckInterval = 32;
constexpr float kDeadBandDb = 0.75f;
constexpr float kVowelAirMarginDb = 12.0f;

BiquadCoeffs analysisSection(unsigned type, double rate, double hz) {
  BiquadCoeffs c;
  designCookbookBiquad(c, type, rate, hz, 0.7071, 0.0);  // corners held to 0.4995 fs there
  return c;
}

float balanceDb(float body, float mids) noexcept {
  // The floors keep the logs finite; two powers of 0 read as 0 dB.
  return kLog2ToPowerDb * (fastLog2(body + 1e-12f) - fastLog2(mids + 1e-12f));
}

}  // namespace

void ToneHold::prepare(int32_t channelCount, double rate) noexcept {
  sampleRate = rate;
  channels = channelCount;
  bodyHighPass.coeffs = analysisSection(BiquadType::highPass, rate, 100.0);
  bodyLowPass.coeffs = analysisSection(BiquadType::lowPass, rate, 400.0);
  midsHighPass.coeffs = analysisSection(BiquadType::highPass, rate, 500.0);
  midsLowPass.coeffs = analysisSection(BiquadType::lowPass, rate, 2000.0);
  airHighPass.coeffs = analysisSection(BiquadType::highPass, rate, 4500.0);
  shelf[0].coeffs = shelf[1].coeffs = BiquadCoeffs{};
  // Time constants: 0.6 s for the balance, 20 ms for the powers, 0.25 s for the gain and 3 s for
  // the decay.
  balanceCoef = static_cast<float>(1.0 - std::exp(-1.6666667 / rate));
  powerCoef = static_cast<float>(1.0 - std::exp(-50.0 / rate));
  gainCoef = static_cast<float>(1.0 - std::exp(-4.0 / rate));
  decayCoef = static_cast<float>(1.0 - std::exp(-0.33333333 / rate));
  hold = static_cast<int32_t>(2.0 * rate);
  gainInUse = 0.0f;
  target = 0.0f;
  range = 0.0f;
  gate = -45.0f;
  clear();
}

void ToneHold::clear() noexcept {
  for (BiquadSection* s : {&bodyHighPass, &bodyLowPass, &midsHighPass, &midsLowPass, &airHighPass, &shelf[0], &shelf[1]}) {
    s->z1 = s->z2 = 0.0;
  }
  smoothedBody = smoothedMids = 0.0f;
  monoPower = bodyPower = midsPower = airPower = 0.0f;
  gain = 0.0f;
  // Starts as if the silence had already lasted, so hold must be set before this runs, as prepare
  // does.
  silenceCounter = hold;
  updateCounter = 0;
  seeded = false;
  diagnosticSamples = 0;
}

void ToneHold::process(AudioBlock block, int32_t frames) noexcept {
  // Written as a negation so that a NaN range also switches the stage off. The shelf is skipped
  // too, and the correction freezes where it was.
  if (!(range > 0.0f) || frames <= 0) return;
  const int32_t used = std::min(channels, 2);
  float* x0 = block.channels[0];
  float* x1 = used >= 2 ? block.channels[1] : nullptr;
  for (int32_t i = 0; i < frames; ++i) {
    const float m = x1 ? (x0[i] + x1[i]) * 0.5f : x0[i];
    const double body = bodyLowPass.process(static_cast<float>(bodyHighPass.process(m)));
    const double mids = midsLowPass.process(static_cast<float>(midsHighPass.process(m)));
    const double air = airHighPass.process(m);
    const float c = powerCoef;
    monoPower += (m * m - monoPower) * c;
    bodyPower += (body * body - bodyPower) * c;
    midsPower += (mids * mids - midsPower) * c;
    airPower += (air * air - airPower) * c;

    const float monoDb = kLog2ToPowerDb * fastLog2(monoPower + 1e-30f);
    if (monoDb > gate) {
      // A vowel needs body plus mids more than 12 dB above the air, roughly 16 times its power.
      const bool vowel = kLog2ToPowerDb * fastLog2(bodyPower + midsPower + 1e-30f) - kVowelAirMarginDb >
                         kLog2ToPowerDb * fastLog2(airPower + 1e-30f);
      if (vowel) {
        if (!seeded) {
          // The first vowel sample after a clear starts the averages at the present powers,
          // sparing them a slow climb from 0.
          smoothedBody = bodyPower;
          smoothedMids = midsPower;
          seeded = true;
        }
        smoothedBody += (bodyPower - smoothedBody) * balanceCoef;
        smoothedMids += (midsPower - smoothedMids) * balanceCoef;
        float wanted = target - balanceDb(smoothedBody, smoothedMids);
        // Taking the dead band off, rather than only testing against it, avoids a jump at its
        // edge: 0.76 dB off asks for 0.01 dB. With target 3 and balance 0, 2.25 dB remains, and a
        // range of 2 caps that to 2.
        wanted = wanted > kDeadBandDb ? wanted - kDeadBandDb : (wanted < -kDeadBandDb ? wanted + kDeadBandDb : 0.0f);
        wanted = std::clamp(wanted, -range, range);
        gain += (wanted - gain) * gainCoef;
      }
      // Sound over the gate that is no vowel also restarts the silence count, but leaves the gain
      // as it is.
      silenceCounter = 0;
    } else if (silenceCounter < hold) {
      ++silenceCounter;
    } else {
      gain -= gain * decayCoef;
    }

    if (++updateCounter >= kShelfCheckInterval) {
      updateCounter = 0;
      // Redesigning only on a change above 0.1 dB saves needless filter designs. Only the
      // coefficients are replaced; the filter memories carry on.
      if (std::fabs(gain - gainInUse) > 0.1f) {
        gainInUse = gain;
        shelf[0].coeffs = shelf[1].coeffs = designBiquad(BiquadType::lowShelf, sampleRate, 300.0, 0.7071, gain);
      }
    }

    x0[i] = static_cast<float>(shelf[0].process(x0[i]));
    if (x1) x1[i] = static_cast<float>(shelf[1].process(x1[i]));

    if constexpr (kToneHoldDiagnostic) printDiagnostic(monoDb);
  }
}

void ToneHold::printDiagnostic(float monoDb) noexcept {
  const int64_t every = static_cast<int64_t>(0.1 * sampleRate);
  // The first test guards the modulo, as rates below 10 Hz make the interval 0. At 48000 Hz a line
  // appears every 4800 processed samples.
  if (every <= 0 || diagnosticSamples++ % every != 0) return;
  const char* word = texts::kToneHoldSilent;
  if (monoDb > gate) {
    const bool vowel = kLog2ToPowerDb * fastLog2(bodyPower + midsPower + 1e-30f) - kVowelAirMarginDb >
                       kLog2ToPowerDb * fastLog2(airPower);
    word = vowel ? texts::kToneHoldVowel : texts::kToneHoldOther;
  }
  std::fprintf(stderr, texts::kToneHoldLine, static_cast<double>(diagnosticSamples) / sampleRate,
               static_cast<double>(balanceDb(smoothedBody, smoothedMids)), static_cast<double>(target),
               static_cast<double>(gain), word);
}

}  // namespace zd::chain
