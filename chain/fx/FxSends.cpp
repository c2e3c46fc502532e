/*
 * Mixes a gated mono send of the voice through the plate, echo and double and adds their returns
 * to the block. Work runs in chunks of up to 32 frames: send gains glide once per chunk, while the
 * envelope, gate, ducking and effects run per sample. The gate and the overall amount act ahead of
 * the effects, so closing them lets tails ring on; ducking acts on the returns, so it lowers the
 * tails too. prepare must come first, as the other setup calls rely on its sample rate.
 */
#include "chain/fx/FxSends.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/filters/Biquad.hpp"
#include "dsp/FastMath.hpp"

namespace zd::chain {
namespace {

constexpr int kChunk = 32;
constexpr float kEchoSeconds = 3.0f;
constexpr double kPlateFilterQ = 0.7071;
constexpr double kShelfQ = 0.7;
constexpr double kShelfDb = -4.0;

float clampf(float v, float lo, float hi) noexcept { return std::fmin(hi, std::fmax(lo, v)); }

// The per-sample clamp: plain comparisons, which the compiler keeps inline.
inline float unitClamp(float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline float glide(float current, float target, float coefficient) noexcept {
  // The snap below makes a fade really land on its target. A bare exponential would linger just
  // above 0, and process would keep running an effect meant to be off.
  if (current == target) return current;
  return std::fabs(target - current) <= 0.000001f ? target : current + (target - current) * coefficient;
}

}  // namespace

void FxSends::prepare(double fs) {
  sampleRate = fs;
  plate.prepare(fs);
  echo.prepare(fs, kEchoSeconds);
  adt.prepare(fs);
  const float rate = static_cast<float>(fs);
  envelopeAttack = std::exp(-200.0f / rate);       // 5 ms
  envelopeRelease = std::exp(-3.3333333f / rate);  // 300 ms
  // The exponent is chunk length over time constant: 32 / 0.06 = 533.33, and 32 / 0.002 = 16000
  // for the amount.
  sendGlide = static_cast<float>(1.0 - std::exp(-533.3333 / fs));   // 60 ms in 32-frame steps
  amountGlide = static_cast<float>(1.0 - std::exp(-16000.0 / fs));  // 2 ms in 32-frame steps
  amount = amountTarget = 1.0f;
  plateSend = plateSendTarget = echoSend = echoSendTarget = adtLevel = adtLevelTarget = 0.0f;
  envelope = 0.0f;
  for (BiquadSection& s : plateInput) s.z1 = s.z2 = 0.0;
  setPlate(1.0f, 1.5f, 25.0f, 300.0f, 8000.0f, 0.35f);
  echo.setFilters(300.0f, static_cast<float>(std::min(0.45 * fs, 5000.0)));
  clear();
}

void FxSends::setPlate(float size, float decaySeconds, float preDelayMs, float highPassHz, float lowPassHz,
                       float damping) noexcept {
  // A changed size makes the plate clear its lines and cut its tail; changes to the other values
  // alone leave the tail ringing.
  plate.setPlate(size, decaySeconds, preDelayMs, damping);
  // The cookbook design holds a corner to 5 Hz .. 0.4995 fs.
  designCookbookBiquad(plateInput[0].coeffs, BiquadType::highPass, sampleRate, highPassHz, kPlateFilterQ, 0.0);
  designCookbookBiquad(plateInput[1].coeffs, BiquadType::lowPass, sampleRate,
                       std::min(0.45 * sampleRate, static_cast<double>(lowPassHz)), kPlateFilterQ, 0.0);
  plateInput[2].coeffs =
      designBiquad(BiquadType::highShelf, sampleRate, std::min(0.4 * sampleRate, 5000.0), kShelfQ, kShelfDb);
}

void FxSends::setSends(float plateGain, float echoGain, float adtGain, bool force) noexcept {
  plateSendTarget = plateGain;
  echoSendTarget = echoGain;
  adtLevelTarget = adtGain;
  if (force) {
    plateSend = plateGain;
    echoSend = echoGain;
    adtLevel = adtGain;
  }
}

void FxSends::setDuckDepths(float plateDb, float echoDb) noexcept {
  plateDuckDepth = plateDb;
  echoDuckDepth = echoDb;
}

// A positive offset raises the thresholds: with 6 dB the gate starts to open at -34 instead of
// -40.
void FxSends::setLevelOffset(float db) noexcept { levelOffset = db; }

void FxSends::setAdtWidth(float width) noexcept { adt.width = clampf(width, 0.0f, 1.0f); }

void FxSends::setAmount(float target) noexcept { amountTarget = clampf(target, 0.0f, 1.0f); }

// Send gains, the amount and their targets are left alone, so a running fade carries on.
void FxSends::clear() noexcept {
  plate.clear();
  echo.clear();
  adt.clear();
  envelope = 0.0f;
  for (BiquadSection& s : plateInput) s.z1 = s.z2 = 0.0;
}

void FxSends::process(AudioBlock block, int channels, int frames, const float* amountTargets) noexcept {
  if (frames <= 0) return;
  float* x0 = block.channels[0];
  float* x1 = channels >= 2 ? block.channels[1] : nullptr;
  for (int start = 0; start < frames; start += kChunk) {
    const int m = std::min(kChunk, frames - start);
    plateSend = glide(plateSend, plateSendTarget, sendGlide);
    echoSend = glide(echoSend, echoSendTarget, sendGlide);
    adtLevel = glide(adtLevel, adtLevelTarget, sendGlide);
    if (amountTargets != nullptr) amountTarget = unitClamp(amountTargets[start / kChunk]);
    // Spreading the chunk's move over its samples avoids a step in the send. At 48 kHz a jump from
    // 0 to 1 covers 0.283 in the first full chunk, about 0.0089 per sample.
    const float step = (amountTarget - amount) * amountGlide / static_cast<float>(m);
    // Tested on the gliding gains, not the targets, so an effect being switched off keeps running
    // until its fade ends.
    const bool plateOn = plateSend > 0.0f, echoOn = echoSend > 0.0f, adtOn = adtLevel > 0.0f;
    for (int i = start; i < start + m; ++i) {
      amount += step;
      const float mono = x1 != nullptr ? (x0[i] + x1[i]) * 0.5f : x0[i];
      const float v = std::fabs(mono);
      // A rising level uses the short attack and a falling one the long release, so the gate stays
      // open through brief dips.
      envelope = v + (envelope - v) * (envelope < v ? envelopeAttack : envelopeRelease);
      // Skipped only after the amount and envelope have moved, so both are up to date when an
      // effect comes on.
      if (!plateOn && !echoOn && !adtOn) continue;
      // The small offset keeps the logarithm finite when the envelope is 0.
      const float level = kLog2ToDb * fastLog2(envelope + 1e-15f);
      // The gate opens linearly from -40 to -30 dB, so -35 dB passes half. Ducking starts where
      // the gate is fully open and is complete at -16 dB; -23 dB gives 0.5.
      const float gate = unitClamp((level + 40.0f - levelOffset) * 0.1f);
      const float duck = unitClamp((level + 30.0f - levelOffset) / 14.0f);
      const float send = mono * gate * amount;
      float pl = 0.0f, pr = 0.0f, el = 0.0f, er = 0.0f, al = 0.0f, ar = 0.0f;
      if (plateOn) {
        float s = send;
        for (BiquadSection& f : plateInput) s = static_cast<float>(f.process(s));
        plate.process(pl, pr, s);
        // Ducking scales in decibels: duck 0.5 with a depth of 6 dB lowers the return by 3 dB, a
        // gain of about 0.71.
        const float k = plateSend * fastPow2(-kDbToLog2 * duck * plateDuckDepth);
        pl *= k;
        pr *= k;
      }
      if (echoOn) {
        echo.process(el, er, send);
        const float k = echoSend * fastPow2(-kDbToLog2 * duck * echoDuckDepth);
        el *= k;
        er *= k;
      }
      // The double follows its level alone and is not ducked.
      if (adtOn) {
        adt.process(al, ar, send);
        al *= adtLevel;
        ar *= adtLevel;
      }
      if (x1 != nullptr) {
        x0[i] += pl + el + al;
        x1[i] += pr + er + ar;
      } else {
        // One channel gets the average of the left and right returns.
        x0[i] += (pl + pr + el + er + al + ar) * 0.5f;
      }
    }
  }
}

// The double's lines are not released here. prepare has to run again before the plate or echo is
// processed.
void destroyStageBuffers(FxSends& sends) noexcept {
  sends.plate.releaseLines();
  sends.echo.releaseLines();
}

}  // namespace zd::chain
