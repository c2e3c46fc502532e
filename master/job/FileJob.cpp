#include "master/job/FileJob.hpp"

#include <new>
#include <system_error>
#include <utility>

#include "master/MeasurementLayout.hpp"
#include "master/Texts.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/OutputNames.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd::master {
namespace {

// The reader's length limit in seconds at 48 kHz.
constexpr double kReadLimitSeconds = 1200.0;
// The shares of the job's progress: decoding, analysing a loaded file, then the render.
constexpr float kDecodingProgress = 0.01f;
constexpr float kAnalysisBase = 0.08f;
constexpr float kAnalysisSpan = 0.17f;
constexpr float kRenderBaseAfterLoad = 0.25f;

}  // namespace

FileJob::FileJob() {
  prefs.targetIndex = 0;
  prefs.customLufs = -14.0f;
  prefs.customCeiling = -1.0f;
  initJobReport(status);
}

FileJob::~FileJob() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    newRequest.store(true);
  }
  stop.store(true);
  wake.notify_all();
  if (worker.joinable()) worker.join();
  // The record points at the engine's source: it goes before the engine does.
  withdraw();
}

void FileJob::start(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!worker.joinable()) {
      try {
        worker = std::thread(&FileJob::run, this);
      } catch (const std::system_error&) {
        failToStart();
        return;
      }
    }
    loadRequested = true;
    unloadRequested = false;
    loadPath = path;
    status.noticeText.clear();
    status.noticeName.clear();
    // A step that is running sees this and gives up, so the newest request wins.
    newRequest.store(true);
  }
  wake.notify_all();
}

void FileJob::failToStart() {
  if (status.hasResult) {
    // The result on show stays; the failure is only a notice beside it.
    status.noticeText = texts::kNoThreadForMastering;
    status.noticeName.clear();
    ++status.noticeCount;
  } else {
    status.error = texts::kNoThreadForMastering;
    status.state = State::Error;
    status.busy = false;
  }
}

void FileJob::requestSave(const std::string& path, int32_t depth, int32_t generation) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!worker.joinable()) return;
    saveRequested = true;
    savePath = path;
    bitDepth = depth;
    saveGeneration = generation;
  }
  wake.notify_all();
}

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

void FileJob::setPrefs(const Prefs& next) {
  std::lock_guard<std::mutex> lock(mutex);
  prefs = next;
}

void FileJob::copyStatus(Status& out) const {
  std::lock_guard<std::mutex> lock(mutex);
  out = status;
  out.progress = progress.load();
  out.playing = playing.load();
  out.selection = requestedSource.load();
  out.position = playbackPosition.load();
}

FileJob::Status FileJob::statusCopy() const {
  Status copy;
  copyStatus(copy);
  return copy;
}

// ----- the worker -----

void FileJob::run() {
  for (;;) {
    Pass pass;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] {
        return quit || loadRequested || processRequested || saveRequested || unloadRequested;
      });
      if (quit) break;
      pass.load = loadRequested;
      pass.process = processRequested;
      pass.save = saveRequested;
      pass.unload = unloadRequested;
      pass.loadPath = loadPath;
      pass.savePath = savePath;
      pass.bitDepth = bitDepth;
      pass.saveGeneration = saveGeneration;
      loadRequested = processRequested = saveRequested = unloadRequested = false;
      newRequest.store(false);
    }
    try {
      runPass(pass);
    } catch (const std::bad_alloc&) {
      fail(texts::kNoMemoryForFile);
    } catch (...) {
      fail(texts::kMasteringWentWrong);
    }
  }
  workerEnded.store(true);
}

void FileJob::runPass(const Pass& pass) {
  if (pass.load || !pass.unload) {
    if (pass.load) {
      load(pass.loadPath);
    } else if (pass.process && engine.analysed()) {
      process(0.0f);
    }
  } else {
    unload();
  }
  // A save taken with an unload still answers (there is nothing to save then), so a
  // requester waiting on the save counter is never left waiting.
  if (pass.save) save(pass.savePath, pass.bitDepth, pass.saveGeneration);
}

void FileJob::load(const std::string& path) {
  const std::string name = fileBaseName(path);
  {
    std::lock_guard<std::mutex> lock(mutex);
    status.loadingName = name;
    status.noticeText.clear();
    status.noticeName.clear();
    status.state = State::Loading;
    status.busy = true;
  }
  progress.store(kDecodingProgress);
  AudioBuffer buffer;
  AudioFileInfo info;
  std::string error;
  if (readAudioFile(path, buffer, info, error, &newRequest, kReadLimitSeconds)) {
    unload();
    {
      std::lock_guard<std::mutex> lock(mutex);
      status.filePath = path;
      status.fileName = name;
      status.format = info.format;
      status.channels = static_cast<int32_t>(info.channels);
      status.sampleRate = info.sampleRate;
      status.duration = info.sampleRate > 0.0 ? static_cast<double>(info.frames) / info.sampleRate : 0.0;
      sourceIdentity = info.identity;
      status.state = State::Analysing;
      status.busy = true;
    }
    bool analysed = false;
    try {
      analysed = engine.analyze(buffer, error,
                                prep::Progress{&progress, &newRequest, nullptr, kAnalysisBase, kAnalysisSpan});
    } catch (const std::bad_alloc&) {
      error = texts::kNoMemoryForFile;
    }
    if (analysed) {
      process(kRenderBaseAfterLoad);
      return;
    }
    engine.clear();
    if (newRequest.load()) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (loadOrUnloadPending()) return;
      }
      unload();
      std::lock_guard<std::mutex> lock(mutex);
      status.state = State::None;
      status.busy = false;
      return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    status.state = State::Error;
    status.busy = false;
    status.error = error.empty() ? texts::kCouldNotAnalyzeFile : error;
    return;
  }

  {
    std::lock_guard<std::mutex> lock(mutex);
    status.loadingName.clear();
  }
  if (newRequest.load()) {
    std::lock_guard<std::mutex> lock(mutex);
    if (loadOrUnloadPending()) return;
    status.state = hasBlock() ? State::Ready : State::None;
    status.busy = false;
    return;
  }
  if (error.empty()) error = texts::kCouldNotReadFile;
  if (hasBlock()) {
    // The result on show stays; the failed file is only a notice beside it.
    std::lock_guard<std::mutex> lock(mutex);
    status.noticeText = error;
    status.noticeName = name;
    ++status.noticeCount;
    status.state = State::Ready;
    status.busy = false;
    return;
  }
  unload();
  std::lock_guard<std::mutex> lock(mutex);
  status.state = State::Error;
  status.busy = false;
  status.error = std::move(error);
}

void FileJob::process(float base) {
  Prefs used;
  {
    std::lock_guard<std::mutex> lock(mutex);
    used = prefs;
    processRequested = false;
    stop.store(false);
    status.state = State::Processing;
    status.busy = true;
  }
  progress.store(base);
  const prep::Progress watch{&progress, &newRequest, &stop, base, 1.0f - base};
  FileResult r;
  bool rendered = false;
  bool outOfMemory = false;
  try {
    rendered = engine.render(used, r, watch);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (rendered) {
    publish(makePlayback(std::move(r.rendered), &engine.source(), r.inputMeasurement[measure::kTruePeak],
                         r.loudnessChange));
    {
      std::lock_guard<std::mutex> lock(mutex);
      status.inputMeasurement = r.inputMeasurement;
      status.outputMeasurement = r.outputMeasurement;
      status.settings = r.settings;
      status.report = std::move(r.report);
      status.loudnessChange = r.loudnessChange;
      status.sourceSampleRate = r.sourceSampleRate;
      status.sourceChannels = r.sourceChannels;
      status.prefs = used;
      status.hasResult = true;
      status.error.clear();
      ++status.resultGeneration;
    }
    progress.store(1.0f);
    std::lock_guard<std::mutex> lock(mutex);
    status.state = State::Ready;
    status.busy = false;
    return;
  }
  if (!outOfMemory && (newRequest.load() || stop.load())) {
    std::lock_guard<std::mutex> lock(mutex);
    if (loadOrUnloadPending() || processRequested) return;
    status.state = hasBlock() ? State::Ready : State::None;
    status.busy = false;
    return;
  }
  if (!hasBlock()) engine.clear();
  std::lock_guard<std::mutex> lock(mutex);
  status.state = State::Error;
  status.busy = false;
  status.error = outOfMemory ? texts::kNoMemoryToProcess : texts::kProcessingFailed;
}

void FileJob::save(const std::string& path, int32_t bits, int32_t generation) {
  const Playback* current = block.load();
  bool isCurrent = false;
  std::string sourcePath;
  FileIdentity source;
  {
    std::lock_guard<std::mutex> lock(mutex);
    isCurrent = status.hasResult && status.resultGeneration == generation;
    if (isCurrent) status.saving = true;
    sourcePath = status.filePath;
    source = sourceIdentity;
  }
  std::string error;
  bool written = false;
  if (isCurrent && current != nullptr) {
    // Mastering in place would destroy the unmastered mix.
    if (isLoadedSource(path, sourcePath, source)) {
      error = zuzo::texts::kSourceNeverOverwritten;
    } else {
      written = writeWavFile(path, current->audio, bits, error, source);
    }
  } else {
    error = current == nullptr ? texts::kNothingToSaveYet : texts::kResultChanged;
  }
  std::lock_guard<std::mutex> lock(mutex);
  status.saving = false;
  if (written) {
    status.savedPath = path;
    status.saveError.clear();
  } else {
    status.savedPath.clear();
    status.saveError = std::move(error);
  }
  ++status.saveCounter;
}

void FileJob::unload() {
  playing.store(false);
  publish(nullptr);
  requestedSource.store(0);
  playbackPosition.store(0);
  engine.clear();
  {
    std::lock_guard<std::mutex> lock(mutex);
    const int32_t generation = status.resultGeneration + 1;
    const int32_t notices = status.noticeCount;
    const int32_t saves = status.saveCounter;
    status = Status();
    initJobReport(status);
    status.resultGeneration = generation;
    status.noticeCount = notices;
    status.saveCounter = saves;
    sourceIdentity = FileIdentity();
  }
  progress.store(0.0f);
}

void FileJob::fail(const char* sentence) noexcept {
  playing.store(false);
  publish(nullptr);
  engine.clear();
  std::lock_guard<std::mutex> lock(mutex);
  status.saving = false;
  status.hasResult = false;
  status.loadingName.clear();
  ++status.resultGeneration;
  status.state = State::Error;
  status.busy = false;
  try {
    status.error = sentence;
  } catch (...) {
    status.error.clear();  // no memory even for the sentence: the state still says what happened
  }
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
