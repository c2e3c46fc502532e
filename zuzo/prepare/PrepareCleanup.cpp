#include "zuzo/prepare/PrepareCleanup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "analysis/TakeAnalysis.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/FastMath.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/prepare/WorkingCopy.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/LoudnessCurve.hpp"
#include "zuzo/measure/LowEnd.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/sound/NoiseReduction.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/sound/PhraseRide.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace zd::prep {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Samples a chunk of rideSamples covers: each sample's gain depends on its position alone,
// so the chunks give the same bits on any number of threads.
constexpr std::int64_t kRideChunk = 1 << 16;

// Multiplies every sample by the per-frame gain (dB) interpolated at its frame position.
void rideSamples(std::vector<float>& samples, const std::vector<float>& gainDb, std::int64_t hop) {
  if (gainDb.empty()) return;
  const double h = static_cast<double>(hop);
  float* x = samples.data();
  forEachChunk(static_cast<std::int64_t>(samples.size()), kRideChunk, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) {
      const double position = (static_cast<double>(i) + 0.5) / h - 0.5;
      const float g = interpolateAt(gainDb, position);
      x[i] *= fastPow2CurveOrder(g * kDbToLog2);
    }
  });
}

}  // namespace

float noiseReductionDepth(const Session& session, float c) noexcept {
  float depth = std::clamp((session.noiseFloorDb - session.voiceLevelDb) * 0.9f + 54.0f, 0.0f, 18.0f) * c;
  if (!session.noiseProfile.fromPauses) depth = std::min(depth, 6.0f * c);
  if (depth < 1.0f) return 0.0f;
  return std::min(depth, 24.0f);
}

NoiseEstimate trackingEstimate(const Session& session, const std::vector<float>& blockLevels) {
  NoiseEstimate estimate;
  estimate.measured = session.noiseMeasured;
  estimate.steady = false;
  estimate.marginDb = 3.5f;
  const std::vector<float> audible = levelsAbove(blockLevels, -105.0f);
  estimate.voiceDb = audible.empty() ? -120.0f : loudestLevel(audible);

  std::vector<float> pauses;
  const std::size_t marked = std::min(blockLevels.size(), session.pauseBlocks.size());
  for (std::size_t i = 0; i < marked; ++i) {
    if (session.pauseBlocks[i] != 0) pauses.push_back(blockLevels[i]);
  }
  if (session.noiseMeasured && session.noiseFloorDb <= -109.0f) {
    estimate.noiseDb = -110.0f;
  } else if (pauses.size() >= 5) {
    estimate.noiseDb = percentileRounded(std::move(pauses), 50.0f);
  } else if (audible.size() <= 19) {
    estimate.noiseDb = estimate.voiceDb - 60.0f;
  } else {
    estimate.noiseDb = std::min(percentileRounded(audible, 2.0f), estimate.voiceDb - 40.0f);
  }
  return estimate;
}

float lowCutFromPitch(const VoiceTrack& track, float& medianF0) {
  std::vector<float> pitches;
  const std::size_t frames = std::min(track.voiced.size(), track.f0Hz.size());
  for (std::size_t t = 0; t < frames; ++t) {
    if (track.voiced[t] != 0) pitches.push_back(track.f0Hz[t]);
  }
  float cut = 82.8f;
  medianF0 = 0.0f;
  if (pitches.size() >= 20) {
    medianF0 = percentileRounded(pitches, 50.0f);
    cut = percentileRounded(std::move(pitches), 5.0f) * 0.72f;
  }
  return std::clamp(cut, 55.0f, 110.0f);
}

void applyLowCut(AudioBuffer& audio, double hz) {
  const double rate = audio.sampleRate;
  double f = std::min(hz, 0.4995 * rate);
  if (f < 5.0) f = 5.0;
  const double w = 2.0 * kPi * f / rate;
  // Fourth-order Butterworth: the damping ratios are the cosines of its pole angles, pi/8 and 3 pi/8.
  const BiquadCoeffs first = designHighPass(w, 0.92387953251128674);
  const BiquadCoeffs second = designHighPass(w, 0.38268343236508984);
  for (int ch = 0; ch < audio.channels; ++ch) {
    std::vector<float>& samples = ch == 0 ? audio.left : audio.right;
    BiquadSection sections[2] = {{first}, {second}};
    runCascade(std::span<BiquadSection>(sections), samples.data(), samples.size());
  }
}

bool cleanupStagesHold(const PrepareState& state) noexcept {
  return state.session.cachedCleanup == state.cleanup;  // a NaN on either side never matches
}

void startCleanupRebuild(PrepareState& state) noexcept {
  state.session.cachedCleanup = -1.0f;
  state.session.workingKept.forget();
  state.session.cleanupFigures.forget();
  state.session.forgetSnapshots();
}

bool cleanupFigureHolds(const PrepareState& state, float takenFor) noexcept {
  return cleanupStagesHold(state) && takenFor == state.cleanup;
}

void refreshCleanVoiceLevel(PrepareState& state) {
  CleanupFigures& kept = state.session.cleanupFigures;
  if (cleanupFigureHolds(state, kept.voiceLevelFor)) {
    state.curve = kept.voiceLevelCurve;
    state.voiceCurve = kept.voiceLevel;
    return;
  }
  state.refreshVoiceLevel();
  if (!cleanupStagesHold(state)) return;
  kept.voiceLevelCurve = state.curve;
  kept.voiceLevel = state.voiceCurve;
  kept.voiceLevelFor = state.cleanup;
}

const std::vector<float>& sourceBlockLevels(PrepareState& state) {
  return keptCleanupFigure(state, state.session.cleanupFigures.sourceBlockLevels, [&](std::vector<float>& levels) {
    const Session& session = state.session;
    if (!session.sourceAside) {
      monoBlockLevelsDb(session.source, static_cast<int>(state.hop()), levels);
      return;
    }
    // The source's mix is read back a piece at a time, never whole.
    std::vector<float> right;
    const bool read = blockLevelsOfPieces(
        session.sourceFrames(), static_cast<int>(state.hop()), levels,
        [&](std::int64_t first, std::int64_t n, float* out) {
          const auto from = static_cast<std::size_t>(first);
          const auto count = static_cast<std::size_t>(n);
          if (!session.readSource(0, from, count, out)) return false;
          if (session.source.channels != 2) return true;
          right.resize(count);
          if (!session.readSource(1, from, count, right.data())) return false;
          for (std::size_t i = 0; i < count; ++i) out[i] = (out[i] + right[i]) * 0.5f;
          return true;
        });
    if (!read) {
      levels.clear();
      state.sourceLost = true;
    }
  });
}

void keepWorkingCopy(Session& session) {
  const AudioBuffer& working = session.working;
  std::vector<const std::vector<float>*> parts{&working.left};
  if (working.channels == 2) parts.push_back(&working.right);
  session.workingKept.keep(parts);
}

void releaseWorkingCopy(Session& session, std::vector<float>* leftInto) {
  AudioBuffer& working = session.working;
  if (leftInto != nullptr) leftInto->swap(working.left);
  working.clear();
}

bool restoreWorkingCopy(PrepareState& state) {
  Session& session = state.session;
  AudioBuffer& audio = state.audio;
  audio.sampleRate = session.source.sampleRate;
  audio.channels = session.source.channels;
  std::vector<std::vector<float>*> parts{&audio.left};
  if (audio.channels == 2) parts.push_back(&audio.right);
  if (audio.left.empty()) audio.left.swap(state.spareChannel);
  std::vector<float>().swap(state.spareChannel);
  if (session.workingKept.restore(parts)) return true;
  audio.clear();
  session.cachedCleanup = -1.0f;
  return false;
}

void keepCleanupStages(PrepareState& state) noexcept {
  state.session.cachedCleanup = state.cleanup;
  // The source figures' copy is the run's own copy next.
  if (!state.rebuild.before.empty()) state.spareChannel.swap(state.rebuild.before);
  state.rebuild = CleanupScratch{};
}

bool rebuildWorkingCopy(PrepareState& state) {
  Session& session = state.session;
  if (analysisCopyServes(state.cleanup) && session.analysedCopy.channels > 0) {
    session.working = std::move(session.analysedCopy);
    session.analysedCopy.clear();
  } else {
    session.analysedCopy.clear();
    if (!session.bringSourceBack()) {
      state.sourceLost = true;
      return false;
    }
    buildWorkingCopy(session, session.working, state.cleanup);
  }
  // No stage reads the whole source again: the later figures read what they need of it
  // back piece by piece.
  session.setSourceAside();
  if (!session.sourceMeasured) {
    // The mono mix (as mixToMono makes it) goes aside piece by piece: the noise reduction,
    // the voice track and the take analysis do not read it.
    const AudioBuffer& working = session.working;
    const float* l = working.left.data();
    const float* r = working.channels == 2 ? working.right.data() : nullptr;
    state.rebuild.beforeKept.keepMade(working.left.size(), [l, r](std::size_t first, std::size_t n, float* out) {
      for (std::size_t i = 0; i < n; ++i) out[i] = r != nullptr ? (l[first + i] + r[first + i]) * 0.5f : l[first + i];
    });
  }
  return true;
}

bool reduceWorkingNoise(PrepareState& state) {
  Session& session = state.session;
  const float c = state.cleanup;
  const float depth = noiseReductionDepth(session, c);
  session.noiseReductionDb = 0.0f;
  if (depth > 0.0f) {
    if (!reduceNoise(session.working, session.noiseProfile, state.progress.narrowed(0.0f, 0.3f), depth,
                     std::min(c, 1.0f))) {
      return false;
    }
    session.noiseReductionDb = depth;
  }
  return true;
}

bool trackWorkingVoice(PrepareState& state) {
  Session& session = state.session;
  // A one-channel working copy is its own mix and is read in place.
  if (session.working.channels != 1) mixToMono(session.working, state.mono);
  const std::vector<float>& mono = session.working.channels == 1 ? session.working.left : state.mono;
  std::vector<float> levels;
  blockLevelsDb(mono, session.blockSize, levels);
  const NoiseEstimate estimate = trackingEstimate(session, levels);
  std::vector<float>().swap(levels);
  return trackVoice(state.fs, mono, session.voiceTrack, state.progress.narrowed(0.3f, 0.18f), &estimate);
}

void cutBelowThePitch(PrepareState& state) {
  Session& session = state.session;
  session.lowCutHz = lowCutFromPitch(session.voiceTrack, session.medianF0Hz);
  applyLowCut(session.working, session.lowCutHz);
}

bool analyseLevelledTake(PrepareState& state) {
  // The take analysis hears the voice levelled, so quiet phrases count as much as loud ones.
  Session& session = state.session;
  // No clean-up stage reads the working copy after this point. A one-channel copy is its
  // own mono mix: its samples move over once set aside.
  std::vector<float>& mono = state.mono;
  const bool ownMix = session.working.channels == 1;
  if (!ownMix) mixToMono(session.working, mono);
  const VoiceTrack& track = session.voiceTrack;
  std::vector<float>& ride = state.rebuild.rideDb;
  // The copy goes aside while the ride is worked out: both only read it (or its mix).
  sideBySide([&] { keepWorkingCopy(session); },
             [&] {
               LoudnessCurve curve;
               loudnessCurve(ownMix ? session.working.left : mono, track, curve, state.fs);
               rideGainCurve(curve, track, ride, nullptr, nullptr, 1.0f, 0.7f, 0.35f, 14.0f);
             });
  releaseWorkingCopy(session, ownMix ? &mono : nullptr);
  rideSamples(mono, ride, state.hop());
  if (isCancelled(state.progress)) return false;
  // Long silences, noise and bleed away from the voice would weigh in the analysis as much
  // as the voice; it hears the voice and its surroundings alone, or the whole take when
  // nothing could be collected.
  std::vector<float> voiced;
  const std::vector<float>& heard = collectVoicedAudio(mono, track, voiced) ? voiced : mono;
  session.takeAnalysis =
      analysis::analyzeTake(heard.data(), static_cast<std::int64_t>(heard.size()), nullptr, state.fs, &chunkSplit());
  // The every-call stages make their own mix; the source figures refill its storage.
  std::vector<float>().swap(voiced);
  state.spareChannel.swap(mono);
  std::vector<float>().swap(mono);
  session.lowEnd = lowEndProfile(session.takeAnalysis);
  return true;
}

bool levelSourceCopy(PrepareState& state) {
  std::vector<float>& before = state.rebuild.before;
  const SampleStash& kept = state.rebuild.beforeKept;
  const VoiceTrack& track = state.session.voiceTrack;
  if (!kept.holds() || kept.partCount() != 1) return false;
  const std::size_t length = kept.partSize(0);
  // The copy's loudness is read as it was kept, piece by piece from the stash, while the
  // copy itself is read back and levelled; both only read the stash.
  bool levelled = false;
  bool measured = true;
  LoudnessCurve curve;
  if (before.empty()) before.swap(state.spareChannel);
  std::vector<float>().swap(state.spareChannel);
  sideBySide(
      [&] {
        before.resize(length);
        levelled = kept.readPiece(0, 0, length, before.data());
        if (levelled) rideSamples(before, state.rebuild.rideDb, state.hop());
      },
      [&] {
        constexpr std::size_t kPiece = 1 << 16;
        std::vector<float> piece(std::min(kPiece, length));
        FrameMeanSquares frames(track.frameCount, track.hop, static_cast<std::int64_t>(length), state.fs);
        for (std::size_t first = 0; measured && first < length; first += kPiece) {
          const std::size_t n = std::min(kPiece, length - first);
          measured = kept.readPiece(0, first, n, piece.data());
          frames.add(piece.data(), static_cast<std::int64_t>(first), static_cast<std::int64_t>(first + n));
        }
        if (measured) loudnessCurveOfFrames(frames.take(), track, curve);
      });
  state.rebuild.beforeKept.forget();
  if (!levelled || !measured) return false;
  state.rebuild.syllableSpreadBefore = curve.syllableSpreadDb;
  state.rebuild.phraseSpreadBefore = curve.phraseSpreadDb;
  return true;
}

bool measureSourceFigures(PrepareState& state) {
  Session& session = state.session;
  if (session.sourceMeasured) return true;
  if (!levelSourceCopy(state)) return false;
  const VoiceTrack& track = session.voiceTrack;
  const std::vector<float>& before = state.rebuild.before;
  session.syllableSpreadBefore = state.rebuild.syllableSpreadBefore;
  session.phraseSpreadBefore = state.rebuild.phraseSpreadBefore;
  sideBySide([&] { session.lowMidsBefore = longTermSpectrum(before, track, session.lowEnd, state.fs); },
             [&] {
               session.sibilanceOverVoiceBefore =
                   measureSibilance(session.takeAnalysis, before, state.grid, track, state.fs);
             });
  session.sourceMeasured = true;
  return true;
}

}  // namespace zd::prep
