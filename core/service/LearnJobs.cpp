// The learn jobs the service thread runs on a completed capture: the take job and the
// reference job, and the build of the learned chains.
//
// Locks: the take store is written under takeMutex alone, by the take job on the service
// thread; the build's fits, on threads of their own, read it without the lock while the build
// waits on the service thread (nothing writes it meanwhile). updateChain takes takeMutex
// itself, so it is never held across that call. settingsMutex and
// statusMutex are taken one after the other (restingPhase, then setStatusText), never nested.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "core/ParamIndex.hpp"
#include "core/ZandrelPlugin.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/learn/LearnFits.hpp"
#include "fit/learn/LearnWork.hpp"
#include "fit/measure/ReferenceProfileBuilder.hpp"
#include "fit/Texts.hpp"
#include "fit/ToneLoop.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"

namespace DISTRHO {

namespace {

namespace texts = zd::fit::texts;

// A take that reached its goal but sounded like a voice for less than this goes on listening,
// when the buffer has room for this much more.
constexpr float kKeepListeningBelowSeconds = 12.0f;
constexpr double kKeepListeningRoomSeconds = 10.0;
constexpr float kKeepListeningExtraSeconds = 30.0f;

// The first fit of a build runs the tone loop's default passes; the others run two.
constexpr int kFirstFitPasses = 0;
constexpr int kLaterFitPasses = 2;

// The analysis of a capture, its frame-wise work split over the threads the fits use (the
// split gives the same analysis on any number of threads).
zd::analysis::TakeAnalysis analyseCapture(const std::vector<float>& samples, double rate) {
  zd::analysis::TakeAnalysis analysis;
  zd::prep::prepareArena()->execute([&] {
    analysis = zd::analysis::analyzeTake(samples.data(), static_cast<int64_t>(samples.size()), nullptr, rate,
                                         &zd::prep::chunkSplit());
  });
  return analysis;
}

}  // namespace

void ZandrelPlugin::endLearnJobWithoutMemory(zd::fit::ListenCapture* capture) noexcept {
  if (capture != nullptr) {
    int32_t held = zd::fit::kCaptureAnalysing;
    capture->state.compare_exchange_strong(held, zd::fit::kCaptureIdle);
  }
  try {
    listenPhase.store(restingPhase());
    setStatusText(texts::kNotEnoughMemoryToBuild);
  } catch (const std::bad_alloc&) {
    listenPhase.store(zd::fit::kPhaseIdle);
  } catch (const std::system_error&) {
    listenPhase.store(zd::fit::kPhaseIdle);
  }
}

void ZandrelPlugin::analyzeTake() {
  zd::fit::ListenCapture& capture = takeCapture;
  try {
    listenPhase.store(zd::fit::kPhaseAnalysingTake);
    setStatusText(texts::kAnalyzingTake);

    std::vector<float> samples = capture.captured();
    const auto count = static_cast<int64_t>(samples.size());
    const double rate = capture.decimatedRate;
    zd::analysis::TakeAnalysis analysis = analyseCapture(samples, rate);

    // A take that reached its goal on little real voice goes on listening while there is room.
    const auto room = static_cast<int64_t>(capture.buffer.size()) - count;
    if (capture.endReason.load() == 1 && analysis.soundingSeconds < kKeepListeningBelowSeconds &&
        capture.state.load() == zd::fit::kCaptureAnalysing &&
        room >= static_cast<int64_t>(rate * kKeepListeningRoomSeconds)) {
      const float heard = capture.voicedSeconds.load();
      char text[kStatusTextSize];
      std::snprintf(text, sizeof text, texts::kStillListeningFormat, static_cast<double>(heard),
                    static_cast<double>(analysis.soundingSeconds));
      capture.goalSeconds.store(heard + kKeepListeningExtraSeconds);
      capture.silentRun = 0;
      capture.endOfInput.store(false);
      capture.endReason.store(0);
      listenPhase.store(zd::fit::kPhaseListening);
      setStatusText(text);
      // Last: from here the feeder owns the record again.
      capture.state.store(zd::fit::kCaptureRunning);
      return;
    }

    capture.state.store(zd::fit::kCaptureIdle);
    if (!analysis.valid) {
      listenPhase.store(restingPhase());
      setStatusText(zd::fit::refusedTakeText(analysis));
      return;
    }

    // The chains learned from the previous take can be brought back.
    {
      std::lock_guard<std::mutex> lock(settingsMutex);
      const bool learnedFromTake = std::any_of(std::begin(learnedSlots), std::end(learnedSlots), [](const auto& s) {
        return s.isOn(zd::chain::idx::kChainOn) && !s.isOn(zd::chain::idx::kBuiltFromStyle);
      });
      if (learnedFromTake) {
        std::copy(std::begin(learnedSlots), std::end(learnedSlots), std::begin(backupSlots.slots));
        backupSlots.voiceModel = voiceModel;
        backupSlots.valid = true;
      }
      backupSlots.inUse.store(false);
    }

    const zd::analysis::VoiceModel model = zd::analysis::makeVoiceModel(analysis);
    const zd::fit::Excerpt excerpt = zd::fit::findExcerpt(count, rate, analysis.frameClasses, analysis.hop);
    {
      std::lock_guard<std::mutex> lock(takeMutex);
      excerptStart = excerpt.start;
      excerptLength = excerpt.length;
      takeSamples = std::move(samples);
      takeAnalysis = std::move(analysis);
      takeRate = rate;
      takeTempo = tempo.load();
      learnedLoudnessKey = -1;
    }

    haveTake.store(true);
    {
      std::lock_guard<std::mutex> lock(levelsMutex);
      levelMatches.clear();
    }
    {
      std::lock_guard<std::mutex> lock(settingsMutex);
      for (zd::chain::Settings& slot : learnedSlots) slot[zd::chain::idx::kChainOn] = 0.0f;
      voiceModel = model;
    }
    learnedCounter.fetch_add(1);
  } catch (const std::bad_alloc&) {
    endLearnJobWithoutMemory(&capture);
    return;
  } catch (const std::system_error&) {
    endLearnJobWithoutMemory(&capture);
    return;
  }
  buildCancel.store(false);
  buildVocalChains(false);
}

void ZandrelPlugin::analyzeReference() {
  zd::fit::ListenCapture& capture = referenceCapture;
  try {
    listenPhase.store(zd::fit::kPhaseAnalysingReference);
    setStatusText(texts::kAnalyzingReference);

    const std::vector<float> samples = capture.captured();
    const double rate = capture.decimatedRate;
    capture.state.store(zd::fit::kCaptureIdle);
    const zd::analysis::TakeAnalysis analysis = analyseCapture(samples, rate);
    if (!analysis.valid) {
      listenPhase.store(restingPhase());
      setStatusText(texts::kNoClearReference);
      return;
    }

    zd::fit::ReferenceProfile profile;
    zd::fit::buildReferenceProfile(profile, analysis, samples.data(), samples.size(), rate);
    {
      std::lock_guard<std::mutex> lock(settingsMutex);
      referenceProfile = profile;
      for (int genre = 0; genre < zd::fit::kGenreCount; ++genre) {
        learnedSlots[zd::fit::LearnJob{genre, 1}.slot()][zd::chain::idx::kChainOn] = 0.0f;
      }
    }
    learnedCounter.fetch_add(1);
    if (!haveTake.load()) {
      listenPhase.store(restingPhase());
      setStatusText(texts::kReferenceCaptured);
      return;
    }
  } catch (const std::bad_alloc&) {
    endLearnJobWithoutMemory(&capture);
    return;
  } catch (const std::system_error&) {
    endLearnJobWithoutMemory(&capture);
    return;
  }
  buildCancel.store(false);
  buildVocalChains(true);
}

void ZandrelPlugin::buildVocalChains(bool referenceOnly) {
  try {
    zd::fit::ReferenceProfile reference;
    {
      std::lock_guard<std::mutex> lock(settingsMutex);
      reference = referenceProfile;
    }
    const bool haveReference = reference.valid();
    const int genre = std::clamp(static_cast<int>(std::lroundf(paramValues[zd::param::kStyle].load())), 0,
                                 zd::fit::kGenreCount - 1);
    const int target =
        zd::fit::currentTarget(paramValues[zd::param::kTarget].load() > 0.5f, haveReference, referenceOnly);
    const zd::fit::WorkList work = zd::fit::buildWorkList(genre, target, haveReference, referenceOnly);

    fitStepsTotal.store(work.count);
    fitStepsDone.store(0);
    listenPhase.store(zd::fit::kPhaseBuilding);
    setStatusText(texts::kBuildingChain);

    // Only the take job writes the take store, and it runs on this thread: for the whole build
    // the store holds still, so the fits read it side by side without its lock, which stays
    // free for updateChain between them.
    const ChainFitter fit = chainFitter != nullptr ? chainFitter : &zd::fit::fitWithToneLoop;
    const std::vector<float>* samples = nullptr;
    const zd::analysis::TakeAnalysis* analysis = nullptr;
    double rate = 0.0;
    float takeTempoNow = 0.0f;
    {
      std::lock_guard<std::mutex> lock(takeMutex);
      samples = &takeSamples;
      analysis = &takeAnalysis;
      rate = takeRate;
      takeTempoNow = takeTempo;
    }
    zd::fit::LearnFitCalls calls;
    calls.fit = [&](int i, zd::chain::Settings& block) {
      const zd::fit::LearnJob job = work.jobs[i];
      fit(block, *analysis, samples->data(), samples->size(), job.genre, job.target == 1 ? &reference : nullptr,
          rate, takeTempoNow, i == 0 ? kFirstFitPasses : kLaterFitPasses, nullptr, &serviceStop, nullptr);
    };
    calls.mayStart = [this] { return !buildCancel.load() && !serviceStop.load(); };
    calls.store = [&](int i, const zd::chain::Settings& block) {
      // Closing the plug-in cuts the fits short; what they left are not chains to keep.
      if (serviceStop.load()) return false;
      {
        std::lock_guard<std::mutex> lock(settingsMutex);
        learnedSlots[work.jobs[i].slot()] = block;
      }
      learnedCounter.fetch_add(1);
      fitStepsDone.fetch_add(1);
      updateChain();
      return true;
    };
    zd::fit::runLearnFits(work.count, zd::fit::fitsAtOnce(fitThreads, work.count, samples->size()), calls);

    int building = zd::fit::kPhaseBuilding;
    if (listenPhase.compare_exchange_strong(building, zd::fit::kPhaseChainReady)) setStatusText(nullptr);
    updateChain();
  } catch (const std::bad_alloc&) {
    endLearnJobWithoutMemory(nullptr);
  } catch (const std::system_error&) {
    endLearnJobWithoutMemory(nullptr);
  }
}

}  // namespace DISTRHO
