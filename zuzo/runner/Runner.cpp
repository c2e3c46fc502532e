// The runner's life and its requests; the worker's steps are in RunnerWorker.cpp.
#include "zuzo/Runner.hpp"

#include <new>
#include <system_error>
#include <utility>

#include "zuzo/Texts.hpp"

namespace zd::prep {

namespace {

bool sameSettings(const Settings& a, const Settings& b) {
  for (float Settings::*field : kControlFields)
    if (a.*field != b.*field) return false;
  return true;
}

}  // namespace

Runner::Runner() : Runner(makeDefaultRunnerSteps()) {}

Runner::Runner(std::unique_ptr<RunnerSteps> givenSteps) : steps(std::move(givenSteps)) {
  if (!steps) steps = makeDefaultRunnerSteps();
}

Runner::~Runner() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    cancel.store(true);
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
  // The block points into the session's source, so it goes before the session does.
  withdraw();
  leadProfile.reset();
  steps.reset();
}

bool Runner::startWorkerLocked() {
  if (hasWorker) return true;
  try {
    worker = steps->startWorker([this] { workerLoop(); });
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  hasWorker = worker.joinable();
  return hasWorker;
}

void Runner::requestLoad(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!startWorkerLocked()) {
      if (status.hasResult) {
        status.notice = zuzo::texts::kNoThread;
        status.noticeName.clear();
        status.noticeCount += 1;
      } else {
        status.code = StatusCode::Error;
        status.busy = false;
        status.error = zuzo::texts::kNoThread;
      }
      return;
    }
    loadRequested = true;
    clearRequested = false;
    takePath = path;
    status.notice.clear();
    status.noticeName.clear();
    cancel.store(true);
  }
  wake.notify_all();
}

void Runner::requestLead(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!startWorkerLocked()) {
      status.leadPending = false;
      status.leadError = zuzo::texts::kNoThread;
      status.leadCount += 1;
      return;
    }
    setLead = true;
    leadPath = path;
    status.leadPending = !path.empty();
    status.leadError.clear();
    cancel.store(true);
  }
  wake.notify_all();
}

void Runner::setSettings(const Settings& next) {
  const Settings n = normalizedSettings(next);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (sameSettings(n, settings)) return;
    settings = n;
    if (!hasWorker) return;
    reprocessRequested = true;
    redo.store(true);
  }
  wake.notify_all();
}

void Runner::requestSave(const std::string& path, int bits, int generation) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!hasWorker) return;
    saveRequested = true;
    savePath = path;
    saveBits = bits;
    saveGeneration = generation;
  }
  wake.notify_all();
}

void Runner::requestClear() {
  playing.store(false);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!hasWorker) return;
    loadRequested = false;
    reprocessRequested = false;
    saveRequested = false;
    clearRequested = true;
    cancel.store(true);
  }
  wake.notify_all();
}

void Runner::copyForFrame(Status& outStatus, Settings& outSettings, WaveOverview& outOverview,
                          int& overviewGeneration) const {
  std::lock_guard<std::mutex> lock(mutex);
  outStatus = status;
  outSettings = settings;
  // The curves change only with a new result, so an unchanged generation skips them.
  if (overviewGeneration != status.generation) {
    outOverview = overview;
    overviewGeneration = status.generation;
  }
}

void Runner::copyStatus(Status& out) const {
  std::lock_guard<std::mutex> lock(mutex);
  out = status;
}

Status Runner::statusCopy() const {
  std::lock_guard<std::mutex> lock(mutex);
  return status;
}

void Runner::copyOverview(WaveOverview& out) const {
  std::lock_guard<std::mutex> lock(mutex);
  out = overview;
}

Settings Runner::currentSettings() const {
  std::lock_guard<std::mutex> lock(mutex);
  return settings;
}

bool Runner::workerStarted() const {
  std::lock_guard<std::mutex> lock(mutex);
  return hasWorker;
}

}  // namespace zd::prep
