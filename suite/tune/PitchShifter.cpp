/*
 * Repitches a stereo signal by overlapping windowed grains cut from its recent past. The caller
 * writes a block into the input rings and then renders as many samples. process lays grains until
 * the next would begin past the block's end, picks where each one reads, and has readGrain add it
 * to the output sums. The finished stretch is divided by the summed windows and zeroed, because
 * those ring cells come round again. While nothing is rendered, follow keeps the synthesis
 * position in step with the input.
 */
#include "suite/tune/PitchShifter.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Half an unvoiced grain: 10 ms behind a latency, 2.5 ms without one (it sets the delay then).
int unvoicedHalfGrainFor(int latency, double sampleRate) noexcept {
  const double seconds = latency > 0 ? 0.01 : 0.0025;
  return std::max(16, static_cast<int>(std::lround(seconds * sampleRate)));
}

bool isOne(double x) noexcept { return std::fabs(x - 1.0) < 1e-5; }

// The Catmull-Rom cubic through b (t = 0) and c (t = 1), a before b and d after c.
float cubic(float a, float b, float c, float d, float t) noexcept {
  return b + 0.5f * t * (c - a + t * (2.0f * a - 5.0f * b + 4.0f * c - d + t * (3.0f * (b - c) + d - a)));
}

}  // namespace

// For a latency of 1920 this gives 958: a grain then needs 958 + 958 = 1916 samples of reach,
// within latency - 1 = 1919, so an unmoved formant adds no lag.
int grainForLatency(int latency) noexcept {
  const int grain = (latency - 2) / 2;
  return grain < 18 ? 16 : grain - 1;
}

void PitchShifter::prepare(int latencySamples, int grain, double rate) {
  sampleRate = rate;
  latency = std::max(0, latencySamples);
  voicedGrainLimit = grain > 0 ? grain : grainForLatency(latency);
  unvoicedHalfGrain = unvoicedHalfGrainFor(latency, rate);
  shortestPeriod = std::max(8, static_cast<int>(std::floor(rate / 1200.0)));
  const std::int64_t needed = 2 * (static_cast<std::int64_t>(latency) + 6 * static_cast<std::int64_t>(voicedGrainLimit)) + 576;
  // A power of two, so that masking wraps any position, negative ones included. Latency 1920 and
  // grain 958 need 15912 and get 16384.
  std::int64_t size = 1024;
  while (size < needed) size *= 2;
  mask = size - 1;
  for (std::vector<float>* ring : {&inLeft, &sumLeft, &inRight, &sumRight, &windowSum}) {
    ring->assign(static_cast<std::size_t>(size), 0.0f);
  }
  outputPosition = 0;
  clear(0);
}

void PitchShifter::restart(int latencySamples, int grain, std::int64_t writePosition) noexcept {
  latency = std::max(0, latencySamples);
  voicedGrainLimit = grain > 0 ? grain : grainForLatency(latency);
  unvoicedHalfGrain = unvoicedHalfGrainFor(latency, sampleRate);
  clear(writePosition);
}

void PitchShifter::clear(std::int64_t writePosition) noexcept {
  std::fill(inLeft.begin(), inLeft.end(), 0.0f);
  std::fill(inRight.begin(), inRight.end(), 0.0f);
  clearOutput();
  // Negative when writePosition is 0; those positions wrap to cells that were just zeroed and
  // render as silence.
  synthesisStart = writePosition - latency;
  synthesisPosition = static_cast<double>(synthesisStart);
  offset = 0.0;
  markCount = 0;
  lagLimit = 0.0;
}

void PitchShifter::clearOutput() noexcept {
  std::fill(sumLeft.begin(), sumLeft.end(), 0.0f);
  std::fill(sumRight.begin(), sumRight.end(), 0.0f);
  std::fill(windowSum.begin(), windowSum.end(), 0.0f);
  outputUsed = false;
}

void PitchShifter::write(std::int64_t position, const float* left, const float* right, int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    const auto p = static_cast<std::size_t>((position + i) & mask);
    inLeft[p] = left[i];
    inRight[p] = right[i];
  }
}

// A chain left from before the module went off belongs to audio long gone, so it goes too.
void PitchShifter::follow(std::int64_t writePosition) noexcept {
  synthesisStart = writePosition - latency;
  synthesisPosition = static_cast<double>(synthesisStart);
  offset = 0.0;
  markCount = 0;
  // Only process sets outputUsed, so a long stretch of being off clears the sums once, not at
  // every block.
  if (outputUsed) clearOutput();
}

double PitchShifter::inputEnergy(std::int64_t position, int frames) const noexcept {
  double sum = 0.0;
  for (int i = 0; i < frames; ++i) {
    const auto p = static_cast<std::size_t>((position + i) & mask);
    sum += static_cast<double>(inLeft[p]) * inLeft[p] + static_cast<double>(inRight[p]) * inRight[p];
  }
  return sum;
}

void PitchShifter::restartMarks(double at) noexcept {
  markHead = 0;
  markCount = 1;
  marks[0] = at;
}

void PitchShifter::pushMark(double at) noexcept {
  if (markCount == kMaxMarks) {
    markHead = (markHead + 1) & (kMaxMarks - 1);
    --markCount;
  }
  marks[(markHead + markCount) & (kMaxMarks - 1)] = at;
  ++markCount;
}

void PitchShifter::process(float* outLeft, float* outRight, int frames, float period, float ratioIn,
                           float formantIn) noexcept {
  if (frames <= 0) return;
  const bool voiced = period > 0.0f && period <= static_cast<float>(voicedGrainLimit);
  const double t = voiced ? std::max(static_cast<double>(period), static_cast<double>(shortestPeriod))
                          : static_cast<double>(unvoicedHalfGrain);
  const int length = std::max(4, static_cast<int>(std::lround(2.0 * t)));
  const int half = length / 2;
  const double formant = std::clamp(static_cast<double>(formantIn), 0.5, 2.0);
  const double ratio = voiced ? std::clamp(static_cast<double>(ratioIn), 0.5, 4.0) : 1.0;
  // A grain's centre lies less than half past the block's end and it reads up to half x formant
  // further, while the newest input is latency - 1 past that end. m moves the reading back by what
  // is missing: latency 1920, half 958 and formant 2 give 1919 - 2874 = -955.
  double m = std::min(0.0, latency - 1 - (std::max(formant, 1.0) * half + half));
  if (voiced) {
    lagLimit = m;
  } else if (lagLimit < m) {
    // Unvoiced sound keeps the longer lag of the voice before it, so the delay does not jump
    // between the two.
    m = lagLimit;
  }
  const double hop = t / ratio;
  const bool direct = voiced && isOne(formant) && isOne(ratio);
  const std::int64_t end = synthesisStart + frames;

  while (synthesisPosition - half < static_cast<double>(end)) {
    const double s = synthesisPosition;
    if (direct) {
      // Nothing is moved here, so grains copy at a steady offset. Restarting the chain at the
      // point being read lets a later ratio change carry on from there.
      offset = std::min(m, offset);
      restartMarks(s + offset);
    } else if (voiced) {
      // Analysis marks one period apart, followed up to the lag limit; the grain takes the
      // latest mark not beyond it, so a higher pitch repeats periods and a lower one skips them.
      const double target = s + m;
      if (markCount == 0) pushMark(target);
      while (mark(markCount - 1) < target) pushMark(mark(markCount - 1) + t);
      // With t = 480, ratio 2 and m = 0, the grains at s = 0 and 240 both take the mark at 0, and
      // s = 480 takes the next. If the limit has moved back past every mark, the oldest serves and
      // the min below holds the offset to m.
      double centre = mark(0);
      if (markCount >= 2) {
        for (int k = markCount - 1; k >= 0; --k) {
          if (mark(k) <= target + 1e-9) {
            centre = mark(k);
            break;
          }
        }
      }
      offset = std::min(centre - s, m);
      while (markCount > 2 && mark(0) < target - 2.0 * t) {
        markHead = (markHead + 1) & (kMaxMarks - 1);
        --markCount;
      }
    } else {
      // Noise has no period to keep: the offset halves its way back to the lag limit.
      const double step = (offset - m) / 2.0;
      // With m = 0, an offset of -100 goes to -50, then -25, and snaps to m once the step is under
      // half a sample.
      offset = std::fabs(step) < 0.5 ? m : m + step;
      restartMarks(s + offset);
    }
    readGrain(std::llround(s), length, synthesisStart, s + offset, static_cast<float>(formant));
    synthesisPosition += hop;
  }

  for (int i = 0; i < frames; ++i) {
    const auto p = static_cast<std::size_t>((synthesisStart + i) & mask);
    const float w = windowSum[p];
    float l = 0.0f, r = 0.0f;
    // Below 0.05 the gain stays at 20, which is 1 / 0.05, so the branches meet without a step and
    // a thin window edge is not blown up.
    if (w > 0.05f) {
      l = sumLeft[p] / w;
      r = sumRight[p] / w;
    } else if (w > 0.0f) {
      l = sumLeft[p] * 20.0f;
      r = sumRight[p] * 20.0f;
    }
    outLeft[i] = l;
    outRight[i] = r;
    sumLeft[p] = sumRight[p] = windowSum[p] = 0.0f;
  }
  synthesisStart = end;
  outputPosition += frames;
  outputUsed = true;
}

void PitchShifter::readGrain(std::int64_t grainCentre, int length, std::int64_t position, double sourceCentre,
                             float formant) noexcept {
  const int half = length / 2;
  const std::int64_t first = grainCentre - half;
  // A grain can begin before the next output sample, at a start or when the period grows. Writing
  // there would leave sound in cells already zeroed, to be heard when the ring comes round.
  const int from = first < position ? static_cast<int>(std::min<std::int64_t>(position - first, length)) : 0;
  const double step = kTwoPi / length;
  if (isOne(formant)) {
    const std::int64_t source = std::llround(sourceCentre) - half;
    for (int i = from; i < length; ++i) {
      // The half-sample shift makes the window symmetric and keeps its ends above zero; at an even
      // length, two windows half a length apart sum to 1.
      const float w = static_cast<float>(0.5 - 0.5 * std::cos(step * (i + 0.5)));
      const auto p = static_cast<std::size_t>((first + i) & mask);
      const auto q = static_cast<std::size_t>((source + i) & mask);
      sumLeft[p] += w * inLeft[q];
      sumRight[p] += w * inRight[q];
      windowSum[p] += w;
    }
    return;
  }
  for (int i = from; i < length; ++i) {
    const float w = static_cast<float>(0.5 - 0.5 * std::cos(step * (i + 0.5)));
    // Formant 2 spans twice the grain's length of input, 0.5 half of it. floor keeps t within 0 to
    // 1 for negative positions too, where a plain cast would round toward zero.
    const double x = sourceCentre + (i - half) * static_cast<double>(formant);
    const double whole = std::floor(x);
    const float t = static_cast<float>(x - whole);
    const auto k = static_cast<std::int64_t>(whole);
    const auto q0 = static_cast<std::size_t>((k - 1) & mask), q1 = static_cast<std::size_t>(k & mask);
    const auto q2 = static_cast<std::size_t>((k + 1) & mask), q3 = static_cast<std::size_t>((k + 2) & mask);
    const auto p = static_cast<std::size_t>((first + i) & mask);
    sumLeft[p] += w * cubic(inLeft[q0], inLeft[q1], inLeft[q2], inLeft[q3], t);
    sumRight[p] += w * cubic(inRight[q0], inRight[q1], inRight[q2], inRight[q3], t);
    windowSum[p] += w;
  }
}

}  // namespace zd::suite
