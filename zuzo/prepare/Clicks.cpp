// Mouth clicks: the voice track marks the frames outside the voice that hold a click; each
// grid point near such a frame is lowered by how far the click stands above the noise
// floor, at most 18 dB, so the click sinks into the background it came from.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/GainCurves.hpp"

namespace zd::prep {

void removeClicks(PrepareState& state) {
  const VoiceTrack& track = state.track();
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
  state.report.clicks = track.clickCount;
}

}  // namespace zd::prep
