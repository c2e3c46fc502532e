// Boom and mud build-ups: the low band under about 1.5 x the singer's pitch and the mud
// band are lowered only where and while they build up against the voice, so a voice that
// is full by nature keeps its body. Part of the de-mud stage, after the static tone EQ.
#include <algorithm>
#include <vector>

#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/sound/BuildUps.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

void measureBuildUp(const PrepareState& state, int measureKind, double frequencyHz, double q, BuildUp& buildUp) {
  measureBuildUps(state.monoMix(), state.grid, state.track(), measureKind, buildUp, state.fs, frequencyHz, q);
}

// Turns the measured band into a cut curve and applies it when it is worth applying
// (above 0.3 dB). Returns the largest cut, or a negative value when the band could not be
// measured (too few voiced frames).
float cutOneBuildUp(PrepareState& state, const BuildUp& buildUp, double q, float a, float b, float c, float d, float e,
                    int applyKind, double applyHz) {
  if (!buildUp.found) return -1.0f;
  std::vector<float> cut;
  const float size =
      buildUpGainCurve(buildUp, state.grid, state.track(), state.voiceCurve, cut, a, b, c, d, e, state.demud);
  if (size > 0.3f) {
    applyBandGain(state.audio, cut, state.grid, applyKind, 1, applyHz, q);
    state.refreshMono();
  }
  return size;
}

}  // namespace

void cutBuildUps(PrepareState& state, float mudHz) {
  const float m = state.demud;
  if (!(m > 0.0f) || !state.voiceFound) return;
  const LowEndProfile& lowEnd = state.session.lowEnd;
  Report& report = state.report;

  const float boomHz = std::clamp(1.5f * lowEnd.f0, 140.0f, 320.0f);
  BuildUp boomBand;
  // Both only read the mono mix.
  sideBySide([&] { state.refreshVoiceLevel(); }, [&] { measureBuildUp(state, 0, boomHz, 0.7071, boomBand); });
  const float boom = cutOneBuildUp(state, boomBand, 0.7071, 0.6f, 1.0f, 0.4f, 3.0f, 5.0f * m, kBandLow,
                                   1.1 * static_cast<double>(boomHz));
  boomBand = BuildUp{};  // its bands are done with
  if (boom >= 0.0f) {
    report.boomHz = boomHz;
    report.boomCutDb = boom;
  }

  if (!lowEnd.bandFound) return;
  BuildUp mudBand;
  measureBuildUp(state, 1, mudHz, 1.0, mudBand);
  const float mud = cutOneBuildUp(state, mudBand, 1.0, 0.6f, 0.5f, 0.5f, 2.0f, 7.0f * m, kBandBell, mudHz);
  if (mud >= 0.0f) report.mudCutDb = mud;
}

}  // namespace zd::prep
