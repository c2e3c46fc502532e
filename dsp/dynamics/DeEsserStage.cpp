// zd::DeEsser::process: the chain's de-esser stage on the detector record.
#include <cmath>

#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/FastMath.hpp"

namespace zd {
namespace {

// Below this the reduction of a switched-off stage counts as released.
constexpr float kReleased = 0.0001f;

}  // namespace

void DeEsser::process(AudioBlock block, int frames) noexcept {
  if (frames <= 0) return;
  const int count = channels < 2 ? 1 : 2;
  float* x0 = block.channels[0];
  float* x1 = count > 1 ? block.channels[1] : nullptr;
  DelayRing* rings[2] = {&delayLeft, &delayRight};
  float level = 0.0f, amount = 0.0f;

  if (!enabled && reduction < kReleased) {
    reduction = 0.0f;
    bypassed = true;
    for (int i = 0; i < frames; ++i) {
      const float mono = x1 != nullptr ? (x0[i] + x1[i]) * 0.5f : x0[i];
      step(mono, level, amount);
      if (lookahead != 0) {
        x0[i] = delayLeft.push(x0[i], lookahead);
        if (x1 != nullptr) x1[i] = delayRight.push(x1[i], lookahead);
      }
    }
    meanReduction = 0.0f;
    return;
  }

  if (bypassed) {
    // The split did not run while bypassed: start it from rest, not from stale state.
    split.clear();
    bypassed = false;
  }
  double sum = 0.0;
  // The mix is a function of the reduction alone: worked out again only when the reduction
  // moved (between esses it rests, and the mix's power and divisions would be spent per sample).
  ShelfSplit::Mix mix = split.mix(reduction);
  float mixedCut = reduction;
  for (int i = 0; i < frames; ++i) {
    const float mono = x1 != nullptr ? (x0[i] + x1[i]) * 0.5f : x0[i];
    step(mono, level, amount);
    float wanted = 0.0f;
    if (enabled) {
      const float d = level - threshold;
      if (d > -2.0f) {
        // A soft knee 4 dB wide around the threshold, then straight.
        const float c = d < 2.0f ? (d + 2.0f) * (d + 2.0f) * 0.125f : d;
        const float asked = c * slope * amount;
        wanted = asked < range ? asked : range;
      }
    }
    reduction += (wanted - reduction) * (wanted > reduction ? gainAttackCoef : gainReleaseCoef);
    if (reduction != mixedCut) {
      mix = split.mix(reduction);
      mixedCut = reduction;
    }
    for (int c = 0; c < count; ++c) {
      float* x = block.channels[c];
      const double u = rings[c]->push(x[i], lookahead);
      x[i] = static_cast<float>(split.process(mix, c, u));
    }
    if (reduction > reductionMeter) reductionMeter = reduction;
    sum += reduction;
  }
  meanReduction = static_cast<float>(sum / frames);
}

}  // namespace zd
