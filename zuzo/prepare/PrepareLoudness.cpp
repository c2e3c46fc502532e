// Loudness: one gain brings the take to the target. When its peaks would pass the
// true-peak ceiling, a phase rotation first wins what headroom it can, and then an
// iterated search steers the gain so that the peak limiter settles at about 3 dB of
// reduction at most while the loudness error falls under 0.05 dB.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "zuzo/file/SampleStash.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/WorkSplit.hpp"
#include "zuzo/sound/PeakLimit.hpp"
#include "zuzo/sound/PhaseRotation.hpp"

namespace zd::prep {

namespace {

constexpr int kLimiterAttempts = 5;
constexpr float kSilentLoudness = -69.0f;
constexpr float kLargestTotalGainWithoutVoice = 30.0f;

void scaleAudio(AudioBuffer& audio, float gainDb) noexcept {
  const float g = std::pow(10.0f, gainDb / 20.0f);
  for (float& x : audio.left) x *= g;
  for (float& x : audio.right) x *= g;
}

// The stashed channels into target's, rotated by `rotation` when it has sections and then
// scaled as scaleAudio scales; false when they cannot be read back. The channels come back
// exactly as they were kept (a gain of 1 changes no sample), so the rotation gives the
// bits it gives on the audio it was chosen for.
bool restoreScaled(SampleStash& input, float gainDb, const ChosenRotation& rotation, AudioBuffer& target) {
  const float g = std::pow(10.0f, gainDb / 20.0f);
  if (rotation.sections < 1) {
    if (!input.restoreScaled(0, g, target.left)) return false;
    return target.channels != 2 || input.restoreScaled(1, g, target.right);
  }
  if (!input.restoreScaled(0, 1.0f, target.left)) return false;
  if (target.channels == 2 && !input.restoreScaled(1, 1.0f, target.right)) return false;
  applyChosenRotation(target, rotation);
  scaleAudio(target, gainDb);
  return true;
}

// What reads the limited samples of an attempt, in order: followers[k](x, begin, end) sees
// samples begin .. end - 1 of x once they are limited, each follower a stage of its own.
using LimitedPiece = std::function<void(const float* x, std::int64_t begin, std::int64_t end)>;

// One attempt of the limiter on a one-channel take as one pipeline over the limiter's
// blocks: the samples read back from `input` and rotated by `rotation` when an input is
// given (else taken as they are in x), scaled by the attempt's gain, limited and handed to
// the followers, each block through every step while later blocks are on earlier ones;
// the same bits as the steps one after another over the whole take.
// `largestMagnitude` is at least the magnitude of every sample before the gain. False
// when the input cannot be read back.
bool limitOneChannel(std::vector<float>& x, const SampleStash* input, const ChosenRotation& rotation, double fs,
                     float gainDb, float ceilingDb, float largestMagnitude, const std::vector<LimitedPiece>& followers,
                     float& reduction) {
  if (input != nullptr) {
    if (!input->holds() || input->partCount() < 1) return false;
    x.resize(input->partSize(0));
  }
  const auto n = static_cast<std::int64_t>(x.size());
  const float g = std::pow(10.0f, gainDb / 20.0f);
  RotationSections rotating(input != nullptr ? rotation : ChosenRotation{}, fs);
  PeakLimitInBlocks limiter(x.data(), n, fs, ceilingDb, largestMagnitude * g * 1.01f);
  constexpr std::int64_t kBlock = PeakLimitInBlocks::kBlock;
  const std::int64_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<std::int64_t> limitedAfter(static_cast<std::size_t>(blocks), 0);  // frames limited, by block
  std::vector<std::int64_t> followed(followers.size(), 0);                       // frames each follower saw
  bool read = true;
  const int reading = input != nullptr ? 1 : 0;
  const int scaling = reading + rotating.count();
  const int limiting = scaling + 1;
  float* samples = x.data();
  pipelineInChunks(n, kBlock, limiting + 1 + static_cast<int>(followers.size()),
                   [&](int s, std::int64_t begin, std::int64_t end) {
    const std::int64_t b = begin / kBlock;
    if (s < reading) {
      read = read && input->readPiece(0, static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin),
                                      samples + begin);
    } else if (s < scaling) {
      rotating.run(s - reading, samples + begin, end - begin);
    } else if (s == scaling) {
      for (std::int64_t i = begin; i < end; ++i) samples[i] *= g;
    } else if (s == limiting) {
      limiter.add(b);
      if (b == blocks - 1) reduction = limiter.finish();
      limitedAfter[static_cast<std::size_t>(b)] = b == blocks - 1 ? n : std::min(b * kBlock, n);
    } else {
      const auto k = static_cast<std::size_t>(s - limiting - 1);
      const std::int64_t to = limiter.settled() || b == blocks - 1 ? limitedAfter[static_cast<std::size_t>(b)] : 0;
      if (to > followed[k]) followers[k](samples, followed[k], to);
      followed[k] = std::max(followed[k], to);
    }
  });
  if (n == 0) reduction = limiter.finish();
  return read;
}

// The measures' first reads of a one-channel attempt's output, fed as it is limited.
struct MeasuresBehind {
  MeasuresBehind(const PrepareState& state, std::int64_t length)
      : frames(state.track().frameCount, state.track().hop, length, state.fs) {
    if (!sibilanceMeasurable(state.grid, state.fs)) return;
    sibilance = std::make_unique<BandEnvelopeMeter>(length, state.grid, state.fs,
                                                    sibilanceBand(state.session.takeAnalysis, state.fs), band,
                                                    &overallBand, &overallLevels);
  }
  void follow(std::vector<LimitedPiece>& followers) {
    followers.emplace_back([this](const float* x, std::int64_t begin, std::int64_t end) {
      frames.add(x + begin, begin, end);
    });
    if (sibilance == nullptr) return;
    for (int s = 0; s < sibilance->stages(); ++s) {
      followers.emplace_back([this, s](const float* x, std::int64_t begin, std::int64_t end) {
        sibilance->run(s, x, begin, end);
      });
    }
  }
  // Into the figures the measures read.
  void handOver(KnownOutputFigures& known) {
    known.frames = frames.take();
    known.framesKnown = true;
    if (sibilance == nullptr) return;
    sibilance->finish();
    known.sibilanceBand = std::move(band);
    known.sibilanceOverall = std::move(overallLevels);
    known.sibilanceKnown = true;
  }

  FrameMeanSquares frames;
  std::vector<float> band;
  EnvelopeBand overallBand = sibilanceOverall();
  std::vector<float> overallLevels;
  std::unique_ptr<BandEnvelopeMeter> sibilance;
};

// The integrated loudness and the true peak, measured side by side.
void loudnessAndPeak(const AudioBuffer& audio, float& loudness, float& truePeak) {
  sideBySide([&] { loudness = integratedLoudness(audio, 0.0f); }, [&] { truePeak = truePeakDb(audio); });
}

}  // namespace

bool reachLoudness(PrepareState& state) {
  const float target = stageValue(Control::targetLufs, state.targetSetting);
  const float ceiling = peakCeilingDb(target);
  Report& report = state.report;
  AudioBuffer& audio = state.audio;

  float gain = 0.0f;
  float limiter = 0.0f;
  float loudness = 0.0f;
  float peak = 0.0f;
  ChosenRotation rotation;  // with sections, the audio is no longer the row's input but its rotation
  bool rotate = false;
  // The cascades a rotation may keep are judged while the loudness and the peak are
  // measured, before they tell whether one is needed: the trials aim at no headroom. A run
  // that starts from the state the walk kept in front of this row reads them from there.
  const bool mayRotate = state.level > 0.0f && state.voiceFound;
  StageSnapshot* snapshot = state.rowSnapshot;
  // A snapshot the walk is keeping anew (its row not set yet) holds an earlier state.
  const bool figuresKept = snapshot != nullptr && snapshot->row >= 0 && snapshot->inputLoudnessKept &&
                           (!mayRotate || snapshot->inputTrialsKept);
  std::vector<RotationTrial> trials;
  const auto measureAndChoose = [&] {
    if (figuresKept) {
      loudness = snapshot->inputLoudness;
      peak = snapshot->inputTruePeak;
      if (mayRotate) trials = snapshot->inputTrials;
    } else {
      sideBySide([&] { loudnessAndPeak(audio, loudness, peak); },
                 [&] {
                   if (mayRotate) trials = judgeRotations(audio);
                 });
    }
    rotate = loudness > kSilentLoudness && mayRotate && peak + (target - loudness) > ceiling;
    if (rotate) rotation = pickRotation(trials, peak + (target - loudness) - ceiling + 0.3f);
  };
  // The row's input, for the limiter's attempts after the first: the walk's snapshot in
  // front of this row, kept side by side with the measuring and the choice of a rotation
  // (all only read the audio), else, when the walk keeps none, a stash of the stage's own,
  // kept the same way. Only the attempt's own copy is then in memory, and each attempt
  // rotates what it reads back again, which costs less than writing the rotated audio out.
  SampleStash own;
  SampleStash* input = state.rowInput;
  if (state.inputKeeper) {
    state.keepInputBeside(measureAndChoose);
  } else if (input != nullptr && input->holds()) {
    measureAndChoose();
  } else {
    input = &own;
    sideBySide(
        [&] {
          std::vector<const std::vector<float>*> parts{&audio.left};
          if (audio.channels == 2) parts.push_back(&audio.right);
          own.keep(parts);
        },
        measureAndChoose);
  }
  if (snapshot != nullptr && snapshot->row >= 0 && !figuresKept) {
    snapshot->inputLoudness = loudness;
    snapshot->inputTruePeak = peak;
    snapshot->inputLoudnessKept = true;
    snapshot->inputTrials = std::move(trials);
    snapshot->inputTrialsKept = mayRotate;
  }
  const bool oneChannel = audio.channels == 1;
  if (loudness > kSilentLoudness) {
    if (rotate) {
      // A one-channel take is weighed for its loudness behind the rotation, piece by piece.
      MonoLoudnessMeter meter(audio.sampleRate, oneChannel ? static_cast<std::int64_t>(audio.left.size()) : 0);
      applyChosenRotation(audio, rotation, [&meter](const float* x, std::int64_t n) { meter.add(x, n); });
      report.phaseHeadroomDb = rotation.sections > 0 ? rotation.headroomDb : 0.0f;
      if (report.phaseHeadroomDb > 0.0f) {
        if (oneChannel) {
          loudness = meter.loudness(0.0f);
          peak = truePeakDb(audio);
        } else {
          loudnessAndPeak(audio, loudness, peak);
        }
      }
    }
    gain = target - loudness;
    if (!state.voiceFound) gain = std::min(gain, kLargestTotalGainWithoutVoice - state.session.inputGainDb);
    const float expected = loudness + gain;

    if (peak + gain <= ceiling) {
      scaleAudio(audio, gain);
    } else {
      const float inputPeakDb = samplePeakDb(audio);
      // At least the magnitude of every sample the attempts start from: each starts from
      // the same samples, read back and rotated again after the first.
      const float inputPeak = std::pow(10.0f, inputPeakDb / 20.0f) * 1.01f;
      gain = std::min(gain, ceiling + 2.8f - inputPeakDb);
      float margin = 0.2f;
      float applied = gain;
      // The first attempt scales the audio in memory, which is the input rotated already;
      // the later ones start again from the input read back. No row from here to the
      // measures reads the mono mix, and the measures make it afresh.
      AudioBuffer scratch = std::move(audio);
      audio.clear();
      std::vector<float>().swap(state.mono);
      // The last attempt's figures describe scratch as it leaves the loop.
      float truePeak = 0.0f;
      float measured = 0.0f;
      bool loudnessMeasured = false;
      // The measures' reads of the last attempt's output, on a one-channel take.
      std::unique_ptr<MeasuresBehind> behind;
      for (int attempt = 0; attempt < kLimiterAttempts; ++attempt) {
        if (isCancelled(state.progress)) return false;
        applied = gain;
        float reduction = 0.0f;
        if (oneChannel) {
          const auto length = static_cast<std::int64_t>(
              attempt == 0 || input == nullptr || !input->holds() ? scratch.left.size() : input->partSize(0));
          MonoLoudnessMeter meter(scratch.sampleRate, length);
          behind.reset();  // the attempt before's go before this one's are made
          behind = std::make_unique<MeasuresBehind>(state, length);
          std::vector<LimitedPiece> followers{
              [&meter](const float* x, std::int64_t begin, std::int64_t end) { meter.add(x + begin, end - begin); }};
          behind->follow(followers);
          if (!limitOneChannel(scratch.left, attempt == 0 ? nullptr : input, rotation, scratch.sampleRate, gain,
                               ceiling - margin, inputPeak, followers, reduction)) {
            return false;
          }
          loudnessMeasured = reduction > 0.0f;
          truePeak = truePeakDb(scratch);
          measured = loudnessMeasured ? meter.loudness(0.0f) : gain + loudness;
        } else {
          if (attempt == 0) {
            scaleAudio(scratch, gain);
          } else if (!restoreScaled(*input, gain, rotation, scratch)) {
            return false;
          }
          reduction = limitPeaks(scratch, ceiling - margin);
          loudnessMeasured = reduction > 0.0f;
          if (loudnessMeasured) {
            loudnessAndPeak(scratch, measured, truePeak);
          } else {
            truePeak = truePeakDb(scratch);
            measured = gain + loudness;
          }
        }
        const float error = std::min(3.0f - reduction, expected - measured);
        limiter = reduction;
        if (std::fabs(error) < 0.05f && truePeak <= ceiling + 0.01f) break;
        if (truePeak > ceiling + 0.01f) margin += (truePeak - ceiling) + 0.05f;
        gain += error;
      }
      if (truePeak > ceiling) {
        scaleAudio(scratch, ceiling - truePeak);
      } else {
        state.output = KnownOutputFigures{};
        state.output.loudnessKnown = loudnessMeasured;
        state.output.loudness = measured;
        state.output.truePeakKnown = true;
        state.output.truePeak = truePeak;
        if (behind != nullptr) behind->handOver(state.output);
      }
      audio = std::move(scratch);
      gain = applied;
    }
  }
  report.totalGainDb = gain + state.session.inputGainDb;
  report.limiterMaxDb = limiter;
  report.targetLufs = target;
  report.ceilingDb = ceiling;
  return true;
}

}  // namespace zd::prep
