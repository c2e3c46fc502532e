// Boom and mud build-ups: the low band under about 1.5 x the singer's pitch and the mud
// band are lowered only where and while they build up against the voice, so a voice that
// is full by nature keeps its body. Part of the de-mud stage, after the static tone EQ.
//
// Every step here is a long recursive filter over the take, and each measure reads what
// the step before it wrote. On a mono take the channel is the mix the measures read, so a
// measure runs as pipeline stages right behind the step that writes its input (the tone
// EQ ahead of the boom measure, the boom cut ahead of the mud measure): each filter still
// runs its whole input in order, so the bits are those of one pass after another.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp/filters/BiquadSection.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/WorkSplit.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/sound/BuildUps.hpp"

namespace zd::prep {

namespace {

// The tone EQ's sections, one chain a channel, run a chunk at a time: each section goes on
// from its own state, so chunk after chunk gives the bits of one whole pass a section.
class ToneEqChunks {
 public:
  ToneEqChunks(const std::vector<BiquadCoeffs>& sections, AudioBuffer& audio) : audio_(audio) {
    for (int ch = 0; ch < std::min(audio.channels, 2); ++ch) {
      std::vector<BiquadSection>& chain = chains_[ch];
      for (const BiquadCoeffs& c : sections) chain.push_back(BiquadSection{c});
    }
  }
  bool empty() const noexcept { return chains_[0].empty(); }

  void run(int channel, std::int64_t begin, std::int64_t end) noexcept {
    std::vector<float>& samples = channel == 0 ? audio_.left : audio_.right;
    end = std::min(end, static_cast<std::int64_t>(samples.size()));
    if (begin >= end) return;
    runCascade(std::span<BiquadSection>(chains_[channel]), samples.data() + begin,
               static_cast<std::size_t>(end - begin));
  }

  // Both channels side by side, each over its whole length.
  void runWhole() {
    if (empty()) return;
    const auto whole = [&](int channel) {
      const std::vector<float>& samples = channel == 0 ? audio_.left : audio_.right;
      run(channel, 0, static_cast<std::int64_t>(samples.size()));
    };
    if (audio_.channels >= 2) {
      sideBySide([&] { whole(0); }, [&] { whole(1); });
    } else {
      whole(0);
    }
  }

 private:
  AudioBuffer& audio_;
  std::vector<BiquadSection> chains_[2];
};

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
  ToneEqChunks eq(toneEq, state.audio);
  const LowEndProfile& lowEnd = state.session.lowEnd;
  const float boomHz = std::clamp(1.5f * lowEnd.f0, 140.0f, 320.0f);
  BuildUp boomBand;
  if (cuts && mono) {
    const int eqStages = eq.empty() ? 0 : 1;
    measureBehind(state, 0, boomHz, 0.7071, boomBand, eqStages,
                  [&](int, std::int64_t begin, std::int64_t end) { eq.run(0, begin, end); });
    if (!eq.empty()) state.refreshMono();
    // Both only read the mono mix.
    sideBySide([&] { state.refreshVoiceLevel(); }, [&] { finishBuildUps(state.grid, state.track(), boomBand); });
  } else {
    if (!eq.empty()) {
      eq.runWhole();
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
  if (worthApplying(mud)) applyCut(state, mudCut, kBandBell, mudHz, 1.0);
  if (mud >= 0.0f) report.mudCutDb = mud;
}

}  // namespace zd::prep
