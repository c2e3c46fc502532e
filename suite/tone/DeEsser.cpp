/*
 * Measures sibilance on the mid signal and turns the detector's level and amount into a gain
 * reduction, applied to the whole signal or only above a low-pass split. Each sample goes through
 * detector.step and then autoFrequency, which gathers statistics on loud sibilants; sibilantUpdate
 * turns these into a learnt level and centre and feeds them back through design. This learning
 * also runs while the module is faded out. reset clears filter states and the reduction but keeps
 * what was learnt, so a switch-on resumes with the learnt threshold and centre.
 */
#include "suite/tone/DeEsser.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd::suite {

namespace {

constexpr double kSearchCentres[DeEsser::kSearchBands] = {4200.0, 5200.0, 6400.0, 7800.0, 9500.0, 11500.0};
// log2 of the nominal centres: the centroid is weighed on these, whatever the rate caps.
constexpr double kSearchLog2[DeEsser::kSearchBands] = {12.0361736, 12.3442959, 12.6438562,
                                                      12.9292584, 13.2137118, 13.4893462};
constexpr double kSearchQ = 2.0;
// Averages each band's power over about 500 samples, roughly 10 ms at 48 kHz.
constexpr float kPowerCoeff = 0.002f;  // per sample, whatever the rate
constexpr int32_t kCheckInterval = 16;
// Only checks that pass the sibilance gate count, so an estimate needs at least 50 × 16 = 800
// samples of sibilance since the last one.
constexpr int32_t kUpdateChecks = 50;
constexpr float kHistogramSeconds = 0.3f;
constexpr double kMaxCentroidCount = 400.0;
constexpr double kMinCentroids = 20.0;
constexpr float kDefaultAutoCentre = 6500.0f;
constexpr float kDefaultSibilanceLevel = -8.0f;
constexpr double kSplitRatio = 0.7;

// The cookbook band-pass with unity peak gain and Q 1.1.
BiquadCoeffs sibilanceBand(double rate, double freq) noexcept {
  // Keeps w below pi, where the sine and so alpha stay positive and the filter is stable.
  const double hi = 0.4995 * rate;
  const double f = freq < 5.0 ? 5.0 : (freq > hi ? hi : freq);
  const double w = 2.0 * 3.14159265358979323846 * f / rate;
  const double alpha = std::sin(w) * 0.45454545454545453;
  const double a0 = 1.0 + alpha;
  BiquadCoeffs c;
  c.b0 = alpha / a0;
  c.b1 = 0.0;
  c.b2 = -alpha / a0;
  c.a1 = -2.0 * std::cos(w) / a0;
  c.a2 = (1.0 - alpha) / a0;
  return c;
}

void clearSection(BiquadSection& s) noexcept { s.z1 = s.z2 = 0.0; }

}  // namespace

void DeEsser::prepare(double rate) {
  sampleRate = rate;
  detector.prepare(2, rate, 0.0);
  fade.step = fadeStep(kFadeStep10ms, rate);
  fade.target = 0.0f;
  // The listen crossfade takes 10 ms from end to end: 480 steps at 48 kHz.
  listenStep = static_cast<float>(100.0 / rate);
  listenMix = 0.0f;
  for (int j = 0; j < kSearchBands; ++j) searchBank[j].setup(std::min(0.49 * rate, kSearchCentres[j]), kSearchQ, rate);
  readSettings(ParamBlock::defaults());
  // The detector's prepare has put its own band back at its default centre, and the split
  // depends on the rate: design again whatever centre was designed before.
  designedFreq = -1.0f;
  design();
  reset();
}

void DeEsser::readSettings(const ParamBlock& block) noexcept {
  autoOn = block.on(idx::deAuto);
  autoFreqOn = block.on(idx::deAfreq);
  wideBand = block.on(idx::deMode);
  listenOn = block.on(idx::deListen);
  freqHz = block[idx::deFreq];
  thresholdDb = block[idx::deThr];
  sensitivityDb = block[idx::deSens];
  rangeDb = block[idx::deRange];
  ratio = block[idx::deRatio];
}

void DeEsser::setParameters(const ParamBlock& block, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  readSettings(block);
  design();
  if (enabled && wasOff) {
    reset();
    listenMix = listenOn ? 1.0f : 0.0f;  // a switch-on starts where listen stands, without the ramp
  }
}

void DeEsser::design() noexcept {
  float centre = freqHz;
  float thresholdNow = thresholdDb;
  if (autoOn) {
    // With auto on but auto frequency off, the centre stays at the set frequency and only the
    // threshold is learnt.
    if (autoFreqOn) centre = autoFreq > 0.0f ? autoFreq : kDefaultAutoCentre;
    // More sensitivity lowers the threshold: a learnt level of -6 dB with 2 dB of sensitivity
    // gives -8 dB.
    thresholdNow = (sibilanceLevel > -150.0f ? sibilanceLevel : kDefaultSibilanceLevel) - sensitivityDb;
  }
  // The threshold, slope and range below are refreshed on every call, but the filters only when
  // the centre moves. The detector's filters are designed for its own rate and the audio split for
  // the module's. A centre of 6500 Hz puts the split at 4550 Hz.
  if (centre != designedFreq) {
    designedFreq = centre;
    const double rate = detector.sampleRate;
    detector.bandFilter.coeffs = sibilanceBand(rate, std::min(0.45 * rate, static_cast<double>(centre)));
    designCookbookBiquad(detector.splitFilter.coeffs, BiquadType::lowPass, rate,
                         std::min(0.45 * rate, kSplitRatio * centre), 0.7071, 0.0);
    designCookbookBiquad(splitLowPass, BiquadType::lowPass, sampleRate,
                         std::min(0.45 * sampleRate, kSplitRatio * centre), 0.7071067811865476, 0.0);
  }
  effectiveThreshold = thresholdNow;
  threshold = thresholdNow;
  // The share of each dB above the threshold that is taken away: ratio 5 gives 0.8. A ratio of 1
  // or less gives 0, so no reduction.
  slope = 1.0f - 1.0f / std::max(1.0f, ratio);
  range = rangeDb;
}

void DeEsser::autoFrequency(float mid, float levelDb, float amount) noexcept {
  detectorLevel = levelDb;
  for (int j = 0; j < kSearchBands; ++j) {
    // The band powers follow every sample, so they are up to date whenever a check comes; only the
    // check itself is thinned out to one in 16 samples.
    const float band = searchBank[j].step(mid);
    searchPower[j] += (band * band - searchPower[j]) * kPowerCoeff;
  }
  if (++sampleCounter < kCheckInterval) return;
  sampleCounter = 0;
  // Quiet or doubtful samples are kept out of the statistics, so that vowels and noise do not pull
  // the learnt level or centre.
  if (amount > 0.5f && levelDb > -12.0f) sibilantUpdate();
}

void DeEsser::sibilantUpdate() noexcept {
  const float seconds = static_cast<float>(kCheckInterval / sampleRate);
  // Bin b covers b - 94 to b - 93 dB: a level of -8.3 dB gives floor(85.7), bin 85. Levels outside
  // the range go to the end bins.
  const int bin = std::clamp(static_cast<int>(std::floor(detectorLevel + 94.0f)), 0, kHistogramBins - 1);
  levelHistogram[bin] += seconds;
  histogramTotal += seconds;

  double power = 0.0;
  double weighted = 0.0;
  for (int j = 0; j < kSearchBands; ++j) {
    power += searchPower[j];
    weighted += searchPower[j] * kSearchLog2[j];
  }
  // The power-weighted mean is taken on log2 frequency, so equal power at 4200 and 5200 Hz points
  // to their geometric mean, about 4673 Hz. The limit avoids dividing by nearly nothing.
  if (power > 1e-12) {
    centroidSum += weighted / power;
    centroidCount += 1.0;
    // Shrinking sum and count together leaves their mean unchanged but lets newer centroids weigh
    // more.
    if (centroidCount > kMaxCentroidCount) {
      centroidSum *= 0.75;
      centroidCount *= 0.75;
    }
  }

  // Every 50 checks once there is enough to go on (the count waits until there is).
  if (++sibilantCounter < kUpdateChecks || histogramTotal <= kHistogramSeconds) return;
  sibilantCounter = 0;
  // Finds the level below which 60 % of the sibilant time lies. With 0.5 s in total, 0.3 s is
  // wanted; if bin 85 holds 0.2 s and bin 86 holds 0.3 s, the result is -8 + 0.1 / 0.3, about
  // -7.67 dB.
  const float wanted = 0.6f * histogramTotal;
  float level = 6.0f;
  float below = 0.0f;
  for (int b = 0; b < kHistogramBins; ++b) {
    const float w = levelHistogram[b];
    if (below + w >= wanted) {
      level = static_cast<float>(b - 94) + (w > 0.0f ? (wanted - below) / w : 0.5f);
      break;
    }
    below += w;
  }
  sibilanceLevel = level;
  if (centroidCount > kMinCentroids) {
    autoFreq = std::clamp(static_cast<float>(std::exp2(centroidSum / centroidCount)), 4000.0f, 11000.0f);
  }
  // Fades older sibilants after each estimate. The total has to shrink by the same factor, or the
  // wanted share would no longer fit the bins.
  for (float& h : levelHistogram) h *= 0.97f;
  histogramTotal *= 0.97f;
  design();
}

float DeEsser::reductionTarget(float levelDb, float amount) const noexcept {
  const float t = levelDb - threshold;
  if (t <= -2.0f) return 0.0f;
  // A quadratic knee 2 dB to either side of the threshold, meeting the straight line at t = 2,
  // where 16 × 0.125 = 2. Right at the threshold it gives 0.5 dB, so slope 0.8 and full amount
  // reduce by 0.4 dB, unless the range is smaller.
  const float knee = t < 2.0f ? (t + 2.0f) * (t + 2.0f) * 0.125f : t;
  return std::min(knee * slope * amount, range);
}

void DeEsser::process(AudioBlock& block, int frames) noexcept {
  float* channel[2] = {block.channels[0], block.channels[1]};
  if (fade.fullyOff()) {
    for (int i = 0; i < frames; ++i) {
      const float mid = (channel[0][i] + channel[1][i]) * 0.5f;
      float levelDb = 0.0f;
      float amount = 0.0f;
      detector.step(mid, levelDb, amount);
      autoFrequency(mid, levelDb, amount);
    }
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  const float listenTarget = listenOn ? 1.0f : 0.0f;
  for (int i = 0; i < frames; ++i) {
    const float mid = (channel[0][i] + channel[1][i]) * 0.5f;
    float levelDb = 0.0f;
    float amount = 0.0f;
    detector.step(mid, levelDb, amount);
    autoFrequency(mid, levelDb, amount);

    const float target = reductionTarget(levelDb, amount);
    // The reduction in dB lives in the detector's gainState, so the detector's coefficients smooth
    // it and reset clears it there. A growing reduction uses the attack, a shrinking one the
    // release.
    float& reduction = detector.gainState;
    reduction += (target - reduction) * (reduction < target ? detector.gainAttackCoef : detector.gainReleaseCoef);
    const float g = reduction > 1e-4f ? fastPow2(-reduction * kDbToLog2) : 1.0f;

    if (listenMix != listenTarget) {
      listenMix = listenMix < listenTarget ? std::min(listenMix + listenStep, 1.0f) : std::max(listenMix - listenStep, 0.0f);
    }
    const float f = ramp.at(i);
    for (int c = 0; c < 2; ++c) {
      const float x = channel[c][i];
      float w;
      if (wideBand) {
        w = x * g;
      } else {
        double* z = splitState[c];
        const double y = splitLowPass.b0 * x + z[0];
        z[0] = splitLowPass.b1 * x - splitLowPass.a1 * y + z[1];
        z[1] = splitLowPass.b2 * x - splitLowPass.a2 * y;
        const float low = static_cast<float>(y);
        // The high part is the input minus the low-pass, so with g at 1 the two parts add up to
        // the input again.
        w = low + g * (x - low);
      }
      if (listenMix >= 1.0f) {
        w = x - w;
      } else if (listenMix > 0.0f) {
        // Runs from the processed signal at 0 to the removed part x - w at 1; halfway it is x / 2.
        w = w + listenMix * (x - 2.0f * w);
      }
      channel[c][i] = x + (w - x) * f;
    }
  }
}

void DeEsser::reset() noexcept {
  clearSection(detector.bandFilter);
  clearSection(detector.highFilter);
  clearSection(detector.lowFilter);
  clearSection(detector.splitFilter);
  detector.delayLeft.clear();
  detector.delayRight.clear();
  detector.followers.fill(0.0f);
  detector.gainState = 0.0f;
  for (int j = 0; j < kSearchBands; ++j) {
    searchBank[j].clear();
    searchPower[j] = 0.0f;
  }
  for (double* z : splitState) z[0] = z[1] = 0.0;
  sampleCounter = 0;
}

}  // namespace zd::suite
