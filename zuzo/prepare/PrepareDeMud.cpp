// De-mud: the static tone EQ decided from the voice's long-term spectrum and bells on the
// fixed resonances of the take (rings), then the boom and mud build-up cuts
// (BuildUpCuts.cpp, which also runs the EQ, so that the boom measure can follow it chunk
// by chunk), all scaled by the de-mud amount.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/sound/ToneEq.hpp"

namespace zd::prep {

namespace {

// Rings stay put while the pitch moves; they are only trusted from enough voice sung over
// a wide enough range.
void addRingCuts(PrepareState& state, std::vector<BiquadCoeffs>& sections) {
  const analysis::TakeAnalysis& take = state.session.takeAnalysis;
  if (!(state.track().voicedSeconds >= 20.0f) || !(take.f0P10 > 50.0f) || !(take.f0P90 / take.f0P10 >= 1.26f)) {
    return;
  }
  const float scale = std::min(state.demud, 1.25f);
  for (const analysis::ResonancePeak& peak : take.resonances) {
    const float cut = std::min(peak.depth * 0.5f, 3.0f) * scale;
    if (!(cut >= 0.8f)) continue;
    sections.push_back(designBiquad(BiquadType::bell, state.fs, peak.frequency, peak.q, -cut));
    state.report.rings += 1;
  }
}

}  // namespace

void deMud(PrepareState& state) {
  const LowEndProfile& lowEnd = state.session.lowEnd;
  const float m = state.demud;
  float mudHz = std::clamp(2.7f * lowEnd.f0, 220.0f, 600.0f);
  std::vector<BiquadCoeffs> sections;
  if (m > 0.0f && lowEnd.valid) {
    decideToneEq(lowEnd, state.report, sections, mudHz, m, state.fs);
    addRingCuts(state, sections);
  }
  state.report.mudHz = lowEnd.bandFound ? mudHz : 0.0f;
  cutBuildUps(state, mudHz, sections);
}

}  // namespace zd::prep
