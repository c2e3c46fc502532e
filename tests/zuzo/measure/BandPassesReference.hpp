#pragma once
// The band applier's reference: each pass run on its own over every channel, one after
// another from a cleared filter, with the share of the curve each pass takes (the part
// under 0.01 dB left out), as the applier's rule says. A test holds the applier's own
// splits of the work against this.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/measure/GainCurves.hpp"

namespace zd::test {

inline AudioBuffer passByPass(const AudioBuffer& dry, const std::vector<float>& curve, const prep::CurveGrid& grid,
                              int kind, int passes, double frequencyHz) {
  AudioBuffer out = dry;
  std::vector<float> perPass(curve.size());
  for (std::size_t j = 0; j < curve.size(); ++j) {
    const float v = curve[j] / static_cast<float>(passes);
    perPass[j] = std::fabs(v) < 0.01f ? 0.0f : v;
  }
  for (std::vector<float>* x : {&out.left, &out.right}) {
    if (x->empty()) continue;
    prep::BandGainContext context;
    context.filter.design(frequencyHz, dry.sampleRate, 0.7071);
    context.kind = kind;
    context.samples = x->data();
    context.frames = static_cast<std::int64_t>(x->size());
    for (int p = 0; p < passes; ++p) {
      context.filter.reset();
      prep::applyBandGainCurve(perPass, grid, 0, context);
    }
  }
  return out;
}

}  // namespace zd::test
