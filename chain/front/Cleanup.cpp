/*
 * Turns quiet passages down by an expander that looks ahead. The undelayed input drives a power
 * detector, whose level below the threshold sets a wanted reduction; the reduction follows it with
 * a fast opening, a hold and a slow closing. The resulting gain is applied to the delayed audio,
 * so it can open before an onset comes out. prepare must run before process, as it sizes the delay
 * rings.
 */
#include "chain/front/Cleanup.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"

namespace zd::chain {

void Cleanup::prepare(int32_t channelCount, double rate, float lookaheadMs) {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  lookahead = static_cast<int32_t>(std::lround(0.001 * rate * lookaheadMs));
  for (DelayRing& ring : rings) ring.prepare(static_cast<int64_t>(lookahead) + 6);
  // Time constants of 3 ms for the detector, 0.4 ms for opening and 45 ms for closing; the hold
  // lasts 10 ms, 480 samples at 48000 Hz.
  detectorCoeff = static_cast<float>(1.0 - std::exp(-333.3333 / rate));
  openCoeff = static_cast<float>(1.0 - std::exp(-2500.0 / rate));
  closeCoeff = static_cast<float>(1.0 - std::exp(-22.2222 / rate));
  hold = static_cast<int32_t>(0.01 * rate);
  clear();
}

void Cleanup::set(float thresholdDb, float expansionRatio, float rangeDb) noexcept {
  threshold = thresholdDb;
  // A ratio of 1 gives no reduction, so lower values are raised to it rather than turning into a
  // boost.
  ratio = std::max(1.0f, expansionRatio);
  range = std::max(0.0f, rangeDb);
}

void Cleanup::process(AudioBlock block, int frames) noexcept {
  float* const x0 = block.channels[0];
  float* const x1 = channels > 1 ? block.channels[1] : nullptr;
  float peak = meter;
  for (int i = 0; i < frames; ++i) {
    float p = x0[i] * x0[i];
    // The louder channel sets one gain for both, which keeps the stereo image still.
    if (x1) p = std::max(p, x1[i] * x1[i]);
    detectorPower += (p - detectorPower) * detectorCoeff;
    float wanted = 0.0f;
    if (range > 0.0f) {
      const float level = kLog2ToPowerDb * fastLog2(detectorPower + 1e-30f);
      // At 10 dB under the threshold, a ratio of 3 asks for 20 dB, which a range of 12 cuts to 12.
      if (level < threshold) wanted = std::min((threshold - level) * (ratio - 1.0f), range);
    }
    // Open (and reload the hold) when the wanted reduction is smaller, else wait out the
    // hold, else close. Written as selects: the choice flips from sample to sample on noise
    // near the threshold, where a branch would keep missing.
    const bool opening = reduction > wanted;
    const bool holding = !opening && holdCounter > 0;
    const float moved = reduction + (wanted - reduction) * (opening ? openCoeff : closeCoeff);
    reduction = holding ? reduction : moved;
    holdCounter = opening ? hold : holdCounter - (holding ? 1 : 0);
    const float gain = fastPow2(-kDbToLog2 * reduction);
    // The ring is fed even with a range of 0, so the delay stays the same whether or not the
    // expander acts.
    x0[i] = rings[0].push(x0[i], lookahead) * gain;
    if (x1) x1[i] = rings[1].push(x1[i], lookahead) * gain;
    peak = std::max(peak, reduction);
    const int stretch = i / kTraceStep;
    // Keeps the value at the end of each stretch, or at the block's last sample if that comes
    // sooner. A short block leaves later entries untouched.
    if (stretch < kTraceLength && (i % kTraceStep == kTraceStep - 1 || i == frames - 1)) {
      reductionTrace[stretch] = reduction;
    }
  }
  meter = peak;
}

void Cleanup::clear() noexcept {
  for (DelayRing& ring : rings) ring.clear();
  holdCounter = 0;
  detectorPower = 0.0f;
  reduction = 0.0f;
  meter = 0.0f;
}

}  // namespace zd::chain
