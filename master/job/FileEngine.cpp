#include "master/job/FileEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <tuple>
#include <utility>

#include "dsp/AudioBlock.hpp"
#include "dsp/DenormalGuard.hpp"
#include "master/targeting/BuildSettings.hpp"
#include "master/engine/Engine.hpp"
#include "master/engine/MasterLimiter.hpp"
#include "master/engine/DcOffset.hpp"
#include "master/engine/TruePeakGuard.hpp"
#include "master/targeting/LoudnessTargeting.hpp"
#include "master/report/Report.hpp"
#include "master/analysis/SongAnalyzer.hpp"
#include "master/report/StreamingNotes.hpp"
#include "master/Texts.hpp"
#include "zuzo/measure/WorkSplit.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"

namespace zd::master {
namespace {

bool halted(const prep::Progress& progress) noexcept {
  return (progress.cancel != nullptr && progress.cancel->load()) || (progress.stop != nullptr && progress.stop->load());
}

// What a second, identical channel adds to a BS.1770 loudness: 10 log10(2) LU.
constexpr float kSecondChannelLu = 3.0103f;

// An offset above -60 dBFS: a file that held it and nothing measurable is a DC-only file.
constexpr double kAudibleOffset = 1e-3;

void release(std::vector<float>& samples) noexcept { std::vector<float>().swap(samples); }

// Feeds both channels to a fresh analyzer in measuring blocks, reporting frames fed / all
// frames after each: the meter a block ahead of the frame analysis, the song's peaks beside
// both. False, with `out` untouched, when the progress says stop.
bool measureSong(const std::vector<float>& left, const std::vector<float>& right, double rate,
                 const prep::Progress& progress, Measurement& out) {
  SongAnalyzer analyzer;
  analyzer.prepare(rate);
  const std::size_t frames = left.size();
  const std::size_t blocks = (frames + FileEngine::kMeasureBlock - 1) / FileEngine::kMeasureBlock;
  const auto block = [&](std::size_t b) {
    const std::size_t at = b * FileEngine::kMeasureBlock;
    return std::tuple{left.data() + at, right.data() + at,
                      static_cast<int>(std::min<std::size_t>(FileEngine::kMeasureBlock, frames - at))};
  };
  bool going = true;
  float truePeak = 0.0f, samplePeak = 0.0f;
  SongAnalyzer::FrameGate gates[2];
  prep::prepareArena()->execute([&] {
    prep::sideBySide(
        [&] {
          for (std::size_t s = 0; s <= blocks && going; ++s) {
            prep::sideBySide(
                [&] {
                  if (s >= blocks) return;
                  const auto [l, r, n] = block(s);
                  gates[s % 2] = analyzer.feedMeter(l, r, n);
                },
                [&] {
                  if (s == 0) return;
                  const auto n = std::get<2>(block(s - 1));
                  analyzer.feedSongFrames(left.data(), right.data(),
                                          static_cast<std::int64_t>((s - 1) * FileEngine::kMeasureBlock), n,
                                          gates[(s - 1) % 2]);
                });
            if (s > 0)
              going = progress.report(static_cast<float>(static_cast<double>(std::min(s * FileEngine::kMeasureBlock, frames)) /
                                                         static_cast<double>(frames)));
          }
        },
        [&] {
          SongAnalyzer::songPeaks(left.data(), right.data(), static_cast<std::int64_t>(frames), truePeak, samplePeak);
        });
  });
  if (!going) return false;
  analyzer.addPeaks(truePeak, samplePeak);
  analyzer.measure(out);
  return true;
}

// The chain's filters carry a song a little past its last sample, and the file ends there: a
// source that ends near silence would end its master on a step. Such a master fades out over
// its last kEndFadeSeconds (half a raised cosine); a source that stops loud keeps its hard end.
// At the start the chain begins from rest, so a master starts near silence where its source
// does, unless the offset taken off the sound put a step there: then it fades in the same way.
// Both are decided from the source as read, before its offset came off.
constexpr double kEndFadeSeconds = 0.005;
constexpr float kNearSilence = 0.01f;  // -40 dBFS, the source's first or last sample

float edgeLevel(const AudioBuffer& audio, bool last) noexcept {
  const auto at = [last](const std::vector<float>& x) { return std::abs(last ? x.back() : x.front()); };
  return audio.channels > 1 && !audio.right.empty() ? std::max(at(audio.left), at(audio.right)) : at(audio.left);
}

void fadeEnd(AudioBuffer& master, bool atStart) noexcept {
  const std::size_t frames = master.left.size();
  const std::size_t fade = std::min(frames, static_cast<std::size_t>(kEndFadeSeconds * master.sampleRate));
  for (std::size_t i = 0; i < fade; ++i) {
    // at the end from 1 just inside the fade to 0 at the last sample; at the start the mirror
    const double x = static_cast<double>(i) / static_cast<double>(fade > 1 ? fade - 1 : 1);
    const double c = 0.5 * std::cos(std::numbers::pi * x);
    const auto g = static_cast<float>(atStart ? 0.5 - c : 0.5 + c);
    const std::size_t k = atStart ? i : frames - fade + i;
    master.left[k] *= g;
    if (!master.right.empty()) master.right[k] *= g;
  }
}

void endsAsTheSourceEnds(bool sourceStartsQuiet, bool sourceEndsQuiet, AudioBuffer& master) noexcept {
  if (master.left.empty()) return;
  if (sourceStartsQuiet && edgeLevel(master, false) > kNearSilence) fadeEnd(master, true);
  if (sourceEndsQuiet) fadeEnd(master, false);
}

// An offset as the analyzer words one: dBFS of its size, -300 for none.
float offsetDb(double offset) noexcept {
  const double size = std::fabs(offset);
  return size < 1e-15 ? -300.0f : static_cast<float>(20.0 * std::log10(size));
}

}  // namespace

void FileEngine::clear() noexcept {
  analysed_ = false;
  source_.clear();
  release(source_.left);
  release(source_.right);
  input_ = Measurement();
  sourceChannels_ = 0;
}

bool FileEngine::analyze(AudioBuffer& decoded, std::string& error, const prep::Progress& progress) {
  const DenormalGuard guard;
  clear();
  if (decoded.channels < 1 || decoded.left.size() < 4) {
    error = texts::kFileHoldsNoAudio;
    return false;
  }
  const double rate = decoded.sampleRate;
  if (!(rate >= 8000.0 && rate <= 384000.0)) {
    error = texts::kUnusualSampleRate;
    return false;
  }
  const int32_t channels = decoded.channels;
  source_ = std::move(decoded);
  decoded.clear();
  sourceChannels_ = channels;
  startsQuiet_ = edgeLevel(source_, false) <= kNearSilence;
  endsQuiet_ = edgeLevel(source_, true) <= kNearSilence;
  // DC out before anything is measured or mastered; an offset is what is left when a file
  // holds nothing else, so it names the refusal below.
  const double offsetLeft = removeDc(source_.left, rate);
  const double offsetRight = channels > 1 ? removeDc(source_.right, rate) : offsetLeft;
  const double offset = std::max(std::abs(offsetLeft), std::abs(offsetRight));
  // A mono song stays one channel: it is measured as two equal channels and mastered once. A
  // stereo file whose two channels are equal sample for sample is that song too: every stage
  // gives it the bits it gives the first of its channels.
  const bool equalChannels =
      channels == 2 && source_.right.size() == source_.left.size() &&
      std::memcmp(source_.left.data(), source_.right.data(), source_.left.size() * sizeof(float)) == 0;
  if (channels == 1 || equalChannels) {
    release(source_.right);
    source_.channels = 1;
  }
  const auto frames = static_cast<std::int64_t>(source_.left.size());
  if (frames < static_cast<std::int64_t>(2.0 * rate)) {
    clear();
    error = texts::kShorterThanTwoSeconds;
    return false;
  }
  Measurement measured;
  if (!measureSong(source_.left, source_.channels == 1 ? source_.left : source_.right, rate, progress, measured)) {
    clear();
    return false;
  }
  if (measured[measure::kValid] < 0.5f) {
    clear();
    error = offset > kAudibleOffset ? texts::kOnlyDc : texts::kTooLittleToMeasure;
    return false;
  }
  // The meter heard the mono channel twice; a BS.1770 meter reading the file hears it once.
  if (channels == 1) {
    for (const int i : {measure::kIntegratedLufs, measure::kMaxShortTermLufs, measure::kMaxMomentaryLufs})
      measured[i] -= kSecondChannelLu;
    measured[measure::kPlr] += kSecondChannelLu;
  }
  // The report speaks of the offset the song came with, which the master no longer has.
  measured[measure::kDcLeft] = offsetDb(offsetLeft);
  measured[measure::kDcRight] = offsetDb(offsetRight);
  input_ = measured;
  sourceChannels_ = channels;
  analysed_ = true;
  return true;
}

bool FileEngine::render(const Prefs& prefs, FileResult& result, const prep::Progress& progress) const {
  if (!analysed_) return false;
  const DenormalGuard guard;
  const double rate = source_.sampleRate;
  ChainSettings settings;
  buildSettings(settings, input_, prefs);
  const bool mono = sourceChannels_ == 1;
  const bool once = source_.channels == 1;  // one channel through the chain
  if (mono) {  // no sides to open or pull in
    settings[settings::kWidthOn] = 0.0f;
    settings[settings::kWidthSideDb] = 0.0f;
  }

  // The search renders the song through the chain once and limits it pass by pass; its last
  // pass, at the gain it chose, is the master. It can only fail on a stop: analyze refused
  // every song too short for it.
  SongMaster master;
  if (!targetSongLoudness(settings, input_, source_.left, source_.right,
                          [targeting = progress.narrowed(0.0f, 0.6f)](float f) { return targeting.report(f); }, rate,
                          master))
    return false;
  if (halted(progress)) return false;

  // The chain's output trails its input: the song moves back so that every rendered sample
  // sits where its source sample does, the tail it ran out on silence at its end.
  AudioBuffer& out = result.rendered;
  out.clear();
  out.sampleRate = rate;
  out.channels = once ? 1 : 2;  // until it is measured
  const std::size_t frames = source_.left.size();
  const auto delay = static_cast<std::ptrdiff_t>(master.delay);
  for (std::vector<float>* channel : {&master.left, &master.right}) {
    if (channel->empty()) continue;  // a mono master's right
    std::move(channel->begin() + delay, channel->begin() + delay + static_cast<std::ptrdiff_t>(frames),
              channel->begin());
    channel->resize(frames);
  }
  out.left = std::move(master.left);
  out.right = std::move(master.right);
  if (!progress.narrowed(0.6f, 0.29999995f).report(1.0f)) return false;

  endsAsTheSourceEnds(startsQuiet_, endsQuiet_, out);

  // The limiter's own ceiling (0 dBFS with LIMITER off) held on an 8x meter as well.
  ChainSettings inForce = settings;
  inForce.sanitize();
  prep::prepareArena()->execute(
      [&] { guardTruePeak(out.left, out.right, masterLimiterParameters(inForce).ceiling, master.lookahead); });

  if (!measureSong(out.left, once ? out.left : out.right, rate, progress.narrowed(0.9f, 0.100000024f),
                   result.outputMeasurement))
    return false;
  // A mono master is saved as two equal channels: its target is the loudness of the song on
  // two speakers, and a BS.1770 meter counts a one-channel file's channel once (3 dB under).
  if (once) {
    out.right = out.left;
    out.channels = 2;
  }
  result.inputMeasurement = input_;
  // The report speaks of the saved file: what the search expected is replaced by what the
  // master measures.
  const float outLoudness = result.outputMeasurement[measure::kIntegratedLufs];
  settings[settings::kExpectedLufs] = outLoudness;
  settings[settings::kExpectedTruePeak] = result.outputMeasurement[measure::kTruePeak];
  result.settings = settings;
  const SavedMaster saved{result.outputMeasurement, mono, master.splitLeftOut, master.splitCostLoudness,
                          master.largestLimiterDb};
  result.report = buildReport(input_, settings, VocalInMix(), 0, &saved);
  appendStreamingNotes(result.report, false, outLoudness, result.outputMeasurement[measure::kTruePeak]);
  result.loudnessChange = outLoudness - input_[measure::kIntegratedLufs];
  result.sourceSampleRate = rate;
  result.sourceChannels = sourceChannels_;
  return true;
}

}  // namespace zd::master
