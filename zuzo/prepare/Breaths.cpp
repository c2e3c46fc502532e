// Breaths and pauses: outside the voice, breaths drop by the de-breath amount and the
// background by how far it stands out (clean-up amount); other sounds in the pauses get
// the middle of the two. Cuts deepen slowly after the voice and release quickly before
// it, and never touch the frames just around the voice.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/GainCurves.hpp"

namespace zd::prep {

namespace {

constexpr std::int64_t kKeepAfterVoice = 6;   // frames after a voice frame never cut
constexpr std::int64_t kKeepBeforeVoice = 3;  // frames before a voice frame never cut

}  // namespace

void lowerBreathsAndPauses(PrepareState& state) {
  const float c = state.cleanup;
  const float b = state.debreath;
  if (!(c > 0.0f || b > 0.0f) || !state.voiceFound) return;
  const VoiceTrack& track = state.track();
  const std::int64_t frames = state.frameCount();
  const auto fu = static_cast<std::size_t>(frames > 0 ? frames : 0);
  if (track.voiceRegion.size() < fu || track.loudEvent.size() < fu || track.breath.size() < fu ||
      track.active.size() < fu) {
    return;
  }

  const float x = track.noiseMeasured ? track.voicedLevelDb - track.noiseFloorDb : 80.0f;
  const float pauseCut = std::clamp(70.0f - x, 0.0f, 12.0f) * std::min(c, 1.25f);
  const float breathCut = 8.0f * b;
  const float middleCut = std::min(std::max(3.0f * c, pauseCut), breathCut);

  // voiceBefore[t] = voice-region frames among 0..t-1, for the window test.
  std::vector<std::int64_t> voiceBefore(fu + 1, 0);
  for (std::size_t t = 0; t < fu; ++t) voiceBefore[t + 1] = voiceBefore[t] + (track.voiceRegion[t] != 0 ? 1 : 0);

  std::vector<float> cut(fu, 0.0f);
  for (std::int64_t t = 0; t < frames; ++t) {
    const std::int64_t from = std::max<std::int64_t>(t - kKeepAfterVoice, 0);
    const std::int64_t to = std::min(t + kKeepBeforeVoice, frames - 1);
    const auto tu = static_cast<std::size_t>(t);
    if (voiceBefore[static_cast<std::size_t>(to) + 1] - voiceBefore[static_cast<std::size_t>(from)] > 0) continue;
    if (track.loudEvent[tu] != 0) continue;
    if (track.breath[tu] != 0) {
      cut[tu] = breathCut;
    } else if (track.active[tu] != 0) {
      cut[tu] = middleCut;
    } else {
      cut[tu] = pauseCut;
    }
  }

  const float deepest = std::max(breathCut, pauseCut);
  for (std::size_t t = 1; t < fu; ++t) cut[t] = std::min(cut[t], cut[t - 1] + deepest / 15.0f);
  for (std::size_t t = fu; t-- > 1;) cut[t - 1] = std::min(cut[t - 1], cut[t] + deepest / 3.0f);
  smoothLevels(cut, nullptr, 1.0f);

  std::vector<float> onGrid;
  state.frameCurveToGrid(cut, onGrid);
  for (float& v : onGrid) v = v > 0.01f ? -v : 0.0f;
  applyGainCurves(state.audio, nullptr, onGrid, state.grid);

  state.report.pauseCutDb = pauseCut;
  state.report.breathCutDb = breathCut;
  state.report.breaths = track.breathCount;
}

}  // namespace zd::prep
