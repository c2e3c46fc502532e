// Level: the phrase ride lifts quiet phrases towards the take's reference and evens the
// syllables within limits; the syllable leveling then takes the tops off the loudest
// syllables with a soft-knee cut on a smoothed band envelope.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/VoiceLevel.hpp"
#include "zuzo/sound/PhraseRide.hpp"

namespace zd::prep {

namespace {

// How far the ride may lift: less over a noisy background, which would come up with the voice.
float rideDepth(const Session& session) noexcept {
  const float x = session.noiseMeasured
                      ? session.voiceLevelDb - 35.0f - session.noiseFloorDb + 0.5f * session.noiseReductionDb
                      : 25.0f;
  return std::clamp(x, 4.0f, 12.0f);
}

}  // namespace

void ridePhrases(PrepareState& state) {
  if (!(state.level > 0.0f) || !state.voiceFound) {
    state.keepInput();
    return;
  }
  const float amount = state.level;
  const float a = std::min(2.0f * amount, 1.0f);
  const float b = amount <= 1.0f ? 0.7f * amount : 0.7f + 0.4f * (amount - 1.0f);
  const float c = amount <= 1.0f ? 0.35f * amount : 0.35f + 0.5f * (amount - 1.0f);
  // The ride is worked out into copies while the walk keeps the state in front of this row:
  // both only read it. The voice level of that state is kept with it, so a run that starts
  // from it again reads the level instead of measuring it.
  StageSnapshot* snapshot = state.rowSnapshot;
  const bool levelKept = snapshot != nullptr && snapshot->inputLevelKept;
  LoudnessCurve curve = levelKept ? snapshot->inputCurve : state.curve;
  std::vector<float> voiceCurve = levelKept ? snapshot->inputVoiceCurve : std::vector<float>();
  float rideMax = state.report.rideMaxDb;
  float rideMin = state.report.rideMinDb;
  std::vector<float> ride;
  std::vector<float> onGrid;
  // The de-mud may have measured the K-weighted frames of its output on the way.
  const std::vector<double> frames = std::move(state.demudOutputFrames);
  state.demudOutputFrames.clear();
  state.keepInputBeside([&] {
    if (!levelKept) {
      voiceLevelCurveFrom(state.monoMix(), frames.empty() ? nullptr : &frames, state.fs, state.track(), curve,
                          voiceCurve);
    }
    rideGainCurve(curve, state.track(), ride, &rideMax, &rideMin, a, b, c, rideDepth(state.session));
    state.frameCurveToGrid(ride, onGrid);
  });
  if (snapshot != nullptr && snapshot->row >= 0 && !levelKept) {
    snapshot->inputCurve = curve;
    snapshot->inputVoiceCurve = voiceCurve;
    snapshot->inputLevelKept = true;
  }
  state.curve = std::move(curve);
  state.voiceCurve = std::move(voiceCurve);
  state.report.rideMaxDb = rideMax;
  state.report.rideMinDb = rideMin;
  applyGainCurves(state.audio, state.separateMono(), onGrid, state.grid);
  ride.resize(state.levelChange.size(), 0.0f);
  state.levelChange = std::move(ride);
}

void levelSyllables(PrepareState& state) {
  if (!(state.level > 0.0f) || !state.voiceFound) return;
  const VoiceTrack& track = state.track();
  const CurveGrid& grid = state.grid;
  const std::int64_t frames = state.frameCount();
  std::vector<float> envelope;
  bandEnvelope(state.monoMix(), grid, kEnvelopeLow, 1, envelope, state.fs, std::min(0.4 * state.fs, 3500.0), 0.7071, 8.0f);
  if (envelope.size() < static_cast<std::size_t>(grid.points) || track.voiced.size() < static_cast<std::size_t>(frames)) {
    return;
  }

  std::vector<float> voicedLevels;
  for (std::int64_t t = 0; t < frames; ++t) {
    if (track.voiced[static_cast<std::size_t>(t)] != 0) {
      voicedLevels.push_back(envelope[static_cast<std::size_t>(state.pointOfFrame(t))]);
    }
  }
  if (voicedLevels.size() < 20) return;

  const float amount = state.level;
  const float r = 1.0f - 1.0f / (1.0f + 1.5f * amount);
  const float offset = 1.2f * amount <= 3.0f * r ? std::sqrt(14.4f * amount / r) - 3.0f : 1.2f * amount / r;
  const float reference = percentileRounded(std::move(voicedLevels), 75.0f);

  std::vector<float> cut(envelope.size());
  for (std::size_t j = 0; j < envelope.size(); ++j) {
    cut[j] = std::min(softKnee(envelope[j] + offset - reference) * r, 9.0f);
  }
  smoothAttackRelease(cut, 1.5f, 70.0f, grid.rate);
  smoothCurve(cut, 0.5f, grid.rate);

  float largest = 0.0f;
  std::vector<float> voicedCuts;
  for (std::int64_t t = 0; t < frames; ++t) {
    const float value = cut[static_cast<std::size_t>(state.pointOfFrame(t))];
    state.levelChange[static_cast<std::size_t>(t)] -= value;
    largest = std::max(largest, value);
    if (track.voiced[static_cast<std::size_t>(t)] != 0) voicedCuts.push_back(value);
  }
  state.report.peakCutMaxDb = largest;
  state.report.peakCutTypicalDb = voicedCuts.size() < 3 ? 0.0f : percentileRounded(std::move(voicedCuts), 75.0f);

  for (float& x : cut) x = -x;
  applyGainCurves(state.audio, state.separateMono(), cut, grid);
}

}  // namespace zd::prep
