/*
 * Turns the filtered mid of the input into one gain for both channels, then adds colour and the
 * dry/wet mix. prepare must come first, since the coefficients and update times derive from
 * sampleRate. process and feedKey share keySample and updateHistogram, so the level histogram
 * keeps filling while the fade is fully off. autoMakeup predicts a make-up from that histogram,
 * learnMakeupScale corrects its scale from powers summed in process, and autoMakeupHeard follows
 * the result. reset clears the signal path but leaves the histogram and the learnt scale.
 */
#include "suite/comp/Comp.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/filters/Biquad.hpp"
#include "suite/common/ButterworthSections.hpp"

namespace zd::suite {

namespace {

constexpr double kKeyAlpha = 0.7071135624381276;  // 1 / (2 Q) of the key and colour sections
// log2(10) / 20, so that 2^(dB * this) is an amplitude gain: -6 dB gives 2^-0.997, about 0.501.
// The power constant below is twice this, log2(10) / 10.
constexpr float kGainLog2PerDb = 0.166096404f;
constexpr float kPowerLog2PerDb = 0.332192808f;

void clearState(BiquadSection& s) noexcept { s.z1 = s.z2 = 0.0; }

// Moves now toward target by coeff of the distance, landing on it within snap.
void glide(float& now, float target, float coeff, float snap) noexcept {
  now += (target - now) * coeff;
  if (std::fabs(target - now) < snap) now = target;
}

// The fraction a one-pole moves per step, given the step length divided by the time constant: 100
// / rate per sample is 10 ms, 125 / rate is 8 ms.
float oneMinusExpCoeff(double perSecond) noexcept { return static_cast<float>(1.0 - std::exp(-perSecond)); }

}  // namespace

void Comp::prepare(double rate) noexcept {
  sampleRate = rate;
  fade.step = fadeStep(kFadeStep15ms, rate);
  keyPowerCoeff = oneMinusExpCoeff(100.0 / rate);
  // Used once per 16-sample update, not per sample: 16 / 266.67 s makes the glides' time constant
  // 60 ms.
  smoothCoeff = oneMinusExpCoeff(266.67 / rate);
  dcCoeff = oneMinusExpCoeff(125.0 / rate);
  kWeightIn.prepare(rate);
  kWeightOut.prepare(rate);
  const BiquadCoeffs colour = butterworthLowPass(sectionOmega(std::min(0.2 * rate, 4000.0), rate), kKeyAlpha);
  colourLowPass[0].coeffs = colour;
  colourLowPass[1].coeffs = colour;
  mixNow = mixTarget = 1.0f;
  makeupNow = makeupTarget = 0.0f;
  colourNow = colourTarget = 0.0f;
  // No real setting matches these values, so the setParameters call below redesigns both filters.
  keyLowCutHz = keyPresenceDb = -1.0f;  // the key filters are designed for this rate
  // The learner outlives prepare: the defaults applied here must not restart it, so that the
  // rack's own settings, applied again after prepare, find it where it was.
  const float signature = settingsSignature;
  // setParameters sees the defaults as new settings, clears the means and the count, and moves the
  // anchor and perhaps the heard make-up. These copies undo that, and the restored signature keeps
  // the next call with the old settings from clearing them again.
  const double meanIn = meanInPower, meanOut = meanOutPower;
  const int64_t count = learnCount;
  const float anchor = scaleAnchor;
  const float heard = autoMakeupHeard;
  setParameters(ParamBlock::defaults(), false);
  settingsSignature = signature;
  meanInPower = meanIn;
  meanOutPower = meanOut;
  learnCount = count;
  scaleAnchor = anchor;
  autoMakeupHeard = heard;
  reset();
}

void Comp::setParameters(const ParamBlock& b, bool enabled) noexcept {
  // Taken before the target changes, because a switch-on from fully off is handled at the end,
  // once the new targets are known.
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;

  model = static_cast<int32_t>(std::lroundf(b[idx::compModel]));
  detectorMode = static_cast<int32_t>(std::lroundf(b[idx::compDet]));
  const int row = compModelIndex(model);
  const CompModel& m = kCompModels[row];
  // Modes 1 and 2 override the model's detector; another value leaves the choice to the model's
  // row. Forced RMS also takes a 10 ms window instead of the row's own.
  rmsDetector = detectorMode == 1 ? false : (detectorMode == 2 ? true : m.detector == 1);
  const double fs = sampleRate;
  const double rmsTime = detectorMode == 2 ? 10.0 : m.rmsTimeMs;
  rmsCoeff = rmsTime <= 0.0 ? 1.0f : oneMinusExpCoeff(1.0 / (0.001 * fs * rmsTime));

  const float ratio = b[idx::compRatio];
  curve = CompCurve::build(row, ratio, b[idx::compKnee]);
  const bool fetAll = CompCurve::fetAllButtons(row, ratio);

  // The model's minimum keeps the divisor below above zero when the control gives 0 ms; the
  // release is held to 1 ms for the same reason.
  const float attack = std::max(b[idx::compAtt], m.minAttackMs);
  const float releaseMs = b[idx::compRel];
  const float fsf = static_cast<float>(fs);
  // attackCoeff and releaseCoeff are the part of the old distance that is kept, so nearer 1 is
  // slower. The slow pair below are the part moved, so nearer 0 is slower. process uses each form
  // accordingly.
  attackCoeff = std::exp(-1.0f / (0.001f * fsf * attack));
  releaseCoeff = std::exp(-1.0f / (0.001f * fsf * std::max(1.0f, releaseMs)));
  slowAttackCoeff = oneMinusExpCoeff(1.0 / (0.001 * fs * m.slowAttackMs));
  slowReleaseCoeff =
      oneMinusExpCoeff(1.0 / (0.001 * fs * std::max(m.releaseMultiplier * releaseMs, m.slowReleaseMinMs)));
  // The share of the slow follower that holds the reduction up. With the FET 76 row and the
  // control at 50, it is 0.3 + 0.5 * 0.5 = 0.55.
  autoRelease = std::clamp(m.autoReleaseBase + m.autoReleaseDepth * 0.01f * b[idx::compAutorel], 0.0f, 0.9f);

  threshold = b[idx::compThr];
  range = b[idx::compRange];
  release = releaseMs;
  makeup = b[idx::compMakeup];
  autoMakeupOn = b.on(idx::compAutomk);
  mixTarget = b[idx::compMix] * 0.01f;
  colourTarget = b[idx::compColor] * 0.01f * (fetAll ? 1.6f : 1.0f);
  colourEven = m.colourEven;
  colourOdd = m.colourOdd;

  const float lowCut = b[idx::compSchp];
  const float presence = b[idx::compScemph];
  // The design is skipped while neither value changes. The filter states are not touched here, so
  // a new design carries on from the running signal.
  if (lowCut != keyLowCutHz || presence != keyPresenceDb) {
    keyLowCutHz = lowCut;
    keyPresenceDb = presence;
    keyHighPass.coeffs = butterworthHighPass(sectionOmega(lowCut, fs), kKeyAlpha);
    keyPresence.coeffs = designBiquad(BiquadType::bell, fs, std::min(0.3 * fs, 4000.0), 0.8, presence);
  }
  presenceOn = keyPresenceDb > 0.05f;

  // The settings the learnt make-up scale belongs to; mix and make-up are not among them.
  const float signature = 11.0f * static_cast<float>(model) + 5.0f * static_cast<float>(detectorMode) +
                          3.1f * ratio + 0.37f * b[idx::compKnee] + 0.013f * attack + 0.0007f * releaseMs +
                          0.07f * presence + 1.7f * threshold + 0.19f * range + 0.0031f * b[idx::compAutorel] +
                          0.0009f * lowCut;
  const bool newSettings = signature != settingsSignature;
  if (newSettings) {
    settingsSignature = signature;
    meanInPower = meanOutPower = 0.0;
    learnCount = 0;
    // What was learnt so far becomes the starting point for the new settings: learnMakeupScale
    // blends away from this anchor as its fresh averages mature. learnedScale itself stays in use
    // meanwhile.
    scaleAnchor = learnedScale;
  }

  // Must follow the curve, threshold, range, release and detector assignments above, all of which
  // the prediction reads.
  autoMakeup();
  // A change of the settings moves the make-up with the compression it changes, at once, once
  // the histogram holds the voice.
  if (newSettings && histogramTotal >= 1.0f) autoMakeupHeard = autoMakeupDb;
  makeupTarget = makeup + (autoMakeupOn ? autoMakeupHeard : 0.0f);

  // Coming from off, nothing has been gliding, so the values jump to their targets rather than
  // sweeping in from old ones, and the detector starts without stale reduction.
  if (enabled && wasOff) {
    mixNow = mixTarget;
    colourNow = colourTarget;
    makeupNow = makeupTarget;
    reset();
  }
}

// Advances the key filters and the 10 ms power, so it must run exactly once per input sample. Both
// process and feedKey go through it, which keeps the key continuous across on and off.
float Comp::keySample(float left, float right) noexcept {
  const float mid = (left + right) * 0.5f;
  float key = static_cast<float>(keyHighPass.process(mid));
  if (presenceOn) key = static_cast<float>(keyPresence.process(key));
  keyPower += (key * key - keyPower) * keyPowerCoeff;
  return key;
}

// The learner is left out here because no gain is applied, so there is no output power to compare
// with the input.
void Comp::feedKey(const float* left, const float* right, int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    if (levelShift.arrives()) shiftKeyLevel(levelShift.value);
    keySample(left[i], right[i]);
    if (++updateCounter >= kUpdateInterval) {
      updateCounter = 0;
      updateHistogram();
    }
  }
}

void Comp::process(AudioBlock& block, int frames) noexcept {
  float* left = block.channels[0];
  float* right = block.channels[1];
  if (fade.fullyOff()) {
    feedKey(left, right, frames);
    return;
  }
  const OnOffFade::Ramp ramp = fade.advance(frames);
  const float vmBoost = curve.variMu ? 0.1f : 0.0f;
  for (int i = 0; i < frames; ++i) {
    const float inL = left[i];
    const float inR = right[i];
    const float mid = (inL + inR) * 0.5f;
    if (levelShift.arrives()) shiftKeyLevel(levelShift.value);
    const float key = keySample(inL, inR);

    float level;
    if (rmsDetector) {
      rmsPower += (key * key - rmsPower) * rmsCoeff;
      // The added 3.0103 dB makes a full-scale sine read 0 dB: its mean power of 0.5 gives -3.0103
      // first. The tiny term keeps silence out of log2(0).
      level = 3.0103f * fastLog2(rmsPower + 1e-30f) + 3.0103f;
    } else {
      level = 6.0206f * fastLog2(std::fabs(key) + 1e-15f);
    }
    const float y = curve.reduction(level - threshold + curve.fetBoost, range);

    // Rises to a larger reduction at once and decays exponentially toward a smaller one. The next
    // line then applies the attack, so a short peak is held long enough for the attack to act on
    // it.
    peakHold = std::max(y, y + (peakHold - y) * releaseCoeff);
    smoothed = peakHold + (smoothed - peakHold) * attackCoeff;
    if (smoothed > slowFollower) {
      slowFollower += (smoothed - slowFollower) * slowAttackCoeff;
    } else {
      // The divisor makes recovery depend on depth: it is 0.6 near 0 dB, 1.0 at 5 dB and 1.4 at 10
      // dB, so a deep, lasting reduction lets go more slowly.
      slowFollower += (smoothed - slowFollower) * slowReleaseCoeff / (0.08f * slowFollower + 0.6f);
    }
    // The fast path wins while it is the deeper; after it releases, the scaled slow follower sets
    // the floor that the reduction sinks along.
    gainReduction = std::max(smoothed, autoRelease * slowFollower);

    if (++updateCounter >= kUpdateInterval) {
      updateCounter = 0;
      // Must precede the make-up glide: the power sums come from samples that all had the present
      // makeupNow, which the learner divides out. It also precedes updateHistogram, which moves
      // the heard make-up toward the corrected prediction.
      learnMakeupScale();
      updateHistogram();
      glide(mixNow, mixTarget, smoothCoeff, 1e-4f);
      glide(colourNow, colourTarget, smoothCoeff, 1e-4f);
      makeupTarget = makeup + (autoMakeupOn ? autoMakeupHeard : 0.0f);
      glide(makeupNow, makeupTarget, smoothCoeff, 0.001f);
    }

    const float net = makeupNow - gainReduction;
    // glide lands exactly on its target, so no make-up and no reduction give a net of exactly 0
    // and a gain of exactly 1.
    const float g = net == 0.0f ? 1.0f : fastPow2(net * kGainLog2PerDb);
    float wet[2] = {inL * g, inR * g};

    const float weightedIn = kWeightIn.process(mid);
    // Taken after the gain but before colour and mix, so the learner measures the loudness change
    // of the gain alone.
    const float weightedOut = kWeightOut.process((wet[0] + wet[1]) * 0.5f);
    inPowerSum += weightedIn * weightedIn;
    outPowerSum += weightedOut * weightedOut;

    if (colourNow > 5e-4f) {
      // Vari-Mu colours more the harder it works.
      const float w = 1.0f + vmBoost * gainReduction;
      for (int c = 0; c < 2; ++c) {
        const float u = static_cast<float>(colourLowPass[c].process(wet[c]));
        // A square and a cube of the low-passed signal. The square has a mean above zero, so a
        // running mean is subtracted before the result is added. With even 0.2, odd -0.1 and u =
        // 0.5, h is 0.15 * 0.25 = 0.0375.
        const float h = (colourEven + colourOdd * u) * u * u;
        colourDc[c] += (h - colourDc[c]) * dcCoeff;
        wet[c] += colourNow * w * (h - colourDc[c]);
      }
    }

    const float share = mixNow * ramp.at(i);
    left[i] = inL + (wet[0] - inL) * share;
    right[i] = inR + (wet[1] - inR) * share;
  }
}

void Comp::updateHistogram() noexcept {
  keyLevel = 3.0103f * fastLog2(keyPower + 1e-30f) + 3.0103f;
  const float tick = static_cast<float>(kUpdateInterval / sampleRate);
  // The peak rises at once and falls by 1 dB per second, as tick is the update's length in
  // seconds.
  histogramPeak = keyLevel > histogramPeak ? keyLevel : histogramPeak - tick;
  // Written as a negated condition so that a NaN level also leaves here, before it can reach the
  // bin index.
  if (!(keyLevel > -65.0f && keyLevel > histogramPeak - 40.0f)) return;
  const float move = kMakeupMoveDbPerSecond * tick;
  autoMakeupHeard += std::clamp(autoMakeupDb - autoMakeupHeard, -move, move);
  // Bins hold the level without the shift, and autoMakeup adds the shift back, so a new shift
  // moves the whole histogram without rewriting it. With no shift, -19.5 dB falls in bin 74, whose
  // centre is 74 - 93.5 = -19.5.
  const int bin = std::clamp(static_cast<int>(std::floor(keyLevel + 94.0f - keyLevelShift)), 0, kHistogramBins - 1);
  histogram[bin] += tick;
  histogramTotal += tick;
  histogramClock += tick;
  if (histogramClock >= 1.0f) {
    // The clock counts gated-in time, so pauses do not age the histogram. Subtracting 1 keeps the
    // remainder, and the total is scaled with the bins to stay their sum.
    histogramClock -= 1.0f;
    for (float& w : histogram) w *= 0.985f;
    histogramTotal *= 0.985f;
    autoMakeup();
  }
}

void Comp::shiftKeyLevel(float change) noexcept {
  if (change == keyLevelShift) return;
  keyLevelShift = change;
  autoMakeup();
  // The mic's change reaches the compression at once; so does the make-up for it.
  if (histogramTotal >= 1.0f) autoMakeupHeard = autoMakeupDb;
}

void Comp::autoMakeup() noexcept {
  if (histogramTotal < 1.0f) {
    // A zero prediction also stops learnMakeupScale, which needs at least 0.5 dB.
    autoMakeupDb = 0.0f;
    predictedReduction = 0.0f;
    return;
  }
  const CompModel& m = kCompModels[compModelIndex(model)];
  const float crest = detectorMode == 1 ? 3.5f : (detectorMode == 2 ? 0.0f : m.crestDb);
  // Runs from 0 at a release of 60 ms to 1 at 1000 ms, since log2(1000 / 60) is 4.059. Longer
  // releases thus raise the level the curve is asked about.
  const float f = std::clamp(std::log2(std::max(release, 1.0f) / 60.0f) * 0.246372178f, 0.0f, 1.0f);
  float offset = crest + 1.0f + 0.9f * f;
  if (!rmsDetector) offset += 1.3f * f + 0.3f;

  double sum = 0.0;
  double total = 0.0;
  for (int i = 0; i < kHistogramBins; ++i) {
    const double w = histogram[i];
    if (!(w > 0.0)) continue;
    const float h = static_cast<float>(i) - 93.5f + keyLevelShift;
    const float y = curve.reduction(offset + h - threshold + curve.fetBoost, range);
    const double power = w * std::pow(10.0, h / 10.0);
    // Weights each bin by time and power, so loud passages dominate. The prediction is the drop in
    // mean power, not the mean of the reductions: one bin reduced by 6 dB gives 6 dB, or 6.84 dB
    // of make-up at scale 1.14.
    sum += power * std::pow(10.0, -y / 10.0);
    total += power;
  }
  predictedReduction = sum > 0.0 ? std::clamp(static_cast<float>(10.0 * std::log10(total / sum)), 0.0f, 24.0f) : 0.0f;
  const float scale = learnedScale > 0.0f ? learnedScale : scaleBeforeLearning();
  autoMakeupDb = std::clamp(scale * predictedReduction, 0.0f, 24.0f);
}

void Comp::learnMakeupScale() noexcept {
  const float inSum = inPowerSum;
  const float outSum = outPowerSum;
  // Cleared before the gate, so that the power of a rejected update does not leak into the next
  // accepted one.
  inPowerSum = outPowerSum = 0.0f;
  if (!(keyLevel > -65.0f && keyLevel > histogramPeak - 22.0f)) return;

  // Updates of 16 samples: the learner speaks after 1 s of qualifying audio and is mature
  // after 4 s, so a take's make-up is right within its first seconds.
  const int64_t start = static_cast<int64_t>(kLearnStartSeconds * sampleRate / kUpdateInterval);
  const int64_t mature = static_cast<int64_t>(kLearnMatureSeconds * sampleRate / kUpdateInterval);
  ++learnCount;
  // A plain mean until the count reaches maturity, then an exponential one of that fixed length.
  // At 48 kHz learning starts at 3000 updates and matures at 12000.
  const double n = static_cast<double>(std::min(learnCount, mature));
  meanInPower += (inSum - meanInPower) / n;
  meanOutPower += (outSum * fastPow2(-makeupNow * kPowerLog2PerDb) - meanOutPower) / n;

  // The prediction is the divisor below, so a very small one would make the ratio meaningless.
  if (learnCount < start || predictedReduction < 0.5f || !(meanOutPower > 0.0)) return;
  const double measured = 10.0 * std::log10(meanInPower / meanOutPower);
  const float ratio = std::clamp(static_cast<float>(measured / predictedReduction), 0.8f, 2.0f);
  const float maturity =
      std::min(1.0f, static_cast<float>(learnCount - start) / static_cast<float>(mature - start));
  const float anchor = scaleAnchor > 0.0f ? scaleAnchor : scaleBeforeLearning();
  // At 7500 updates and 48 kHz the maturity is 0.5, so an anchor of 1.14 and a ratio of 1.1 give
  // 1.12.
  const float target = anchor + (ratio - anchor) * maturity;
  const float current = learnedScale > 0.0f ? learnedScale : anchor;
  learnedScale = current + static_cast<float>(kUpdateInterval / (kLearnFollowSeconds * sampleRate)) * (target - current);
  autoMakeupDb = std::clamp(learnedScale * predictedReduction, 0.0f, 24.0f);
}

// Settings, glides, histogram and learner state are kept, so the make-up is still ready after a
// switch-on.
void Comp::reset() noexcept {
  clearState(keyHighPass);
  clearState(keyPresence);
  kWeightIn.reset();
  kWeightOut.reset();
  for (int c = 0; c < 2; ++c) {
    clearState(colourLowPass[c]);
    colourDc[c] = 0.0f;
  }
  inPowerSum = outPowerSum = 0.0f;
  updateCounter = 0;
  rmsPower = keyPower = 0.0f;
  peakHold = smoothed = slowFollower = gainReduction = 0.0f;
}

}  // namespace zd::suite
