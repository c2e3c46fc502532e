// Clicks, of two kinds. Short clicks (impulses of up to about 2 ms, loud or quiet, in a
// pause or on the voice) are bridged in the working copy, among the cached clean-up
// stages, before the noise reduction and the voice track hear them. Mouth clicks that the
// voice track marks outside the voice (a small sound standing over the noise floor) are
// lowered at every call: each grid point near such a frame by how far the click stands
// above the noise floor, at most 18 dB, so the click sinks into the background it came
// from. The report counts both.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zuzo/prepare/PrepareCleanup.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/measure/ShortClicks.hpp"
#include "zuzo/sound/ClickBridge.hpp"

namespace zd::prep {

void bridgeWorkingClicks(PrepareState& state) {
  Session& session = state.session;
  session.clickBridges = 0;
  if (!(state.cleanup > 0.0f)) return;
  AudioBuffer& working = session.working;
  std::vector<SampleSpan> clicks;
  findShortClicks(working, clicks);
  // The rumble cut ahead of them rang on after each click; that goes with the click.
  const BiquadCoeffs rumble = rumbleCut(working.sampleRate);
  bridgeSpans(working, clicks, std::min(state.cleanup, 1.0f), &rumble);
  session.clickBridges = static_cast<std::int32_t>(clicks.size());
}

void removeClicks(PrepareState& state) {
  const VoiceTrack& track = state.track();
  state.report.clicks = state.session.clickBridges;
  if (!(state.cleanup > 0.0f) || track.clickCount <= 0) return;
  const std::int64_t h = state.hop();
  const std::int64_t frames = state.frameCount();
  if (frames <= 0 || track.click.size() < static_cast<std::size_t>(frames) ||
      track.levelDb.size() < static_cast<std::size_t>(frames)) {
    return;
  }
  const float scale = std::min(state.cleanup, 1.0f);
  std::vector<float> curve(static_cast<std::size_t>(state.grid.points), 0.0f);
  for (std::int64_t j = 0; j < state.grid.points; ++j) {
    const std::int64_t s = state.pointCentre(j);
    const std::int64_t first = std::min(std::max<std::int64_t>(0, (s - h / 2) / h), frames - 1);
    const std::int64_t last = std::min((s + h / 2) / h, frames - 1);
    float value = 0.0f;
    for (std::int64_t k = first; k <= last; ++k) {
      if (track.click[static_cast<std::size_t>(k)] == 0) continue;
      value = std::max(value, std::clamp(track.levelDb[static_cast<std::size_t>(k)] - track.noiseFloorDb, 0.0f, 18.0f));
    }
    curve[static_cast<std::size_t>(j)] = -value * scale;
  }
  smoothCurve(curve, 1.5f, state.grid.rate);
  for (int ch = 0; ch < state.audio.channels; ++ch) {
    applyGainCurve(curve, state.grid, 1, ch == 0 ? state.audio.left : state.audio.right);
  }
  if (std::vector<float>* mono = state.separateMono()) applyGainCurveMono(curve, state.grid, *mono);
  state.report.clicks += track.clickCount;
}

}  // namespace zd::prep
