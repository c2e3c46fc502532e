/*
 * Masters one song on a worker thread and keeps a status that other threads copy. A request sets a
 * flag under the mutex and wakes the worker, whose runPass serves what the pass holds. load reads
 * and analyses, then goes on to process; process alone repeats the render from the song the engine
 * still holds. The playback record keeps a pointer into the engine's source, so it has to be
 * withdrawn before that source changes or goes.
 */
#include "master/job/FileJob.hpp"

#include <new>
#include <utility>

#include "master/MeasurementLayout.hpp"
#include "master/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace zd::master {
namespace {

// The shares of the job's progress: decoding, analysing a loaded file, then the render.
constexpr float kDecodingProgress = 0.01f;
// The analysis runs from 0.08 to 0.08 + 0.17 = 0.25, where the render after a load begins; change
// these three constants together or the progress jumps.
constexpr float kAnalysisBase = 0.08f;
constexpr float kAnalysisSpan = 0.17f;
constexpr float kRenderBaseAfterLoad = 0.25f;

constexpr prep::JobSentences kSentences{
    .noThread = texts::kNoThreadForMastering,
    .noMemory = texts::kNoMemoryForFile,
    .wentWrong = texts::kMasteringWentWrong,
    .couldNotRead = texts::kCouldNotReadFile,
    .noMemoryToRender = texts::kNoMemoryToProcess,
    .renderFailed = texts::kProcessingFailed,
    .nothingToSave = texts::kNothingToSaveYet,
    .resultChanged = texts::kResultChanged,
};

}  // namespace

FileJob::FileJob() : JobWorker(kSentences) {
  prefs.targetIndex = 0;
  prefs.customLufs = -14.0f;
  prefs.customCeiling = -1.0f;
  initJobReport(status);
}

// The worker calls this class's overrides and uses its engine and prefs, which are destroyed
// before the base is, so it must be stopped here.
FileJob::~FileJob() {
  stopWorker();
  // The record points at the engine's source: it goes before the engine does.
  withdraw();
}

// The flag is set under the mutex, and the notify comes after unlocking so the woken worker need
// not wait for this thread to let go.
void FileJob::requestProcess() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    processRequested = true;
  }
  wake.notify_all();
}

void FileJob::requestUnload() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    unloadRequested = true;
  }
  wake.notify_all();
}

// Wakes nobody: a song already rendered keeps its sound until requestProcess is called too.
void FileJob::setPrefs(const Prefs& next) {
  std::lock_guard<std::mutex> lock(mutex);
  prefs = next;
}

void FileJob::fillSnapshotLocked(Status& out) const {
  out.progress = progress.load();
  out.playing = playing.load();
  out.selection = requestedSource.load();
  out.position = playbackPosition.load();
}

// ----- the worker -----

void FileJob::runPass(prep::JobPass& pass) {
  // A load beats an unload in the same pass, and either one drops a process request: load renders
  // by itself, and after an unload there is no song.
  if (pass.load || !pass.unload) {
    if (pass.load) {
      load(pass.loadPath);
    } else if (pass.process && engine.analysed()) {
      // No reading or analysis comes before this render, so its progress starts at 0.
      process(0.0f);
    }
  } else {
    unload();
  }
  // A save taken with an unload still answers (there is nothing to save then), so a
  // requester waiting on the save counter is never left waiting.
  if (pass.save.wanted) saveResult(pass.save);
}

void FileJob::load(const std::string& path) {
  const std::string name = fileBaseName(path);
  beginRead(name, kDecodingProgress);
  AudioBuffer buffer;
  AudioFileInfo info;
  std::string error;
  if (!readFile(path, buffer, info, error)) {
    if (newRequest.load()) {
      // Given up: a waiting load or unload takes the status over.
      std::lock_guard<std::mutex> lock(mutex);
      endReadLocked();
      // The status is settled only when no load or unload waits, as that request will write its
      // own.
      if (!loadOrUnloadWaitingLocked()) settleLocked(restingCode());
    } else {
      readFailed(std::move(error), name);
    }
    return;
  }

  takeReadFile(path, name, info, State::Analysing);
  bool analysed = false;
  try {
    analysed =
        engine.analyze(buffer, error, prep::Progress{&progress, &newRequest, nullptr, kAnalysisBase, kAnalysisSpan});
  } catch (const std::bad_alloc&) {
    error = texts::kNoMemoryForFile;
  }
  if (analysed) {
    process(kRenderBaseAfterLoad);
    return;
  }
  // Needed after a bad_alloc, which can leave analyze half done.
  engine.clear();
  if (!newRequest.load()) {
    failStep(error.empty() ? texts::kCouldNotAnalyzeFile : error);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The waiting request takes the status over. The lock's block ends before unload below, which
    // locks the same non-recursive mutex.
    if (loadOrUnloadWaitingLocked()) return;
  }
  unload();
  settle(State::None);
}

void FileJob::process(float base) {
  Prefs used;
  FileResult r;
  // The second and third callbacks move the samples and the report lines out of r, so each can run
  // only once.
  renderResult(
      base, [&] { used = prefs; }, [&](const prep::Progress& watch) { return engine.render(used, r, watch); },
      [&] {
        return makePlayback(std::move(r.rendered), &engine.source(), r.inputMeasurement[measure::kTruePeak],
                            r.loudnessChange);
      },
      [&](Status& shown) {
        shown.inputMeasurement = r.inputMeasurement;
        shown.outputMeasurement = r.outputMeasurement;
        shown.settings = r.settings;
        shown.report = std::move(r.report);
        shown.loudnessChange = r.loudnessChange;
        shown.sourceSampleRate = r.sourceSampleRate;
        shown.sourceChannels = r.sourceChannels;
        // The choices this render used, even if setPrefs has changed prefs since.
        shown.prefs = used;
      });
}

void FileJob::unload() {
  withdrawResult();
  requestedSource.store(0);
  playbackPosition.store(0);
  {
    std::lock_guard<std::mutex> lock(mutex);
    status = freshStatusLocked();
    initJobReport(status);
    sourceIdentity = FileIdentity();
  }
  progress.store(0.0f);
}

}  // namespace zd::master

namespace zd {

void initJobReport(master::FileJob::Status& status) {
  status.inputMeasurement = master::Measurement();
  status.outputMeasurement = master::Measurement();
  status.settings = master::ChainSettings();
  status.report.clear();
  status.loudnessChange = 0.0f;
  status.sourceSampleRate = 48000.0;
  status.sourceChannels = 2;
}

}  // namespace zd
