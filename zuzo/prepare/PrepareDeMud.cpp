// De-mud: the static tone EQ decided from the voice's long-term spectrum and bells on the
// fixed resonances of the take (rings), then the boom and mud build-up cuts
// (BuildUpCuts.cpp), all scaled by the de-mud amount.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/sound/ToneEq.hpp"

namespace zd::prep {

namespace {

// Each section over the whole channel in list order, from a zero state.
void runSections(const std::vector<BiquadCoeffs>& sections, AudioBuffer& audio) {
  std::vector<BiquadSection> chain(sections.size());
  for (int ch = 0; ch < audio.channels; ++ch) {
    std::vector<float>& samples = ch == 0 ? audio.left : audio.right;
    for (std::size_t k = 0; k < sections.size(); ++k) chain[k] = BiquadSection{sections[k]};
    runCascade(std::span<BiquadSection>(chain), samples.data(), samples.size());
  }
}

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
  if (m > 0.0f && lowEnd.valid) {
    std::vector<BiquadCoeffs> sections;
    decideToneEq(lowEnd, state.report, sections, mudHz, m, state.fs);
    addRingCuts(state, sections);
    if (!sections.empty()) {
      runSections(sections, state.audio);
      state.refreshMono();
    }
  }
  state.report.mudHz = lowEnd.bandFound ? mudHz : 0.0f;
  cutBuildUps(state, mudHz);
}

}  // namespace zd::prep
