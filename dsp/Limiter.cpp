/*
 * Holds stereo audio under a ceiling by lowering the gain before a peak leaves the delay lines.
 * For each sample, process finds a peak, turns it into a gain, holds the lowest recent gain,
 * averages it into a ramp, adds a release in decibels and multiplies the delayed audio by the
 * result and the make-up. Input peaks also feed a slow level estimate, from which thresholdTarget
 * sets the threshold in auto mode. prepare must run first, and it installs default parameters, so
 * a caller's own settings go in after it.
 */
#include "dsp/Limiter.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd {
namespace {

constexpr int kResumInterval = 8192;  // samples between exact re-sums of the average
constexpr float kSnap = 1e-4f;        // dB within which a glide lands on its target

inline float glide(float current, float target, float coef) noexcept {
  const float next = current + (target - current) * coef;
  // Exact landing matters: process reworks its threshold gains for as long as the threshold keeps
  // changing.
  return std::fabs(target - next) < kSnap ? target : next;
}

inline float dbToLinear(float db) noexcept { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

void LookaheadRing::allocate(int minimumSize) {
  // The size stays a power of two so that mask can wrap the index.
  int size = 16;
  while (size < minimumSize) size *= 2;
  data.assign(static_cast<std::size_t>(size), 0.0f);
  mask = size - 1;
  index = 0;
}

void LookaheadRing::clear() noexcept {
  std::fill(data.begin(), data.end(), 0.0f);
  index = 0;
}

void Limiter::prepare(int requestedLookahead, double rate) {
  sampleRate = rate;
  lookahead = std::max(8, requestedLookahead);
  // Under 16 samples the hold and average keep fixed short lengths; the peak
  // then meets full reduction only from 13 samples of lookahead on, and the
  // final clamp holds shorter ones at the ceiling.
  averageLength = requestedLookahead < 16 ? 2 : lookahead - 13;
  // A look-ahead of 64 gives an average of 51 and a hold of 55 samples. A peak is seen 12 samples
  // late, so its gain fills the average from sample 62 to 66, around the moment the peak leaves
  // the delay at 64.
  holdLength = requestedLookahead < 16 ? 6 : lookahead - 9;
  delayLeft.allocate(lookahead + 8);
  delayRight.allocate(lookahead + 8);
  holdValues.assign(static_cast<std::size_t>(holdLength + 1), 1.0f);
  holdStamps.assign(static_cast<std::size_t>(holdLength + 1), 0);
  averageRing.assign(static_cast<std::size_t>(averageLength), 1.0f);
  truePeakTable();
  truePeakState.clear();
  fade.step = static_cast<float>(50.0 / rate);
  autoBlockLength = std::max(64, static_cast<int>(std::trunc(0.4 * rate)));
  smoothCoef = static_cast<float>(1.0 - std::exp(-20.0 / rate));
  // Needs sampleRate for its coefficients and must come before reset, which reads the ceiling and
  // threshold it sets.
  setParameters(LimiterParameters{}, false);
  reset();
}

void Limiter::setParameters(const LimiterParameters& p, bool enabled) noexcept {
  // Read before the fade target changes. Only switching on from fully off clears the delays;
  // parameter changes while running keep the audio in them.
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  autoMode = p.autoThreshold > 0.5f;
  autoAmount = p.autoAmount;
  threshold = p.threshold;
  ceiling = p.ceiling;
  ceilingGain = dbToLinear(p.ceiling);
  autoRelease = p.autoRelease > 0.5f;
  releaseCoef = std::exp(static_cast<float>(-1.0 / (std::max(1.0f, p.releaseMs) * 0.001 * sampleRate)));
  // Time constants for auto release: 30 ms here, then 0.25 s for the slow envelope to rise and 0.8
  // s to fall.
  fastReleaseCoef = std::exp(static_cast<float>(-33.333336 / sampleRate));
  slowRiseCoef = static_cast<float>(1.0 - std::exp(-4.0 / sampleRate));
  slowFallCoef = static_cast<float>(1.0 - std::exp(-1.25 / sampleRate));
  makeup = p.makeupPercent * 0.01f;
  knee = p.knee;
  truePeak = p.truePeak > 0.5f;
  // Forces process to rework the threshold gains, since tpThreshold also depends on the knee,
  // which can change while the threshold does not.
  lastThreshold = 1000.0f;
  if (enabled && wasOff) reset();
}

float Limiter::thresholdTarget() const noexcept {
  if (!autoMode) return threshold;
  // Until a level is known the target is 0 dB. A level of -8 with an amount of 6 gives -14.
  return autoValid ? std::clamp(autoLevel - autoAmount, -40.0f, 0.0f) : 0.0f;
}

void Limiter::reset() noexcept {
  delayLeft.clear();
  delayRight.clear();
  std::fill(averageRing.begin(), averageRing.end(), 1.0f);
  // Must equal the sum of the ring just filled with ones, or the average starts off wrong.
  averageSum = static_cast<double>(averageLength);
  averageIndex = 0;
  holdHead = 0;
  holdTail = 0;
  holdCount = 0;
  sampleNumber = 0;
  resumCount = 0;
  truePeakState.clear();
  std::fill(std::begin(peakLeft), std::end(peakLeft), 0.0f);
  std::fill(std::begin(peakRight), std::end(peakRight), 0.0f);
  peakIndex = 0;
  envelope = 0.0f;
  slowEnvelope = 0.0f;
  warmup = lookahead + 1;
  const float target = thresholdTarget();
  // Starts on the target, so no glide is heard after a reset. The learned auto level is left as it
  // was.
  smoothedThreshold = target;
  smoothedMakeup = std::max(ceiling - std::min(ceiling, target), 0.0f) * makeup;
  autoCounter = 0;
  blockPeak = 0.0f;
}

void Limiter::estimateAutoLevel() noexcept {
  const float level = 20.0f * std::log10(std::max(1e-15f, blockPeak));
  autoCounter = 0;
  blockPeak = 0.0f;
  // Near silence and blocks 30 dB under the known level are skipped, so pauses do not pull the
  // threshold down.
  if (level < -60.0f || (autoValid && level < autoLevel - 30.0f)) return;
  autoRing[autoIndex] = level;
  autoIndex = (autoIndex + 1) % 48;
  if (autoCount < 48) ++autoCount;
  if (autoCount < 3) return;

  float sorted[48];
  std::copy(autoRing, autoRing + autoCount, sorted);
  std::sort(sorted, sorted + autoCount);
  const int n = autoCount;
  // With 48 levels this picks index 43; with 3 it picks index 2, the loudest.
  const float percentile = sorted[std::min(n - 1, static_cast<int>(0.9f * static_cast<float>(n)))];
  if (autoValid) {
    const float delta = percentile - autoLevel;
    // One block moves the level up by at most 3 dB or down by 1.2, but a jump of more than 9 is
    // halved: 12 moves it by 6.
    autoLevel += delta > 9.0f ? delta / 2.0f : std::clamp(delta, -1.2f, 3.0f);
  } else {
    autoLevel = percentile;
    autoValid = true;
  }
}

// Static gain for a peak e against the threshold in use (lastThreshold): none
// under the knee, a quadratic curve across it, e down to the threshold above.
float Limiter::gainFor(float e) const noexcept {
  const float k = knee;
  if (k > 0.01f) {
    const float over = 20.0f * std::log10(std::max(1e-15f, e)) - lastThreshold;
    if (over >= k / 2.0f) return thresholdGain / e;
    if (over > -k / 2.0f) {
      // With a knee of 6, a peak right at the threshold loses 9 / 12 = 0.75 dB, and one 3 dB over
      // loses 3, where the branch above takes over.
      const float q = over + k / 2.0f;
      return std::pow(10.0f, -(q * q) / (2.0f * k) / 20.0f);
    }
    return 1.0f;
  }
  return e > thresholdGain ? thresholdGain / e : 1.0f;
}

// Minimum over the last A gains through a monotonic queue of A + 1 places:
// every queued gain is smaller than those queued after it.
float Limiter::holdMinimum(float v) noexcept {
  const int places = holdLength + 1;
  while (holdCount > 0) {
    const int last = holdTail == 0 ? places - 1 : holdTail - 1;
    // Queued gains not below v leave the window before it does and can never be the minimum again.
    // With 0.5 and 0.8 queued, 0.7 removes 0.8 and 0.5 is still returned.
    if (v > holdValues[static_cast<std::size_t>(last)]) break;
    holdTail = last;
    --holdCount;
  }
  holdValues[static_cast<std::size_t>(holdTail)] = v;
  holdStamps[static_cast<std::size_t>(holdTail)] = sampleNumber;
  holdTail = holdTail + 1 == places ? 0 : holdTail + 1;
  ++holdCount;
  // At most one entry expires per call, as stamps differ and the window moves by one. The new gain
  // goes in before the oldest leaves, hence the extra place.
  if (holdStamps[static_cast<std::size_t>(holdHead)] <= sampleNumber - holdLength) {
    holdHead = holdHead + 1 == places ? 0 : holdHead + 1;
    --holdCount;
  }
  ++sampleNumber;
  return holdValues[static_cast<std::size_t>(holdHead)];
}

float Limiter::process(float* const* block, int frames) noexcept {
  float largest = 0.0f;
  if (frames <= 0) return largest;
  float* left = block[0];
  float* right = block[1];
  for (int i = 0; i < frames; ++i) {
    const float l = left[i];
    const float r = right[i];

    blockPeak = std::max(blockPeak, std::max(std::fabs(l), std::fabs(r)));
    if (++autoCounter >= autoBlockLength) estimateAutoLevel();

    // Both peak paths look 12 samples back, where the true-peak estimate lags.
    float e;
    if (truePeak) {
      e = estimateTruePeak(truePeakState, l, r, tpThreshold);
    } else {
      peakLeft[peakIndex] = l;
      peakRight[peakIndex] = r;
      peakIndex = (peakIndex + 1) & 31;
      // peakIndex has already moved on, so 13 back from it is 12 before the newest sample.
      const int d = (peakIndex - 13) & 31;
      e = std::max(std::fabs(peakLeft[d]), std::fabs(peakRight[d]));
    }

    smoothedThreshold = glide(smoothedThreshold, thresholdTarget(), smoothCoef);
    const float t = std::min(ceiling, smoothedThreshold);
    smoothedMakeup = glide(smoothedMakeup, std::max(ceiling - t, 0.0f) * makeup, smoothCoef);
    if (t != lastThreshold) {
      lastThreshold = t;
      thresholdGain = dbToLinear(t);
      tpThreshold = dbToLinear(t - knee / 2.0f) * 0.98f;
    }

    const float held = holdMinimum(gainFor(e));

    averageSum += static_cast<double>(held) - static_cast<double>(averageRing[static_cast<std::size_t>(averageIndex)]);
    averageRing[static_cast<std::size_t>(averageIndex)] = held;
    if (++averageIndex == averageLength) averageIndex = 0;
    if (++resumCount == kResumInterval) {
      // The running sum drifts by rounding; an exact sum now and then bounds it.
      resumCount = 0;
      double exact = 0.0;
      for (float g : averageRing) exact += static_cast<double>(g);
      averageSum = exact;
    }
    // Rounding in the running sum could lift the average just over 1.
    float gain = std::min(1.0f, static_cast<float>(averageSum / static_cast<double>(averageLength)));

    const float reduction = -kLog2ToDb * fastLog2(gain + 1e-15f);
    float g;
    if (autoRelease) {
      const float h = std::max(reduction, (envelope - reduction) * fastReleaseCoef + reduction);
      envelope = h;
      slowEnvelope += (h - slowEnvelope) * (h > slowEnvelope ? slowRiseCoef : slowFallCoef);
      // Short peaks recover at the fast rate, while long reduction builds up the slow envelope,
      // which then holds three quarters of its value.
      g = std::max(0.75f * slowEnvelope, h);
    } else {
      const float h = (envelope - reduction) * releaseCoef + reduction;
      g = std::max(h, reduction);
      envelope = g;
    }
    // The release can only lower the gain further, so the ramp made by the average is never
    // undone.
    if (g > 1e-5f) gain = std::min(gain, fastPow2(-g * kDbToLog2));
    const float makeupGain = smoothedMakeup > 1e-5f ? fastPow2(smoothedMakeup * kDbToLog2) : 1.0f;

    const float total = makeupGain * gain;
    // The clamp comes after make-up and catches what the gain did not bring down in time.
    left[i] = std::clamp(total * delayLeft.push(l, lookahead), -ceilingGain, ceilingGain);
    right[i] = std::clamp(total * delayRight.push(r, lookahead), -ceilingGain, ceilingGain);

    if (warmup > 0) --warmup;
    largest = std::max(largest, g);
  }
  maxReduction = std::max(maxReduction, largest);
  return largest;
}

}  // namespace zd
