// The Vora worker: one pass per batch of requests, in the order clear, set lead, load or
// re-process, save. Every status change takes the mutex on its own; nothing long runs
// under it.
#include <new>
#include <utility>

#include "zuzo/Runner.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace zd::prep {

namespace {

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

void Runner::takeOwnRequestsLocked() {
  leadOrder.wanted = setLead;
  leadOrder.path.clear();
  leadOrder.path.swap(leadPath);
  setLead = false;
  cancelOrder = cancelRequested;
  cancelRequested = false;
}

void Runner::runPass(JobPass& pass) {
  // A load asked for after the cancel goes ahead instead; an unload drops everything.
  const bool cleared = (pass.unload || cancelOrder) && !pass.load;
  if (cleared && pass.unload) {
    loadUnderWay = false;
    dropTakeAside();
    unload();
  } else if (cleared) {
    cancelLoad();
  }
  if (leadOrder.wanted && loadLead(leadOrder.path) && !pass.load && !pass.unload && !cancelOrder) {
    std::string current;
    {
      std::lock_guard<std::mutex> lock(mutex);
      current = status.filePath;
    }
    if (!current.empty()) {
      pass.load = true;
      pass.loadPath = std::move(current);
    }
  }
  if (cleared) return;
  if (pass.load) {
    loadTake(pass.loadPath);
  } else if (pass.process && steps->loaded()) {
    process(0.0f);
  }
  if (pass.save.wanted) saveResult(pass.save);
}

void Runner::unload() {
  withdrawResult();
  seekSeconds.store(0.0);
  positionSeconds.store(0.0);
  {
    std::lock_guard<std::mutex> lock(mutex);
    Status fresh = freshStatusLocked();
    moveLeadFields(status, fresh);
    status = std::move(fresh);
    destroyWaveOverview(overview);
  }
  progress.store(0.0f);
}

void Runner::moveLeadFields(Status& from, Status& to) {
  to.leadPath = std::move(from.leadPath);
  to.leadName = std::move(from.leadName);
  to.leadLoaded = from.leadLoaded;
  to.leadPending = from.leadPending;
  to.leadError = std::move(from.leadError);
  to.leadCount = from.leadCount;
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
  const bool read = readFile(path, lead, info, error);
  AlignProfile profile;
  LeadStats stats;
  bool described = false;
  if (read) {
    const Progress view{nullptr, &newRequest, nullptr, 0.0f, 1.0f};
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
  if (newRequest.load() && (read || error.empty())) {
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

void Runner::cancelLoad() {
  if (!loadUnderWay) {
    // Nothing was being loaded (it finished just before): the stop request as ever.
    unload();
    return;
  }
  loadUnderWay = false;
  if (restoreTakeAside(zuzo::texts::kLoadCancelled, loadName)) return;
  if (hasBlock() && steps->loaded()) {
    // Cancelled while being read: the take on show never left.
    std::lock_guard<std::mutex> lock(mutex);
    status.notice = zuzo::texts::kLoadCancelled;
    status.noticeName = loadName;
    ++status.noticeCount;
    settleLocked(StatusCode::Ready);
    return;
  }
  unload();  // no take was prepared before this one
}

void Runner::setShownTakeAside() {
  if (aside.held || !hasBlock() || !steps->loaded()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    aside.status = status;
    aside.identity = sourceIdentity;
    aside.overview = std::move(overview);
  }
  aside.block = takeBack();
  steps->setTakeAside();
  aside.held = true;
}

bool Runner::restoreTakeAside(const std::string& notice, const std::string& name) {
  if (!aside.held) return false;
  withdrawResult();  // what was loaded since, which has no block yet
  steps->restoreTakeAside();
  publish(aside.block);
  aside.block = nullptr;
  aside.held = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    Status back = std::move(aside.status);
    back.generation = status.generation + 1;
    back.saveCount = status.saveCount;
    back.noticeCount = status.noticeCount + 1;
    back.notice = notice;
    back.noticeName = name;
    back.loadingName.clear();
    back.error.clear();
    back.saving = false;
    moveLeadFields(status, back);
    status = std::move(back);
    overview = std::move(aside.overview);
    sourceIdentity = aside.identity;
    // The knobs show what the take on show was prepared with.
    settings = status.settings;
    settleLocked(StatusCode::Ready);
  }
  destroyWaveOverview(aside.overview);
  aside.status = Status{};
  progress.store(1.0f);
  return true;
}

void Runner::dropTakeAside() noexcept {
  if (!aside.held) return;
  // Taken back from the audio thread when it was set aside: no callback can hold it.
  delete aside.block;
  aside.block = nullptr;
  steps->dropTakeAside();
  destroyWaveOverview(aside.overview);
  aside.held = false;
}

void Runner::cancelledStep(Step step, const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    endReadLocked();
    if (loadOrUnloadWaitingLocked() || cancelRequested) return;
    if (setLead) {
      loadRequested = true;
      loadPath = path;
      return;
    }
    if (step == Step::Read) {
      settleLocked(restingCode());
      return;
    }
  }
  // A take that gave up while being aligned or analysed is not kept half loaded.
  unload();
}

void Runner::loadTake(const std::string& path) {
  const std::string name = fileBaseName(path);
  loadUnderWay = true;
  loadName = name;
  beginRead(name, kReadingMark);

  AudioBuffer take;
  AudioFileInfo info;
  std::string error;
  bool read = false;
  try {
    read = readFile(path, take, info, error);
  } catch (const std::bad_alloc&) {
    take.clear();
    error = zuzo::texts::kNoMemoryForFile;
  }
  if (!read) {
    if (error.empty() && newRequest.load()) {
      cancelledStep(Step::Read, path);
      return;
    }
    loadUnderWay = false;
    if (error.empty()) error = zuzo::texts::kCouldNotReadFile;
    // Beside a take set aside for an earlier load, that take is the one on show again.
    if (!restoreTakeAside(error, name)) readFailed(std::move(error), name);
    return;
  }
  // The take on show waits aside until this one has a result. Not aligned until the
  // alignment says so: the fresh status after the unload.
  setShownTakeAside();
  takeReadFile(path, name, info, leadValid ? StatusCode::Aligning : StatusCode::Analysing);

  if (leadValid) {
    AudioBuffer aligned;
    AlignStats stats;
    std::string message;
    bool ok = false;
    try {
      const Progress view{&progress, &newRequest, nullptr, kAlignBase, kAlignSpan};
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
    } else if (message.empty() && newRequest.load()) {
      cancelledStep(Step::Align, path);
      return;
    } else {
      aligned.clear();
      std::lock_guard<std::mutex> lock(mutex);
      status.alignMessage = message.empty() ? std::string(zuzo::texts::kTakeNotAligned) : message;
    }
  }

  showStep(StatusCode::Analysing);
  std::string message;
  const Progress view{&progress, &newRequest, nullptr, leadValid ? kAnalyseBaseAfterAlign : kAnalyseBase,
                      leadValid ? kAnalyseSpanAfterAlign : kAnalyseSpan};
  steps->setSourceResident(hasBlock());
  if (steps->analyzeTake(take, message, view)) {
    process(leadValid ? kPrepareBaseAfterAlign : kPrepareBase);
    return;
  }
  steps->releaseAudio();
  if (message.empty() && newRequest.load()) {
    cancelledStep(Step::Analyse, path);
    return;
  }
  loadUnderWay = false;
  dropTakeAside();
  failStep(message.empty() ? std::string(zuzo::texts::kCouldNotAnalyze) : message);
}

void Runner::process(float base) {
  Settings snapshot;
  Result result;
  PlaybackBlock* next = nullptr;
  bool published = false;
  renderResult(
      base, [&] { snapshot = settings; },
      [&](const Progress& watch) {
        // While no block plays the source (the first preparation of a take), it may wait
        // out of memory.
        steps->setSourceResident(hasBlock());
        if (!steps->prepareTake(snapshot, result, watch)) return false;
        next = makePlaybackBlock(std::move(result.audio), steps->source(), result.report);
        return true;
      },
      [&] { return next; },
      [&](Status& shown) {
        shown.report = result.report;
        shown.settings = snapshot;
        overview.points = result.points;
        overview.sourceEnvelope = std::move(result.sourceEnvelope);
        overview.preparedEnvelope = std::move(result.preparedEnvelope);
        overview.levelChange = std::move(result.levelChange);
        overview.pointKinds = std::move(result.pointKinds);
        published = true;
      });
  bool failed = false;
  if (!published) {
    std::lock_guard<std::mutex> lock(mutex);
    failed = status.code == StatusCode::Error;
  }
  // A result of its own, or a failure, ends the load: the take shown before it is let go.
  if (published || failed) {
    loadUnderWay = false;
    dropTakeAside();
  }
}

}  // namespace zd::prep
