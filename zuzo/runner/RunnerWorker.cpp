// The Vora worker: one pass per batch of requests, in the order clear, set lead, load or
// re-process, save. Every status change takes the mutex on its own; nothing long runs
// under it.
#include <new>
#include <system_error>
#include <utility>


#include "zuzo/Runner.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/OutputNames.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd::prep {

namespace {

constexpr double kReadLimitSeconds = 1200.0;
constexpr float kLargestShiftSeconds = 1.5f;

constexpr float kReadingMark = 0.02f;
constexpr float kAlignBase = 0.04f;
constexpr float kAlignSpan = 0.10f;
constexpr float kAnalyseBase = 0.08f;
constexpr float kAnalyseSpan = 0.12f;
constexpr float kAnalyseBaseAfterAlign = 0.14f;
constexpr float kAnalyseSpanAfterAlign = 0.08f;
constexpr float kPrepareBase = 0.20f;
constexpr float kPrepareBaseAfterAlign = 0.22f;

}  // namespace

void Runner::workerLoop() {
  for (;;) {
    Pass pass;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] {
        return quit || loadRequested || reprocessRequested || saveRequested || clearRequested || setLead;
      });
      if (quit) return;
      pass.load = loadRequested;
      pass.reprocess = reprocessRequested;
      pass.save = saveRequested;
      pass.clear = clearRequested;
      pass.setLead = setLead;
      // Swapped out rather than copied, so taking the batch cannot fail; a request that is
      // put back stores its path again.
      pass.takePath.swap(takePath);
      pass.savePath.swap(savePath);
      pass.leadPath.swap(leadPath);
      pass.saveBits = saveBits;
      pass.saveGeneration = saveGeneration;
      loadRequested = reprocessRequested = saveRequested = clearRequested = setLead = false;
      cancel.store(false);
    }
    runPass(pass);
  }
}

void Runner::runPass(Pass& pass) {
  try {
    const bool cleared = pass.clear && !pass.load;
    if (cleared) clearTake();
    if (pass.setLead && loadLead(pass.leadPath) && !pass.load && !pass.clear) {
      std::string current;
      {
        std::lock_guard<std::mutex> lock(mutex);
        current = status.filePath;
      }
      if (!current.empty()) {
        pass.load = true;
        pass.takePath = std::move(current);
      }
    }
    if (cleared) return;
    if (pass.load) {
      loadTake(pass.takePath);
    } else if (pass.reprocess && steps->loaded()) {
      process(0.0f);
    }
    if (pass.save) save(pass.savePath, pass.saveBits, pass.saveGeneration);
  } catch (const std::bad_alloc&) {
    fail(zuzo::texts::kNoMemoryForFile);
  } catch (...) {
    fail(zuzo::texts::kSomethingWentWrong);
  }
}

void Runner::clearTake() {
  playing.store(false);
  publish(nullptr);
  seekSeconds.store(0.0);
  positionSeconds.store(0.0);
  steps->releaseAudio();
  {
    std::lock_guard<std::mutex> lock(mutex);
    Status fresh;
    fresh.generation = status.generation + 1;
    fresh.saveCount = status.saveCount;
    fresh.noticeCount = status.noticeCount;
    fresh.leadPath = std::move(status.leadPath);
    fresh.leadName = std::move(status.leadName);
    fresh.leadLoaded = status.leadLoaded;
    fresh.leadPending = status.leadPending;
    fresh.leadError = std::move(status.leadError);
    fresh.leadCount = status.leadCount;
    status = std::move(fresh);
    destroyWaveOverview(overview);
  }
  progress.store(0.0f);
}

bool Runner::loadLead(const std::string& path) {
  if (path.empty()) {
    leadValid = false;
    leadProfile.reset();
    leadStats = LeadStats{};
    std::lock_guard<std::mutex> lock(mutex);
    status.leadPath.clear();
    status.leadName.clear();
    status.leadError.clear();
    status.leadLoaded = false;
    status.leadPending = false;
    status.aligned = false;
    status.alignStats = AlignStats{};
    status.alignMessage.clear();
    status.leadCount += 1;
    return true;
  }

  AudioBuffer lead;
  AudioFileInfo info;
  std::string error;
  const bool read = readAudioFile(path, lead, info, error, &cancel, kReadLimitSeconds);
  AlignProfile profile;
  LeadStats stats;
  bool described = false;
  if (read) {
    const Progress view{nullptr, &cancel, nullptr, 0.0f, 1.0f};
    described = steps->describeLead(lead, profile, stats, view);
  }
  lead.clear();

  if (read && described) {
    leadProfile = std::move(profile);
    leadStats = stats;
    leadValid = true;
    std::lock_guard<std::mutex> lock(mutex);
    status.leadPath = path;
    status.leadName = fileBaseName(path);
    status.leadLoaded = true;
    status.leadPending = false;
    status.leadError.clear();
    status.leadCount += 1;
    return true;
  }

  std::lock_guard<std::mutex> lock(mutex);
  if (cancel.load() && (read || error.empty())) {
    // Given up for a newer request: repeated after it, unless a newer lead replaces it.
    if (!quit && !setLead) {
      setLead = true;
      leadPath = path;
      status.leadPending = true;
    }
    return false;
  }
  status.leadPending = false;
  if (!read) {
    status.leadError = error.empty() ? zuzo::texts::kCouldNotReadLead : error;
  } else {
    status.leadError = zuzo::texts::kLeadNotDescribed;
  }
  status.leadCount += 1;
  return true;
}

void Runner::cancelledStep(Step step, const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (quit || loadRequested || clearRequested) return;
    if (setLead) {
      loadRequested = true;
      takePath = path;
      return;
    }
    if (step == Step::Read) {
      status.code = hasBlock() ? StatusCode::Ready : StatusCode::Idle;
      status.busy = false;
      return;
    }
  }
  // A take that gave up while being aligned or analysed is not kept half loaded.
  clearTake();
}

void Runner::loadTake(const std::string& path) {
  const std::string name = fileBaseName(path);
  {
    std::lock_guard<std::mutex> lock(mutex);
    status.loadingName = name;
    status.notice.clear();
    status.noticeName.clear();
    status.code = StatusCode::Reading;
    status.busy = true;
  }
  progress.store(kReadingMark);

  AudioBuffer take;
  AudioFileInfo info;
  std::string error;
  bool read = false;
  try {
    read = readAudioFile(path, take, info, error, &cancel, kReadLimitSeconds);
  } catch (const std::bad_alloc&) {
    take.clear();
    error = zuzo::texts::kNoMemoryForFile;
  }
  if (!read) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      status.loadingName.clear();
    }
    if (error.empty() && cancel.load()) {
      cancelledStep(Step::Read, path);
      return;
    }
    if (error.empty()) error = zuzo::texts::kCouldNotReadFile;
    if (!hasBlock()) {
      clearTake();
      std::lock_guard<std::mutex> lock(mutex);
      status.code = StatusCode::Error;
      status.busy = false;
      status.error = std::move(error);
    } else {
      std::lock_guard<std::mutex> lock(mutex);
      status.notice = std::move(error);
      status.noticeName = name;
      status.noticeCount += 1;
      status.code = StatusCode::Ready;
      status.busy = false;
    }
    return;
  }

  clearTake();
  {
    std::lock_guard<std::mutex> lock(mutex);
    status.filePath = path;
    sourceIdentity = info.identity;
    status.fileName = name;
    status.format = info.format;
    status.channels = static_cast<int>(info.channels);
    status.sampleRate = info.sampleRate;
    status.seconds = info.sampleRate > 0.0 ? static_cast<double>(info.frames) / info.sampleRate : 0.0;
    status.aligned = false;
    status.alignStats = AlignStats{};
    status.alignMessage.clear();
  }

  if (leadValid) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      status.code = StatusCode::Aligning;
      status.busy = true;
    }
    AudioBuffer aligned;
    AlignStats stats;
    std::string message;
    bool ok = false;
    try {
      const Progress view{&progress, &cancel, nullptr, kAlignBase, kAlignSpan};
      ok = steps->alignTake(leadProfile, leadStats, take, aligned, stats, message, kLargestShiftSeconds, view);
    } catch (const std::bad_alloc&) {
      aligned.clear();
      message = zuzo::texts::kNoMemoryToAlign;
    }
    if (ok) {
      take = std::move(aligned);
      std::lock_guard<std::mutex> lock(mutex);
      status.aligned = true;
      status.alignStats = stats;
    } else if (message.empty() && cancel.load()) {
      cancelledStep(Step::Align, path);
      return;
    } else {
      aligned.clear();
      std::lock_guard<std::mutex> lock(mutex);
      status.alignMessage = message.empty() ? std::string(zuzo::texts::kTakeNotAligned) : message;
    }
  }

  {
    std::lock_guard<std::mutex> lock(mutex);
    status.code = StatusCode::Analysing;
    status.busy = true;
  }
  std::string message;
  const Progress view{&progress, &cancel, nullptr, leadValid ? kAnalyseBaseAfterAlign : kAnalyseBase,
                      leadValid ? kAnalyseSpanAfterAlign : kAnalyseSpan};
  if (steps->analyzeTake(take, message, view)) {
    process(leadValid ? kPrepareBaseAfterAlign : kPrepareBase);
    return;
  }
  steps->releaseAudio();
  if (message.empty() && cancel.load()) {
    cancelledStep(Step::Analyse, path);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex);
  status.code = StatusCode::Error;
  status.busy = false;
  status.error = message.empty() ? std::string(zuzo::texts::kCouldNotAnalyze) : message;
}

void Runner::process(float base) {
  Settings snapshot;
  {
    std::lock_guard<std::mutex> lock(mutex);
    snapshot = settings;
    reprocessRequested = false;
    redo.store(false);
    status.code = StatusCode::Processing;
    status.busy = true;
  }
  progress.store(base);

  Result result;
  PlaybackBlock* next = nullptr;
  bool outOfMemory = false;
  bool ok = false;
  try {
    const Progress view{&progress, &cancel, &redo, base, 1.0f - base};
    ok = steps->prepareTake(snapshot, result, view);
    if (ok) next = makePlaybackBlock(std::move(result.audio), steps->source(), result.report);
  } catch (const std::bad_alloc&) {
    ok = false;
    outOfMemory = true;
  }

  if (ok) {
    publish(next);
    {
      std::lock_guard<std::mutex> lock(mutex);
      status.report = result.report;
      status.settings = snapshot;
      status.hasResult = true;
      status.error.clear();
      status.generation += 1;
      overview.points = result.points;
      overview.sourceEnvelope = std::move(result.sourceEnvelope);
      overview.preparedEnvelope = std::move(result.preparedEnvelope);
      overview.levelChange = std::move(result.levelChange);
      overview.pointKinds = std::move(result.pointKinds);
    }
    progress.store(1.0f);
    std::lock_guard<std::mutex> lock(mutex);
    status.code = StatusCode::Ready;
    status.busy = false;
    return;
  }

  if (!outOfMemory && (cancel.load() || redo.load())) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (loadRequested || clearRequested || reprocessRequested || setLead) return;
    }
    settleStatus();
    return;
  }
  if (!hasBlock()) steps->releaseAudio();
  std::lock_guard<std::mutex> lock(mutex);
  status.code = StatusCode::Error;
  status.busy = false;
  status.error = outOfMemory ? zuzo::texts::kNoMemoryToProcess : zuzo::texts::kProcessingFailed;
}

void Runner::save(const std::string& path, int bits, int generation) {
  const PlaybackBlock* current = block.load();
  bool isCurrent = false;
  std::string sourcePath;
  FileIdentity source;
  {
    std::lock_guard<std::mutex> lock(mutex);
    isCurrent = status.hasResult && status.generation == generation;
    if (isCurrent) status.saving = true;
    sourcePath = status.filePath;
    source = sourceIdentity;
  }

  std::string error;
  bool written = false;
  if (isCurrent && current != nullptr) {
    if (isLoadedSource(path, sourcePath, source)) {
      error = zuzo::texts::kSourceNeverOverwritten;
    } else {
      written = writeWavFile(path, current->audio, bits, error, source);
    }
  } else {
    error = current == nullptr ? zuzo::texts::kNothingToSaveYet : zuzo::texts::kResultChanged;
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
  status.saveCount += 1;
}

void Runner::fail(const char* sentence) noexcept {
  playing.store(false);
  publish(nullptr);
  steps->releaseAudio();
  std::lock_guard<std::mutex> lock(mutex);
  status.saving = false;
  status.hasResult = false;
  status.loadingName.clear();
  status.generation += 1;
  destroyWaveOverview(overview);
  status.code = StatusCode::Error;
  status.busy = false;
  try {
    status.error = sentence;
  } catch (const std::bad_alloc&) {
    status.error.clear();
  }
}

void Runner::settleStatus() {
  std::lock_guard<std::mutex> lock(mutex);
  status.code = hasBlock() ? StatusCode::Ready : StatusCode::Idle;
  status.busy = false;
}

}  // namespace zd::prep
