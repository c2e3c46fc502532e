#include "zuzo/prepare/TakeAnalysisStep.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "dsp/DenormalGuard.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/prepare/WorkingCopy.hpp"
#include "zuzo/sound/HumNotches.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/measure/NoiseProfile.hpp"
#include "zuzo/measure/Pauses.hpp"
#include "zuzo/measure/Percentile.hpp"

namespace zd::prep {

namespace {

constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 384000.0;
constexpr float kSilentPeakDb = -100.0f;
constexpr float kWorkingLevelDb = -20.0f;

void sanitise(std::vector<float>& samples) noexcept {
  for (float& x : samples) {
    if (!std::isfinite(x) || std::fabs(x) >= 64.0f) x = 0.0f;
  }
}

// Runs of at least three consecutive samples at or above the threshold, by length.
std::int64_t clippedRunSamples(const std::vector<float>& samples, float threshold) noexcept {
  std::int64_t total = 0;
  std::int64_t run = 0;
  for (const float x : samples) {
    if (std::fabs(x) >= threshold) {
      ++run;
    } else {
      if (run >= 3) total += run;
      run = 0;
    }
  }
  if (run >= 3) total += run;
  return total;
}

void scale(std::vector<float>& samples, float gain) noexcept {
  for (float& x : samples) x *= gain;
}

// Moves the channel decision's result into source and empties audio.
void takeChannels(AudioBuffer& audio, AudioBuffer& source, int mode) {
  if (mode == 0) {
    source.channels = audio.channels;
    source.left.swap(audio.left);
    if (audio.channels == 2) source.right.swap(audio.right);
  } else if (mode == 1) {
    // Folded in place, so the mono take needs no storage of its own.
    float* l = audio.left.data();
    const float* r = audio.right.data();
    for (std::size_t i = 0, n = audio.left.size(); i < n; ++i) l[i] = (l[i] + r[i]) * 0.5f;
    source.channels = 1;
    source.left.swap(audio.left);
  } else {
    source.channels = 1;
    source.left.swap(mode == 3 ? audio.right : audio.left);
  }
  audio.clear();
}

}  // namespace

int decideChannelMode(const float* left, const float* right, std::size_t frames) noexcept {
  double el = 0.0;
  double er = 0.0;
  double x = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double l = left[i];
    const double r = right[i];
    el += l * l;
    er += r * r;
    x += l * r;
  }
  const double corr = x / std::sqrt(std::max(el * er, 1e-30));
  if (er < 0.001 * el) return 2;
  if (el < 0.001 * er) return 3;
  if (corr > 0.98) return 1;
  if (corr < -0.5) return el >= er ? 2 : 3;
  return 0;
}

namespace {

bool measureTake(Session& session, std::string& message, const Progress& progress, bool stashedBeside);

bool analyzeInArena(Session& session, AudioBuffer& audio, std::string& message, const Progress& progress) {
  Report& report = session.report;

  session.loaded = false;
  session.cachedCleanup = -1.0f;
  // What was kept of the last take goes with it.
  session.workingKept.forget();
  session.analysedCopy.clear();
  session.forgetKeptSource();
  session.forgetSnapshots();
  session.sourceMeasured = false;
  report.reset();

  const int channels = audio.channels;
  const double rate = audio.sampleRate;
  const std::size_t frames = channels >= 1 ? audio.left.size() : 0;
  if ((channels != 1 && channels != 2) || !(rate >= kLowestRate && rate <= kHighestRate) ||
      (channels == 2 && audio.right.size() != frames)) {
    message = zuzo::texts::kFormatCannotBePrepared;
    return false;
  }
  if (static_cast<double>(frames) < std::trunc(rate * 0.5)) {
    message = zuzo::texts::kRecordingTooShort;
    return false;
  }

  sanitise(audio.left);
  if (channels == 2) sanitise(audio.right);

  report.sampleRate = rate;
  report.fileChannels = channels;
  report.seconds = static_cast<float>(static_cast<double>(frames) / rate);

  AudioBuffer& source = session.source;
  source.clear();
  source.sampleRate = rate;
  const int mode = channels == 1 ? 0 : decideChannelMode(audio.left.data(), audio.right.data(), frames);
  takeChannels(audio, source, mode);
  report.channelMode = mode;
  report.channels = source.channels;

  // A source that waits in its file while the take prepares is written there beside its
  // analysis, which only reads it too: a one-channel take's goes from memory once its
  // analysis is done, a stereo take's before its mix is made (measureTake sets it aside).
  if (session.sourceResident || source.channels != 1) return measureTake(session, message, progress, false);
  bool measured = false;
  sideBySide([&] { session.stashSource(); }, [&] { measured = measureTake(session, message, progress, true); });
  session.setSourceAside();
  return measured;
}

// The take's figures, its pauses, hum and noise profile. With stashedBeside the source is
// being written to its file meanwhile: it is read only, and left for the caller to set aside.
bool measureTake(Session& session, std::string& message, const Progress& progress, bool stashedBeside) {
  Report& report = session.report;
  const AudioBuffer& source = session.source;
  const double rate = source.sampleRate;
  Measures& before = report.before;
  before.samplePeak = samplePeakDb(source);
  // The analysis copy is made and filtered while the true peak is read and a one-channel
  // source is weighed for its loudness (its gate waits for the input gain, which the copy
  // decides): all only read the source.
  AudioBuffer analysis;
  const bool oneChannel = source.channels == 1;
  MonoLoudnessMeter sourceMeter(rate, oneChannel ? static_cast<std::int64_t>(source.left.size()) : 0);
  sideBySide([&] { before.truePeak = truePeakDb(source); },
             [&] {
               if (before.samplePeak < kSilentPeakDb) return;
               analysis = source;
               removeDcAndRumble(analysis);
             },
             [&] {
               if (oneChannel) sourceMeter.add(source.left.data(), static_cast<std::int64_t>(source.left.size()));
             });
  const float peak = std::pow(10.0f, before.samplePeak / 20.0f);
  if (peak >= 0.985f) {
    const float threshold = 0.9995f * peak;
    std::int64_t clipped = clippedRunSamples(source.left, threshold);
    if (source.channels == 2) clipped += clippedRunSamples(source.right, threshold);
    report.clippedSamples = static_cast<std::int32_t>(std::min<std::int64_t>(clipped, INT32_MAX));
  }
  if (before.samplePeak < kSilentPeakDb) {
    message = zuzo::texts::kRecordingSilent;
    return false;
  }
  if (!progress.report(0.05f)) return false;

  const int blockSize = std::max(1, static_cast<int>(std::lround(0.01 * rate)));
  session.blockSize = blockSize;
  std::vector<float> levels;
  // The mono mix's levels, read from the channels (the same float mix), so that a stereo
  // take's mix need not be made while the source is still in memory.
  monoBlockLevelsDb(analysis, blockSize, levels);

  const std::vector<float> audible = levelsAbove(levels, -100.0f);
  const float loudest = audible.empty() ? kWorkingLevelDb : loudestLevel(audible);
  session.inputGainDb = std::clamp(kWorkingLevelDb - loudest, -40.0f, 80.0f);
  const float gain = std::pow(10.0f, session.inputGainDb / 20.0f);

  // A one-channel take is its own mono mix: the mix is its channel, read in place.
  const bool ownMix = analysis.channels == 1;
  std::vector<float> mixed;
  std::vector<float>& mono = ownMix ? analysis.left : mixed;
  const auto makeMix = [&] {
    if (!ownMix) mixToMono(analysis, mixed);
    scale(analysis.left, gain);
    if (analysis.channels == 2) scale(analysis.right, gain);
    if (!ownMix) scale(mono, gain);
  };
  NoiseEstimate estimate;
  const auto findPausesAndHum = [&] {
    blockLevelsDb(mono, blockSize, levels);
    estimate = estimateNoiseAndVoice(levels, &mono, blockSize, rate);
    markPauses(levels, estimate, session.pauseBlocks);
    session.notches.clear();
    report.humHz = findHum(mono, session.pauseBlocks, blockSize, session.notches, rate);
    report.humNotches = static_cast<std::int32_t>(session.notches.size());
  };
  const auto measureSource = [&] {
    const float gained =
        oneChannel ? sourceMeter.loudness(session.inputGainDb) : integratedLoudness(source, session.inputGainDb);
    before.loudness = gained - session.inputGainDb;
  };
  if (ownMix || session.sourceResident) {
    // The mix costs no memory beside the source here: the source's loudness is measured
    // while the pauses and the hum are found on the analysis copy.
    makeMix();
    sideBySide(measureSource, findPausesAndHum);
    if (!stashedBeside) session.setSourceAside();  // nothing below reads the source
  } else {
    // A stereo take whose source may wait in the file: it goes before its mix is made,
    // written there while its loudness is measured.
    sideBySide(measureSource, [&] { session.stashSource(); });
    session.setSourceAside();
    makeMix();
    findPausesAndHum();
  }
  before.peakToLoudness = before.truePeak - before.loudness;
  if (!progress.report(0.3f)) return false;

  const bool notched = !session.notches.empty();
  if (notched) applyToneNotches(kAnalysisNotchAmount, session.notches, analysis);
  if (!progress.report(0.6f)) return false;

  // A background that is not steady is learned from the quietest frames of the whole take,
  // while the levels of the notched mix are read again: both only read the analysis copy.
  const std::vector<std::uint8_t> noMarks;
  std::vector<float> excess;
  sideBySide(
      [&] {
        learnNoiseProfile(analysis, estimate.steady ? session.pauseBlocks : noMarks, blockSize, session.noiseProfile);
        report.noiseProfileLearned = session.noiseProfile.fromPauses;
        report.steadyTones = findSteadyTones(session.noiseProfile, excess, &report.steadyToneHz, rate);
      },
      [&] {
        if (!notched) return;
        if (!ownMix) mixToMono(analysis, mixed);
        blockLevelsDb(mono, blockSize, levels);
      });

  const std::vector<float> voice = levelsAbove(levels, estimate.voiceDb - 25.0f);
  session.voiceLevelDb = voice.size() >= 5 ? percentileRounded(voice, 50.0f) : estimate.voiceDb - 6.0f;
  std::vector<float> pauses;
  const std::size_t marked = std::min(levels.size(), session.pauseBlocks.size());
  for (std::size_t i = 0; i < marked; ++i) {
    if (session.pauseBlocks[i] != 0) pauses.push_back(levels[i]);
  }
  session.noiseFloorDb = pauses.size() >= 5 ? percentileRounded(std::move(pauses), 50.0f) : estimate.noiseDb;

  session.noiseMeasured = estimate.measured;
  report.pausesSilent = estimate.measured && estimate.noiseDb <= -109.0f;
  report.backgroundUnsteady = estimate.measured && !estimate.steady && estimate.noiseDb > -109.0f;
  // The copy is the first working copy of a preparation whose notches run as deep.
  session.analysedCopy = std::move(analysis);
  session.loaded = true;
  progress.report(1.0f);
  return true;
}

}  // namespace

bool analyzeTake(Session& session, AudioBuffer& audio, std::string& message, const Progress& progress) {
  const DenormalGuard denormals;
  mapLargeBuffers();
  bool analysed = false;
  prepareArena()->execute([&] {
    const DenormalGuard arenaDenormals;
    analysed = analyzeInArena(session, audio, message, progress);
  });
  return analysed;
}

}  // namespace zd::prep
