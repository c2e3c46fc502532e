// De-ess: the band above a split under the take's sibilance frequency is held against the
// voice level; where it stands too far above it, and above the body band below the split,
// that band alone is cut (two passes of the band applier).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

constexpr std::int64_t kPointChunk = 16384;  // grid points a chunk of the cut curve

}  // namespace

void deEss(PrepareState& state) {
  const analysis::TakeAnalysis& take = state.session.takeAnalysis;
  const double fs = state.fs;
  double sibilanceHz = take.valid && take.sibilantFrames >= 3 ? take.sibilanceFrequency : 6500.0;
  sibilanceHz = std::min(sibilanceHz, 0.4 * fs);
  state.report.sibilanceHz = static_cast<float>(sibilanceHz);
  const double split = 0.62 * sibilanceHz < 2800.0 ? 2800.0 : std::min(0.35 * fs, 0.62 * sibilanceHz);

  const float e = state.deess;
  if (!(fs > 10000.0) || !(e > 0.0f) || !state.voiceFound) return;
  const CurveGrid& grid = state.grid;
  std::vector<float> sibilance;
  std::vector<float> body;
  // Both only read the mono mix.
  sideBySide([&] { state.refreshVoiceLevel(); },
             [&] {
               bandEnvelopes(state.monoMix(), grid, fs, {kEnvelopeHigh, 2, split, 0.7071, 1.5f}, sibilance,
                             {kEnvelopeLow, 2, split, 0.7071, 1.5f}, body);
             });
  const auto points = static_cast<std::size_t>(grid.points);
  if (sibilance.size() < points || body.size() < points) return;

  const float threshold = 6.0f * e + 5.0f;
  const float r = 1.0f - 1.0f / (2.0f * e + 1.0f);
  const float largestCut = 4.0f * e + 8.0f;
  std::vector<float> cut(points, 0.0f);
  // Every point stands alone, so they go in fixed chunks side by side.
  forEachChunk(grid.points, kPointChunk, [&](std::int64_t first, std::int64_t last) {
    for (auto j = static_cast<std::size_t>(first); j < static_cast<std::size_t>(last); ++j) {
      const float v =
          interpolateAt(state.voiceCurve, state.framePosition(state.pointCentre(static_cast<std::int64_t>(j))));
      const float x = threshold + sibilance[j] - v;
      if (!(x > -3.0f)) continue;
      const float c = std::min(softKnee(x) * r, largestCut);
      const float w = std::clamp((sibilance[j] - body[j]) * 0.125f + 1.5f, 0.0f, 1.0f);
      cut[j] = w * w * (3.0f - 2.0f * w) * c;
    }
  });
  smoothAttackRelease(cut, 1.0f, 30.0f, grid.rate);
  smoothCurve(cut, 0.4f, grid.rate);

  const VoiceTrack& track = state.track();
  const std::int64_t frames = state.frameCount();
  const bool marked = track.sibilant.size() >= static_cast<std::size_t>(frames) &&
                      track.voiceRegion.size() >= static_cast<std::size_t>(frames);
  float largest = 0.0f;
  std::vector<float> sibilantCuts;
  std::int32_t events = 0;
  bool open = false;
  for (std::int64_t t = 0; t < frames; ++t) {
    const float value = cut[static_cast<std::size_t>(state.pointOfFrame(t))];
    largest = std::max(largest, value);
    const auto tu = static_cast<std::size_t>(t);
    if (marked && track.sibilant[tu] != 0 && track.voiceRegion[tu] != 0) sibilantCuts.push_back(value);
    if (!open && value > 2.0f) {
      open = true;
      ++events;
    } else if (open && value < 0.5f) {
      open = false;
    }
  }
  state.report.deEssMaxDb = largest;
  state.report.deEssTypicalDb = sibilantCuts.size() < 3 ? 0.0f : percentileRounded(std::move(sibilantCuts), 50.0f);
  state.report.sibilants = events;

  if (largest > 0.3f) {
    for (float& x : cut) x = -x;
    applyBandGain(state.audio, cut, grid, kBandHigh, 2, split, 0.7071);
    state.refreshMono();
  }
}

}  // namespace zd::prep
