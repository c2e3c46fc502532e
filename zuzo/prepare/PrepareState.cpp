/*
 * Fills the state the stages share from the session and the settings, and does the jobs they have
 * in common: timing, refreshing the mono mix and the voice level, and moving per-frame curves onto
 * the grid. The constructor starts a clock that endStage reads and restarts, so a recorded time
 * runs from the previous close. With more than one channel, the mix must be up to date before the
 * voice level is refreshed from it.
 */
#include "zuzo/prepare/PrepareState.hpp"

#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/VoiceLevel.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

constexpr std::int64_t kGridChunk = 16384;  // grid points a chunk of frameCurveToGrid

}  // namespace

PrepareState::PrepareState(Session& s, const Settings& settings, const Progress& p, Result& r,
                           StageTimes* stageTimes)
    : session(s), progress(p), result(r), times(stageTimes) {
  if (times != nullptr) {
    times->count = 0;
    stageStart = std::chrono::steady_clock::now();
  }
  fs = s.source.sampleRate;
  n = s.sourceFrames();
  grid = CurveGrid::forTake(fs, n);
  cleanup = stageValue(Control::cleanup, settings.cleanup);
  level = stageValue(Control::level, settings.level);
  deess = stageValue(Control::deess, settings.deess);
  demud = stageValue(Control::demud, settings.demud);
  debreath = stageValue(Control::debreath, settings.debreath);
  targetSetting = settings.targetLufs;
}

float PrepareState::amount(Control c) const noexcept {
  switch (c) {
    case Control::cleanup: return cleanup;
    case Control::level: return level;
    case Control::deess: return deess;
    case Control::demud: return demud;
    case Control::targetLufs: return targetSetting;
    case Control::debreath: return debreath;
  }
  return 0.0f;
}

void PrepareState::endStage(const char* name, const AudioBuffer& worked) {
  if (times == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // Once the table is full a stage is no longer recorded, but the clock still restarts.
  if (times->count < StageTimes::kMaxStages) {
    const int i = times->count++;
    times->names[i] = name;
    times->seconds[i] = std::chrono::duration<double>(now - stageStart).count();
    if (times->measureAudio && !worked.left.empty()) {
      times->figures[i] = {integratedLoudness(worked, 0.0f), samplePeakDb(worked), truePeakDb(worked)};
      // Measuring the figures takes time of its own, so the clock restarts after it and the next
      // stage is not charged for it.
      stageStart = std::chrono::steady_clock::now();
      return;
    }
  }
  stageStart = now;
}

void PrepareState::refreshMono() {
  if (audio.channels == 1) {
    // Swapping with an empty vector gives the storage back, which clear() would not do.
    std::vector<float>().swap(mono);
  } else {
    mixToMono(audio, mono);
  }
}

void PrepareState::refreshVoiceLevel() { voiceLevelCurve(monoMix(), fs, track(), curve, voiceCurve); }

void PrepareState::frameCurveToGrid(const std::vector<float>& frameCurve, std::vector<float>& out) const {
  out.assign(static_cast<std::size_t>(grid.points), 0.0f);
  // Every point stands alone, so they go in fixed chunks side by side.
  forEachChunk(grid.points, kGridChunk, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t j = first; j < last; ++j) {
      out[static_cast<std::size_t>(j)] = interpolateAt(frameCurve, framePosition(pointCentre(j)));
    }
  });
}

float interpolateAt(const std::vector<float>& values, double position) noexcept {
  if (values.empty()) return 0.0f;
  // Written as a negation so that NaN also ends here instead of reaching the cast to an index.
  if (!(position > 0.0)) return values.front();
  const double last = static_cast<double>(values.size() - 1);
  // Past this test i + 1 is a valid index. With values {-6, 0} and position 0.25, i is 0 and f is
  // 0.25, giving -4.5.
  if (position >= last) return values.back();
  const auto i = static_cast<std::size_t>(position);
  const double f = position - static_cast<double>(i);
  const double a = values[i];
  const double b = values[i + 1];
  return static_cast<float>(a + (b - a) * f);
}

}  // namespace zd::prep
