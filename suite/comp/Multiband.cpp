/*
 * Compresses stereo audio in separate bands and, alongside, learns how loud each band runs. Each
 * sample is split and measured; unless the module is fully off it then passes per-band detectors
 * and gains and is summed back to dry and wet. Every 16th sample the bookkeeping glides the
 * crossovers, fills the level histograms and refreshes the thresholds. feed and process share the
 * sample counter, powers and histograms, so learning carries on across switching. prepare has to
 * run first, because the coefficients depend on the sample rate.
 */
#include "suite/comp/Multiband.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd::suite {

namespace {

// log2(10) / 20, so a base-2 power of dB times this is a linear gain: 6.02 dB gives a factor of 2.
constexpr float kGainLog2PerDb = 0.1660964f;
constexpr float kLevelFloorDb = -90.0f;  // a band under this adds nothing to its histogram

// 3.0103 * log2 equals 10 * log10. The added 3.0103 dB makes a full-scale sine, mean square 0.5,
// read 0 dB. The tiny offset keeps the logarithm finite at zero power.
float powerDb(float power) noexcept { return 3.0103f * fastLog2(power + 1e-30f) + 3.0103f; }

// The argument is 1 / (time in seconds * sample rate): 100 / 48000 gives about 0.0021, a 10 ms
// smoother.
float oneMinusExpCoeff(double perSecond) noexcept { return static_cast<float>(1.0 - std::exp(-perSecond)); }

void glide(float& now, float target, float coeff, float snap) noexcept {
  now += (target - now) * coeff;
  // A one-pole approach may never land exactly. process tests makeupNow against exactly 0, so the
  // snap matters.
  if (std::fabs(target - now) < snap) now = target;
}

// One step of a crossover end toward its target: 5 % of the octave distance plus 0.002 octave,
// never past the target.
float glideStep(float current, float target) noexcept {
  if (current == target) return target;
  // A zero, negative or NaN start has no usable octave distance, so it jumps.
  if (!(current > 0.0f)) return target;
  const float d = std::log2(target / current);
  // The negated test also sends a NaN distance straight to the target.
  if (!(std::fabs(d) >= 0.003f)) return target;
  // One octave up from 100 Hz moves 0.052 octave, to about 103.7 Hz. The constant part keeps the
  // last stretch from crawling.
  const float step = 0.05f * d + (d > 0.0f ? 0.002f : -0.002f);
  const float next = current * std::exp2(step);
  return (d > 0.0f ? next > target : next < target) ? target : next;
}

// The default thresholds' frequency tilt (dB).
float tilt(float centreHz) noexcept {
  if (centreHz < 300.0f) return 6.0f;
  if (centreHz <= 3000.0f) return 4.0f;
  // Rises 6 dB per octave above 3 kHz: 6 kHz gives 10 dB.
  return 4.0f + 6.0f * std::log2(centreHz / 3000.0f);
}

}  // namespace

int Multiband::bandCountFor(float value) noexcept {
  static constexpr int kCounts[5] = {3, 4, 6, 8, 16};
  // Clamping before rounding keeps huge values within range, and non-finite ones select index 0. A
  // value of 2.4 rounds to 2 and gives 6 bands.
  const long i = std::isfinite(value) ? std::lroundf(std::clamp(value, -1.0f, 5.0f)) : 0L;
  return kCounts[std::clamp(i, 0L, 4L)];
}

void Multiband::initBands() noexcept { bank = CrossoverBank{}; }

void Multiband::prepare(double rate) noexcept {
  sampleRate = rate;
  bank.sampleRate = rate;
  designCrossovers(4, 150.0f, 8000.0f);
  bank.clearStates();
  fade.step = fadeStep(kFadeStep15ms, rate);
  bandPowerCoeff = oneMinusExpCoeff(100.0 / rate);
  widePowerCoeff = oneMinusExpCoeff(100.0 / rate);
  smoothCoeff = oneMinusExpCoeff(266.67 / rate);
  rebuildStep = static_cast<float>(100.0 / rate);
  rebuildFade = 1.0f;
  mixNow = mixTarget = 1.0f;
  makeupNow = makeupTarget = 0.0f;
  // With -1 as the current range, the setParameters call below designs the crossovers at once
  // instead of gliding to them.
  targetLowHz = targetHighHz = currentLowHz = currentHighHz = -1.0f;
  rebuildPending = false;
  setParameters(ParamBlock::defaults(), false);
  reset();
}

void Multiband::designCrossovers(int count, float lowHz, float highHz) noexcept {
  bank.design(count, lowHz, highHz);
  bandCount = bank.bandCount;
}

void Multiband::setParameters(const ParamBlock& b, bool enabled) noexcept {
  // Read before the fade target changes, so it describes the state this call found.
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  autoOn = b.on(idx::mbAuto);
  model = static_cast<int32_t>(std::lroundf(b[idx::mbModel]));
  const int row = compModelIndex(model);
  const CompModel& m = kCompModels[row];
  rmsDetector = m.detector == 1;

  const int n = bandCountFor(b[idx::mbBands]);
  const float low = b[idx::mbLow];
  const float high = b[idx::mbHigh];
  if (n == bank.bandCount) {
    if (low != targetLowHz || high != targetHighHz) {
      targetLowHz = low;
      targetHighHz = high;
      // Only a silent module, or one without a valid range yet, takes the new range at once.
      // Otherwise just the targets change and glideCrossovers walks there.
      if (wasOff || currentLowHz <= 0.0f) {
        currentLowHz = low;
        currentHighHz = high;
        designCrossovers(n, low, high);
      }
    }
  } else {
    // With another band count, band j covers different frequencies, so the filter states and gain
    // followers no longer fit and are cleared. If the module is sounding, the output restarts from
    // the dry input and fades in.
    targetLowHz = currentLowHz = low;
    targetHighHz = currentHighHz = high;
    designCrossovers(n, low, high);
    bank.clearStates();
    clearDetectors();
    if (!wasOff) rebuildFade = 0.0f;
  }
  bandCount = bank.bandCount;

  curve = CompCurve::build(row, b[idx::mbRatio], b[idx::mbKnee]);
  attackMs = std::max(b[idx::mbAttack], m.minAttackMs);
  releaseMs = std::max(5.0f, b[idx::mbRelease]);
  updateTimeConstants();
  const double fs = sampleRate;
  slowAttackCoeff = oneMinusExpCoeff(1.0 / (0.001 * fs * m.slowAttackMs));
  slowReleaseCoeff = oneMinusExpCoeff(1.0 / (0.001 * fs * std::max(releaseMs * m.releaseMultiplier, m.slowReleaseMinMs)));
  // The share of the slow follower that process holds as a minimum reduction, at most 0.9.
  autoRelease = std::clamp(m.autoReleaseBase + 0.5f * m.autoReleaseDepth, 0.0f, 0.9f);

  amountDb = b[idx::mbAmount];
  rangeDb = b[idx::mbRange];
  for (int j = 0; j < kMaxBands; ++j) {
    trim[j] = b[idx::mbTrim1 + static_cast<std::size_t>(j)];
    manualThreshold[j] = b[idx::mbThr1 + static_cast<std::size_t>(j)];
  }
  mixTarget = b[idx::mbMix] * 0.01f;
  makeupTarget = b[idx::mbMakeup];
  // Runs after the model, amount, trims, manual thresholds and crossovers are stored, since it
  // reads them all.
  updateThresholds();

  // Switching on starts with mix and makeup at their targets, so no glide from stale values is
  // heard; the module's own fade covers the entry.
  if (enabled && wasOff) {
    mixNow = mixTarget;
    makeupNow = makeupTarget;
    reset();
    rebuildFade = 1.0f;
  }
}

void Multiband::updateTimeConstants() noexcept {
  const CompModel& m = kCompModels[compModelIndex(model)];
  const float fs = static_cast<float>(sampleRate);
  // A model without an RMS time gets coefficient 1, which makes the power follow each squared
  // sample directly.
  const float rms = m.rmsTimeMs <= 0.0f ? 1.0f : oneMinusExpCoeff(1.0 / (0.001 * sampleRate * m.rmsTimeMs));
  for (int j = 0; j < kMaxBands; ++j) {
    // Low bands get longer times: a cycle there is long.
    const float scale = std::clamp(std::pow(500.0f / bank.bandCentre(j), 0.35f), 0.4f, 2.5f);
    // These are keep factors, the part of the old value that remains per sample, unlike the move
    // factors from oneMinusExpCoeff. A band centred at 125 Hz has scale 1.62, so an 8 ms attack
    // becomes 13 ms, subject to the model's minimum.
    attackCoeff[j] = std::exp(-1.0f / (std::max(scale * attackMs, m.minAttackMs) * 0.001f * fs));
    releaseCoeff[j] = std::exp(-1.0f / (std::max(scale * releaseMs, 5.0f) * 0.001f * fs));
    rmsCoeff[j] = rms;
  }
}

void Multiband::updateThresholds() noexcept {
  // A larger amount lowers every automatic threshold and so compresses more. Manual thresholds
  // ignore amount and trim.
  const float d = kCompModels[compModelIndex(model)].crestDb - amountDb;
  for (int j = 0; j < kMaxBands; ++j) {
    if (!autoOn) {
      threshold[j] = manualThreshold[j];
    } else if (levelsKnown) {
      threshold[j] = std::clamp(autoLevel[j] + trim[j] + d, -80.0f, 6.0f);
    } else {
      // Before anything is learned, a 1 kHz band with d = -6 and no trim gets -11 - 4 - 6 = -21
      // dB.
      threshold[j] = std::clamp(-11.0f - tilt(bank.bandCentre(j)) + d + trim[j], -80.0f, 6.0f);
    }
  }
}

void Multiband::glideCrossovers() noexcept {
  if (currentLowHz == targetLowHz && currentHighHz == targetHighHz) return;
  currentLowHz = glideStep(currentLowHz, targetLowHz);
  currentHighHz = glideStep(currentHighHz, targetHighHz);
  designCrossovers(bandCount, currentLowHz, currentHighHz);
  if (currentLowHz == targetLowHz && currentHighHz == targetHighHz) {
    // Attack and release scale with the band centres, so they are recomputed once the glide has
    // arrived.
    updateTimeConstants();
    updateThresholds();
  }
}

void Multiband::learnLevels() noexcept {
  for (int j = 0; j < kMaxBands; ++j) {
    BandHistogram& h = bandHistogram[j];
    // One call comes per second of counted programme, so old material loses half its weight after
    // about 46 such seconds.
    for (float& w : h.bins) w *= 0.985f;
    h.total *= 0.985f;
  }
  for (int j = 0; j < kMaxBands; ++j) {
    const BandHistogram& h = bandHistogram[j];
    // Under 2 s of weighted level the band keeps its previous estimate.
    if (h.total < 2.0f) continue;
    // The 90th percentile, interpolated inside its bin.
    const float target = 0.9f * h.total;
    float below = 0.0f;
    float level = 6.0f;
    for (int bin = 0; bin < kHistogramBins; ++bin) {
      const float w = h.bins[bin];
      if (below + w >= target) {
        // Bin b spans b - 94 to b - 93 dB. With total 10, below 8 and 2 in bin 74, the target 9
        // lies halfway, at -19.5 dB.
        level = static_cast<float>(bin - 94) + (w > 0.0f ? (target - below) / w : 0.5f);
        break;
      }
      below += w;
    }
    autoLevel[j] = level;
    levelsKnown = true;
  }
}

void Multiband::updateBandLevels() noexcept {
  glideCrossovers();
  for (int j = 0; j < bandCount; ++j) bandLevel[j] = powerDb(bandPower[j]);
  const float wide = powerDb(widePower);
  const float tick = static_cast<float>(kUpdateInterval / sampleRate);
  // The peak rises at once and falls by tick dB per update, which is 1 dB per second.
  histogramPeak = wide > histogramPeak ? wide : histogramPeak - tick;
  // Silence and passages 40 dB under the recent peak are not counted. The histogram clock and
  // thresholds then stand still too.
  if (!(wide > -65.0f && wide > histogramPeak - 40.0f)) return;
  for (int j = 0; j < bandCount; ++j) {
    if (!(bandLevel[j] > kLevelFloorDb)) continue;
    const int bin = std::clamp(static_cast<int>(std::floor(bandLevel[j] + 94.0f)), 0, kHistogramBins - 1);
    bandHistogram[j].bins[bin] += tick;
    bandHistogram[j].total += tick;
  }
  histogramClock += tick;
  if (histogramClock >= 1.0f) {
    histogramClock -= 1.0f;
    learnLevels();
  }
  updateThresholds();
}

void Multiband::trackPowers(const float (&bands)[2][kMaxBands], float left, float right) noexcept {
  // Levels come from the mid signal, so content in opposite phase on both channels cancels and
  // does not register.
  const float mid = (left + right) * 0.5f;
  widePower += (mid * mid - widePower) * widePowerCoeff;
  for (int j = 0; j < bandCount; ++j) {
    const float bm = (bands[0][j] + bands[1][j]) * 0.5f;
    bandPower[j] += (bm * bm - bandPower[j]) * bandPowerCoeff;
  }
}

void Multiband::feed(const float* left, const float* right, int frames) noexcept {
  float bands[2][kMaxBands];
  for (int i = 0; i < frames; ++i) {
    splitBands(bands, false, left[i], right[i]);
    trackPowers(bands, left[i], right[i]);
    // The counter persists between calls, so the 16-sample grid does not depend on block size.
    if (++sampleCounter >= kUpdateInterval) {
      sampleCounter = 0;
      updateBandLevels();
    }
  }
}

void Multiband::process(AudioBlock& block, int frames) noexcept {
  float* left = block.channels[0];
  float* right = block.channels[1];
  if (fade.fullyOff()) {
    feed(left, right, frames);
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  float bands[2][kMaxBands];
  for (int i = 0; i < frames; ++i) {
    const float xL = left[i];
    const float xR = right[i];
    splitBands(bands, true, xL, xR);
    trackPowers(bands, xL, xR);
    float dryL = 0.0f, dryR = 0.0f, wetL = 0.0f, wetR = 0.0f;
    for (int j = 0; j < bandCount; ++j) {
      const float bL = bands[0][j];
      const float bR = bands[1][j];
      const float bm = (bL + bR) * 0.5f;
      float v;
      if (rmsDetector) {
        rmsPower[j] += (bm * bm - rmsPower[j]) * rmsCoeff[j];
        v = powerDb(rmsPower[j]);
      } else {
        // Peak level in dB. A sine's crest reads the same here as its averaged power does through
        // powerDb.
        v = 6.0206f * fastLog2(std::fabs(bm) + 1e-15f);
      }
      const float y = curve.reduction(v - threshold[j] + curve.fetBoost, rangeDb);
      // Reduction rises to y at once and decays toward it by the release factor; the next line
      // then smooths the rise with the attack.
      peakHold[j] = std::max(y, y + (peakHold[j] - y) * releaseCoeff[j]);
      smoothed[j] = peakHold[j] + (smoothed[j] - peakHold[j]) * attackCoeff[j];
      if (smoothed[j] > slowFollower[j]) {
        slowFollower[j] += (smoothed[j] - slowFollower[j]) * slowAttackCoeff;
      } else {
        // The divisor makes deep reduction recover more slowly: 0.6 at 0 dB, 1.0 at 5 dB, 1.4 at
        // 10 dB.
        slowFollower[j] += (smoothed[j] - slowFollower[j]) * slowReleaseCoeff / (0.08f * slowFollower[j] + 0.6f);
      }
      // After long compression the slow follower keeps the gain from recovering fully between
      // peaks.
      gainReduction[j] = std::max(smoothed[j], autoRelease * slowFollower[j]);
      const float g = gainReduction[j] <= 0.0f ? 1.0f : fastPow2(-gainReduction[j] * kGainLog2PerDb);
      // Dry is the sum of the split bands, not the raw input, so it carries the same crossover
      // phase as wet and the two blend without combing.
      dryL += bL;
      dryR += bR;
      wetL += g * bL;
      wetR += g * bR;
    }
    if (++sampleCounter >= kUpdateInterval) {
      sampleCounter = 0;
      updateBandLevels();
      glide(mixNow, mixTarget, smoothCoeff, 1e-4f);
      glide(makeupNow, makeupTarget, smoothCoeff, 0.001f);
    }
    const float makeupGain = makeupNow == 0.0f ? 1.0f : fastPow2(makeupNow * kGainLog2PerDb);
    const float share = mixNow * ramp.at(i);
    float outL = dryL + share * (makeupGain * wetL - dryL);
    float outR = dryR + share * (makeupGain * wetR - dryR);
    if (rebuildPending) {
      // Fades down to the raw input over about 480 samples at 48 kHz, so the rebuild happens while
      // none of the band output is heard.
      rebuildFade = std::max(0.0f, rebuildFade - rebuildStep);
      outL = xL + rebuildFade * (outL - xL);
      outR = xR + rebuildFade * (outR - xR);
      if (rebuildFade <= 0.0f) {
        rebuildPending = false;
        setParameters(storedParams, true);
        // setParameters may leave another value here, so zero is forced and the fade-in starts
        // from the dry input on the next sample.
        rebuildFade = 0.0f;
      }
    } else if (rebuildFade < 1.0f) {
      rebuildFade = std::min(1.0f, rebuildFade + rebuildStep);
      outL = xL + rebuildFade * (outL - xL);
      outR = xR + rebuildFade * (outR - xR);
    }
    left[i] = outL;
    right[i] = outR;
  }
}

void Multiband::clearDetectors() noexcept {
  for (int j = 0; j < kMaxBands; ++j) peakHold[j] = smoothed[j] = slowFollower[j] = gainReduction[j] = 0.0f;
}

// The histograms, learned levels and their peak are kept, so automatic thresholds survive a reset.
void Multiband::reset() noexcept {
  bank.clearStates();
  clearDetectors();
  for (int j = 0; j < kMaxBands; ++j) rmsPower[j] = bandPower[j] = 0.0f;
  widePower = 0.0f;
  sampleCounter = 0;
}

}  // namespace zd::suite
