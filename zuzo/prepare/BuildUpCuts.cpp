// Boom and mud build-ups: the low band under about 1.5 x the singer's pitch and the mud
// band are lowered only where and while they build up against the voice, so a voice that
// is full by nature keeps its body. Part of the de-mud stage, after the static tone EQ.
//
// Every step here is a long recursive filter over the take, and each measure reads what
// the step before it wrote. On a mono take the channel is the mix the measures read, so
// the mud measure runs as pipeline stages right behind the boom cut that writes its input:
// each filter still runs its whole input in order, so the bits are those of one pass after
// another.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/filters/BiquadSection.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/VoiceLevel.hpp"
#include "zuzo/measure/WorkSplit.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/sound/BuildUps.hpp"

namespace zd::prep {

namespace {

// Each section over the whole of each channel in list order, from a zero state; the two
// channels side by side.
void runToneEq(const std::vector<BiquadCoeffs>& sections, AudioBuffer& audio) {
  const auto channel = [&](std::vector<float>& samples) {
    std::vector<BiquadSection> chain;
    for (const BiquadCoeffs& c : sections) chain.push_back(BiquadSection{c});
    runCascade(std::span<BiquadSection>(chain), samples.data(), samples.size());
  };
  if (audio.channels >= 2) {
    sideBySide([&] { channel(audio.left); }, [&] { channel(audio.right); });
  } else if (audio.channels == 1) {
    channel(audio.left);
  }
}

// Feeds the band meter of a build-up measure the mono take as the stages before it write
// it: before(s, begin, end) for s < stagesBefore, then the meter's stages; then the
// meter's finish.
template <class Before>
void measureBehind(PrepareState& state, int measureKind, double frequencyHz, double q, BuildUp& buildUp,
                   int stagesBefore, Before&& before) {
  buildUp = BuildUp{};
  const std::vector<float>& mono = state.audio.left;
  const EnvelopeBand reference = buildUpReference();
  BandEnvelopeMeter meter(static_cast<std::int64_t>(mono.size()), state.grid, state.fs,
                          buildUpBand(measureKind, frequencyHz, q), buildUp.bandLevelDb, &reference,
                          &buildUp.referenceDb);
  pipelineInChunks(static_cast<std::int64_t>(mono.size()), BandEnvelopeMeter::kChunk, stagesBefore + meter.stages(),
                   [&](int s, std::int64_t begin, std::int64_t end) {
                     if (s < stagesBefore) {
                       before(s, begin, end);
                     } else {
                       meter.run(s - stagesBefore, mono.data(), begin, end);
                     }
                   });
  meter.finish();
}

void measureBuildUp(const PrepareState& state, int measureKind, double frequencyHz, double q, BuildUp& buildUp) {
  measureBuildUps(state.monoMix(), state.grid, state.track(), measureKind, buildUp, state.fs, frequencyHz, q);
}

// Turns the measured band into a cut curve. Returns the largest cut, or a negative value
// when the band could not be measured (too few voiced frames).
float buildUpCut(const PrepareState& state, const BuildUp& buildUp, float a, float b, float c, float d, float e,
                 std::vector<float>& cut) {
  if (!buildUp.found) return -1.0f;
  return buildUpGainCurve(buildUp, state.grid, state.track(), state.voiceCurve, cut, a, b, c, d, e, state.demud);
}

// A cut is worth applying above 0.3 dB.
bool worthApplying(float size) noexcept { return size > 0.3f; }

void applyCut(PrepareState& state, const std::vector<float>& cut, int applyKind, double applyHz, double q) {
  applyBandGain(state.audio, cut, state.grid, applyKind, 1, applyHz, q);
  state.refreshMono();
}

}  // namespace

void cutBuildUps(PrepareState& state, float mudHz, const std::vector<BiquadCoeffs>& toneEq) {
  const float m = state.demud;
  const bool cuts = m > 0.0f && state.voiceFound;
  const bool mono = state.audio.channels == 1;
  const LowEndProfile& lowEnd = state.session.lowEnd;
  const float boomHz = std::clamp(1.5f * lowEnd.f0, 140.0f, 320.0f);
  BuildUp boomBand;
  if (cuts && mono && !toneEq.empty()) {
    // The voice level and the boom measure both read what the EQ writes: on a mono take
    // the voice level's K-weighted frames and the boom measure's bands follow the EQ as
    // stages of one pipeline, and the rest of the two runs side by side after it.
    std::vector<float>& x = state.audio.left;
    std::vector<BiquadSection> chain;
    for (const BiquadCoeffs& c : toneEq) chain.push_back(BiquadSection{c});
    const VoiceTrack& track = state.track();
    FrameMeanSquares frames(track.frameCount, track.hop, static_cast<std::int64_t>(x.size()), state.fs);
    measureBehind(state, 0, boomHz, 0.7071, boomBand, 2, [&](int s, std::int64_t begin, std::int64_t end) {
      if (s == 0) {
        runCascade(std::span<BiquadSection>(chain), x.data() + begin, static_cast<std::size_t>(end - begin));
      } else {
        frames.add(x.data() + begin, begin, end);
      }
    });
    state.refreshMono();
    const std::vector<double> meanSquares = frames.take();
    sideBySide([&] { voiceLevelCurveFrom(x, &meanSquares, state.fs, track, state.curve, state.voiceCurve); },
               [&] { finishBuildUps(state.grid, track, boomBand); });
  } else {
    // The voice level reads what the EQ wrote and takes about as long as the boom
    // measure, so the two run side by side after the EQ.
    if (!toneEq.empty()) {
      runToneEq(toneEq, state.audio);
      state.refreshMono();
    }
    if (!cuts) return;
    // Both only read the mono mix.
    sideBySide([&] { state.refreshVoiceLevel(); }, [&] { measureBuildUp(state, 0, boomHz, 0.7071, boomBand); });
  }
  Report& report = state.report;

  std::vector<float> boomCut;
  const float boom = buildUpCut(state, boomBand, 0.6f, 1.0f, 0.4f, 3.0f, 5.0f * m, boomCut);
  boomBand = BuildUp{};  // its bands are done with
  if (boom >= 0.0f) {
    report.boomHz = boomHz;
    report.boomCutDb = boom;
  }
  const double boomApplyHz = 1.1 * static_cast<double>(boomHz);

  if (!lowEnd.bandFound) {
    if (worthApplying(boom)) applyCut(state, boomCut, kBandLow, boomApplyHz, 0.7071);
    return;
  }
  BuildUp mudBand;
  if (worthApplying(boom) && mono) {
    BandGainChunks boomChunks(state.audio, boomCut, state.grid, kBandLow, 1, boomApplyHz, 0.7071);
    if (boomChunks.stages() == 0) applyBandGain(state.audio, boomCut, state.grid, kBandLow, 1, boomApplyHz, 0.7071);
    measureBehind(state, 1, mudHz, 1.0, mudBand, boomChunks.stages(),
                  [&](int s, std::int64_t begin, std::int64_t end) { boomChunks.run(s, begin, end); });
    state.refreshMono();
    finishBuildUps(state.grid, state.track(), mudBand);
  } else {
    if (worthApplying(boom)) applyCut(state, boomCut, kBandLow, boomApplyHz, 0.7071);
    measureBuildUp(state, 1, mudHz, 1.0, mudBand);
  }
  std::vector<float>().swap(boomCut);

  std::vector<float> mudCut;
  const float mud = buildUpCut(state, mudBand, 0.6f, 0.5f, 0.5f, 2.0f, 7.0f * m, mudCut);
  if (worthApplying(mud)) {
    // The ride reads the voice level of what this stage leaves: on a mono take its
    // K-weighted frames follow the last pass as one more stage of its pipeline.
    BandGainChunks mudChunks(state.audio, mudCut, state.grid, kBandBell, 1, mudHz, 1.0);
    if (mono && mudChunks.stages() > 0 && state.level > 0.0f) {
      const std::vector<float>& x = state.audio.left;
      const VoiceTrack& track = state.track();
      FrameMeanSquares frames(track.frameCount, track.hop, static_cast<std::int64_t>(x.size()), state.fs);
      const int passes = mudChunks.stages();
      pipelineInChunks(static_cast<std::int64_t>(x.size()), BandEnvelopeMeter::kChunk, passes + 1,
                       [&](int s, std::int64_t begin, std::int64_t end) {
                         if (s < passes) {
                           mudChunks.run(s, begin, end);
                         } else {
                           frames.add(x.data() + begin, begin, end);
                         }
                       });
      state.refreshMono();
      state.demudOutputFrames = frames.take();
    } else {
      applyCut(state, mudCut, kBandBell, mudHz, 1.0);
    }
  }
  if (mud >= 0.0f) report.mudCutDb = mud;
}

}  // namespace zd::prep
