#include "dsp/dynamics/Limiter.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd {
namespace {

constexpr int kResumInterval = 8192;  // samples between exact re-sums of the average
constexpr float kSnap = 1e-4f;        // dB within which a glide lands on its target
constexpr int kChunk = 64;            // frames whose level path is worked out ahead

inline float glide(float current, float target, float coef) noexcept {
  const float next = current + (target - current) * coef;
  return std::fabs(target - next) < kSnap ? target : next;
}

inline float dbToLinear(float db) noexcept { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// 10^(db/20) through the exponential, which is several times faster than pow
// and as exact once rounded to float; for the per-sample threshold glide.
inline float dbToLinearFast(float db) noexcept {
  return static_cast<float>(std::exp(static_cast<double>(db) * 0.11512925464970229));
}

}  // namespace

void Limiter::prepare(int requestedLookahead, double rate) {
  sampleRate = rate;
  lookahead = std::max(8, requestedLookahead);
  // Under 16 samples the hold and average keep fixed short lengths; the peak
  // then meets full reduction only from 13 samples of lookahead on, and the
  // final clamp holds shorter ones at the ceiling.
  averageLength = requestedLookahead < 16 ? 2 : lookahead - 13;
  holdLength = requestedLookahead < 16 ? 6 : lookahead - 9;
  delayLeft.prepare(lookahead + 8);
  delayRight.prepare(lookahead + 8);
  holdValues.assign(static_cast<std::size_t>(holdLength + 1), 1.0f);
  holdStamps.assign(static_cast<std::size_t>(holdLength + 1), 0);
  averageRing.assign(static_cast<std::size_t>(averageLength), 1.0f);
  truePeakTable();
  truePeakState.clear();
  fade.step = static_cast<float>(50.0 / rate);
  autoBlockLength = std::max(64, static_cast<int>(std::trunc(0.4 * rate)));
  smoothCoef = static_cast<float>(1.0 - std::exp(-20.0 / rate));
  setParameters(LimiterParameters{}, false);
  reset();
}

void Limiter::setParameters(const LimiterParameters& p, bool enabled) noexcept {
  const bool wasOff = fade.fullyOff();
  fade.target = enabled ? 1.0f : 0.0f;
  autoMode = p.autoThreshold > 0.5f;
  autoAmount = p.autoAmount;
  threshold = p.threshold;
  ceiling = p.ceiling;
  ceilingGain = dbToLinear(p.ceiling);
  autoRelease = p.autoRelease > 0.5f;
  releaseCoef = std::exp(static_cast<float>(-1.0 / (std::max(1.0f, p.releaseMs) * 0.001 * sampleRate)));
  fastReleaseCoef = std::exp(static_cast<float>(-33.333336 / sampleRate));
  slowRiseCoef = static_cast<float>(1.0 - std::exp(-4.0 / sampleRate));
  slowFallCoef = static_cast<float>(1.0 - std::exp(-1.25 / sampleRate));
  makeup = p.makeupPercent * 0.01f;
  knee = p.knee;
  truePeak = p.truePeak > 0.5f;
  lastThreshold = 1000.0f;
  if (enabled && wasOff) reset();
}

float Limiter::thresholdTarget() const noexcept {
  if (!autoMode) return threshold;
  return autoValid ? std::clamp(autoLevel - autoAmount, -40.0f, 0.0f) : 0.0f;
}

void Limiter::reset() noexcept {
  resetGain();
  resetDetection();
}

void Limiter::resetGain() noexcept {
  delayLeft.clear();
  delayRight.clear();
  std::fill(averageRing.begin(), averageRing.end(), 1.0f);
  averageSum = static_cast<double>(averageLength);
  averageIndex = 0;
  holdHead = 0;
  holdTail = 0;
  holdCount = 0;
  sampleNumber = 0;
  resumCount = 0;
  envelope = 0.0f;
  slowEnvelope = 0.0f;
  warmup = lookahead + 1;
}

void Limiter::resetDetection() noexcept {
  truePeakState.clear();
  std::fill(std::begin(peakLeft), std::end(peakLeft), 0.0f);
  std::fill(std::begin(peakRight), std::end(peakRight), 0.0f);
  peakIndex = 0;
  const float target = thresholdTarget();
  smoothedThreshold = target;
  smoothedMakeup = std::max(ceiling - std::min(ceiling, target), 0.0f) * makeup;
  autoCounter = 0;
  blockPeak = 0.0f;
}

void Limiter::estimateAutoLevel() noexcept {
  const float level = 20.0f * std::log10(std::max(1e-15f, blockPeak));
  autoCounter = 0;
  blockPeak = 0.0f;
  if (level < -60.0f || (autoValid && level < autoLevel - 30.0f)) return;
  autoRing[autoIndex] = level;
  autoIndex = (autoIndex + 1) % 48;
  if (autoCount < 48) ++autoCount;
  if (autoCount < 3) return;

  float sorted[48];
  std::copy(autoRing, autoRing + autoCount, sorted);
  std::sort(sorted, sorted + autoCount);
  const int n = autoCount;
  const float percentile = sorted[std::min(n - 1, static_cast<int>(0.9f * static_cast<float>(n)))];
  if (autoValid) {
    const float delta = percentile - autoLevel;
    autoLevel += delta > 9.0f ? delta / 2.0f : std::clamp(delta, -1.2f, 3.0f);
  } else {
    autoLevel = percentile;
    autoValid = true;
  }
}

// Static gain for a peak e against the threshold t in use (linear tGain): none
// under the knee, a quadratic curve across it, e down to the threshold above.
// Peaks clearly outside the knee (by 0.0087 dB, far more than the rounding of
// the level) are told apart by their linear value, without the logarithm.
float Limiter::gainFor(float e, float t, float tGain, const KneeEdges& edges) const noexcept {
  const float k = knee;
  if (k > 0.01f) {
    // Written so that the common cases compile to a select, not a branch that
    // noisy audio would mispredict; the division is cheaper than a miss.
    const bool under = e < tGain * edges.below;
    const bool over = e > tGain * edges.above;
    if (under || over) return over ? tGain / std::max(e, 1e-30f) : 1.0f;
    return kneeGain(e, t, tGain);
  }
  return e > tGain ? tGain / e : 1.0f;
}

// Peaks near or inside the knee, from the level in dB.
float Limiter::kneeGain(float e, float t, float tGain) const noexcept {
  const float k = knee;
  const float over = 20.0f * std::log10(std::max(1e-15f, e)) - t;
  if (over >= k / 2.0f) return tGain / e;
  if (over > -k / 2.0f) {
    const float q = over + k / 2.0f;
    return std::exp(-(q * q) / (2.0f * k) / 20.0f * 2.30258509f);  // 10^x as e^(x ln 10)
  }
  return 1.0f;
}

// Steps from the static gain to the output for n frames. The state lives in
// locals for the loop: the output stores could otherwise alias every float
// member and force reloads.
float Limiter::applyGain(float* left, float* right, const float* peak, const float* thresholdDb,
                         const float* thresholdLinear, const float* makeupDb, int n,
                         const KneeEdges& edges) noexcept {
  float largest = 0.0f;
  const int holdPlaces = holdLength + 1;
  const int hold = holdLength;
  float* holdGain = holdValues.data();
  std::int64_t* holdStamp = holdStamps.data();
  int head = holdHead, tail = holdTail, queued = holdCount;
  std::int64_t number = sampleNumber;
  float* ring = averageRing.data();
  const int ringLength = averageLength;
  const double length = static_cast<double>(averageLength);
  int ringIndex = averageIndex;
  int sinceResum = resumCount;
  double sum = averageSum;
  float env = envelope, slow = slowEnvelope;
  const bool twoStage = autoRelease;
  const float release = releaseCoef, fastRelease = fastReleaseCoef, rise = slowRiseCoef, fall = slowFallCoef;
  const float limit = ceilingGain;
  const int delay = lookahead;

  // Four passes over the chunk, each with a short body, so that the processor
  // overlaps many frames; every frame still sees the same operations.
  float averaged[kChunk];
  for (int i = 0; i < n; ++i) {
    const float v = gainFor(peak[i], thresholdDb[i], thresholdLinear[i], edges);

    // Minimum over the last A gains through a monotonic queue of A + 1
    // places: every queued gain is smaller than those queued after it.
    while (queued > 0) {
      const int last = tail == 0 ? holdPlaces - 1 : tail - 1;
      if (v > holdGain[last]) break;
      tail = last;
      --queued;
    }
    holdGain[tail] = v;
    holdStamp[tail] = number;
    tail = tail + 1 == holdPlaces ? 0 : tail + 1;
    ++queued;
    if (holdStamp[head] <= number - hold) {
      head = head + 1 == holdPlaces ? 0 : head + 1;
      --queued;
    }
    ++number;
    const float held = holdGain[head];

    sum += static_cast<double>(held) - static_cast<double>(ring[ringIndex]);
    ring[ringIndex] = held;
    if (++ringIndex == ringLength) ringIndex = 0;
    if (++sinceResum == kResumInterval) {
      // The running sum drifts by rounding; an exact sum now and then bounds it.
      sinceResum = 0;
      double exact = 0.0;
      for (int k = 0; k < ringLength; ++k) exact += static_cast<double>(ring[k]);
      sum = exact;
    }
    averaged[i] = std::min(1.0f, static_cast<float>(sum / length));
  }

  float reduction[kChunk];
  for (int i = 0; i < n; ++i) reduction[i] = -kLog2ToDb * fastLog2(averaged[i] + 1e-15f);

  float released[kChunk];
  if (twoStage) {
    for (int i = 0; i < n; ++i) {
      const float r = reduction[i];
      const float h = std::max(r, (env - r) * fastRelease + r);
      env = h;
      slow += (h - slow) * (h > slow ? rise : fall);
      released[i] = std::max(0.75f * slow, h);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      const float r = reduction[i];
      const float h = (env - r) * release + r;
      env = std::max(h, r);
      released[i] = env;
    }
  }

  const auto totalGain = [&](int i) {
    const float g = released[i];
    float gain = averaged[i];
    if (g > 1e-5f) gain = std::min(gain, fastPow2(-g * kDbToLog2));
    const float makeupGain = makeupDb[i] > 1e-5f ? fastPow2(makeupDb[i] * kDbToLog2) : 1.0f;
    return makeupGain * gain;
  };
  if (right != nullptr) {
    for (int i = 0; i < n; ++i) {
      const float total = totalGain(i);
      const float l = left[i], r = right[i];
      left[i] = std::clamp(total * delayLeft.push(l, delay), -limit, limit);
      right[i] = std::clamp(total * delayRight.push(r, delay), -limit, limit);
      largest = std::max(largest, released[i]);
    }
  } else {
    for (int i = 0; i < n; ++i) {
      left[i] = std::clamp(totalGain(i) * delayLeft.push(left[i], delay), -limit, limit);
      largest = std::max(largest, released[i]);
    }
  }

  holdHead = head;
  holdTail = tail;
  holdCount = queued;
  sampleNumber = number;
  averageIndex = ringIndex;
  resumCount = sinceResum;
  averageSum = sum;
  envelope = env;
  slowEnvelope = slow;
  warmup = warmup > n ? warmup - n : 0;
  return largest;
}

Limiter::KneeEdges Limiter::kneeEdges() const noexcept {
  return KneeEdges{dbToLinear(-knee / 2.0f) * 0.999f, dbToLinear(knee / 2.0f) * 1.001f};
}

// 10^((t - knee/2)/20) x 0.98 as the threshold gain times a per-call factor:
// one exponential per frame while the threshold glides instead of two.
float Limiter::kneeStart() const noexcept {
  return static_cast<float>(std::pow(10.0, -static_cast<double>(knee) / 40.0) * 0.98);
}

// The threshold and makeup glides and the auto level depend on the input alone, not on the
// detected peaks, so a chunk's worth is worked out first; the true-peak estimates can then
// run eight frames at a time.
void Limiter::detectChunk(const float* left, const float* heard, int n, float kneeFactor, float* thresholdInUse,
                          float* thresholdGainInUse, float* makeupInUse, float* peak) noexcept {
  float estimateThreshold[kChunk];
  for (int i = 0; i < n; ++i) {
    blockPeak = std::max(blockPeak, std::max(std::fabs(left[i]), std::fabs(heard[i])));
    if (++autoCounter >= autoBlockLength) estimateAutoLevel();
    estimateThreshold[i] = tpThreshold;  // the estimate of this frame sees last frame's value

    smoothedThreshold = glide(smoothedThreshold, thresholdTarget(), smoothCoef);
    const float t = std::min(ceiling, smoothedThreshold);
    smoothedMakeup = glide(smoothedMakeup, std::max(ceiling - t, 0.0f) * makeup, smoothCoef);
    if (t != lastThreshold) {
      lastThreshold = t;
      thresholdGain = dbToLinearFast(t);
      tpThreshold = thresholdGain * kneeFactor;
    }
    thresholdInUse[i] = t;
    thresholdGainInUse[i] = thresholdGain;
    makeupInUse[i] = smoothedMakeup;
  }

  // Both peak paths look 12 samples back, where the true-peak estimate lags.
  if (truePeak) {
    estimateTruePeaks(truePeakState, left, heard, estimateThreshold, peak, n);
  } else {
    for (int i = 0; i < n; ++i) {
      peakLeft[peakIndex] = left[i];
      peakRight[peakIndex] = heard[i];
      peakIndex = (peakIndex + 1) & 31;
      const int d = (peakIndex - 13) & 31;
      peak[i] = std::max(std::fabs(peakLeft[d]), std::fabs(peakRight[d]));
    }
  }
}

float Limiter::process(float* const* block, int frames) noexcept {
  float largest = 0.0f;
  const KneeEdges edges = kneeEdges();
  const float kneeFactor = kneeStart();
  for (int start = 0; start < frames; start += kChunk) {
    const int n = frames - start < kChunk ? frames - start : kChunk;
    float* left = block[0] + start;
    // One channel: its peaks are those of two equal channels, and only it is delayed.
    float* right = block[1] != nullptr ? block[1] + start : nullptr;
    float thresholdInUse[kChunk];
    float thresholdGainInUse[kChunk];
    float makeupInUse[kChunk];
    float peak[kChunk];
    detectChunk(left, right != nullptr ? right : left, n, kneeFactor, thresholdInUse, thresholdGainInUse, makeupInUse,
                peak);
    largest = std::max(largest, applyGain(left, right, peak, thresholdInUse, thresholdGainInUse, makeupInUse, n, edges));
  }
  maxReduction = std::max(maxReduction, largest);
  return largest;
}

void Limiter::prepareDetection(Detection& detection, int frames) {
  for (std::vector<float>* v : {&detection.threshold, &detection.thresholdGain, &detection.makeup, &detection.peak})
    v->assign(static_cast<std::size_t>(frames), 0.0f);
}

void Limiter::detect(const float* const* block, int frames, Detection& into, int at) noexcept {
  const float kneeFactor = kneeStart();
  for (int start = 0; start < frames; start += kChunk) {
    const int n = frames - start < kChunk ? frames - start : kChunk;
    const float* left = block[0] + start;
    const float* heard = block[1] != nullptr ? block[1] + start : left;
    const auto k = static_cast<std::size_t>(at + start);
    detectChunk(left, heard, n, kneeFactor, into.threshold.data() + k, into.thresholdGain.data() + k,
                into.makeup.data() + k, into.peak.data() + k);
  }
}

float Limiter::applyDetected(float* const* block, int frames, const Detection& from, int at) noexcept {
  float largest = 0.0f;
  const KneeEdges edges = kneeEdges();
  for (int start = 0; start < frames; start += kChunk) {
    const int n = frames - start < kChunk ? frames - start : kChunk;
    const auto k = static_cast<std::size_t>(at + start);
    largest = std::max(largest, applyGain(block[0] + start, block[1] != nullptr ? block[1] + start : nullptr,
                                          from.peak.data() + k, from.threshold.data() + k,
                                          from.thresholdGain.data() + k, from.makeup.data() + k, n, edges));
  }
  maxReduction = std::max(maxReduction, largest);
  return largest;
}

}  // namespace zd
