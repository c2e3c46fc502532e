// The runner's life and its requests; the worker's steps are in RunnerWorker.cpp.
#include "zuzo/Runner.hpp"

#include <utility>

#include "zuzo/Texts.hpp"

namespace zd::prep {

namespace {

// Exact comparison over kControlFields only: setSettings ignores a change in a field that list
// does not name.
bool sameSettings(const Settings& a, const Settings& b) {
  for (float Settings::*field : kControlFields)
    if (a.*field != b.*field) return false;
  return true;
}

constexpr JobSentences kSentences{
    .noThread = zuzo::texts::kNoThread,
    .noMemory = zuzo::texts::kNoMemoryForFile,
    .wentWrong = zuzo::texts::kSomethingWentWrong,
    .couldNotRead = zuzo::texts::kCouldNotReadFile,
    .noMemoryToRender = zuzo::texts::kNoMemoryToProcess,
    .renderFailed = zuzo::texts::kProcessingFailed,
    .nothingToSave = zuzo::texts::kNothingToSaveYet,
    .resultChanged = zuzo::texts::kResultChanged,
};

}  // namespace

Runner::Runner() : Runner(makeDefaultRunnerSteps()) {}

Runner::Runner(std::unique_ptr<RunnerSteps> givenSteps) : JobWorker(kSentences), steps(std::move(givenSteps)) {
  // A null argument falls back to the default steps, because the worker calls through steps
  // without checking it.
  if (!steps) steps = makeDefaultRunnerSteps();
}

Runner::~Runner() {
  // The worker uses the steps, the blocks and the take aside without the mutex, so it has to end
  // before they are torn down.
  stopWorker();
  // The blocks point into the sessions' sources, so they go before the sessions do.
  withdraw();
  // Calls into steps to free the session set aside, so it must precede steps.reset().
  dropTakeAside();
  leadProfile.reset();
  steps.reset();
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
    // An empty path asks for the lead to be removed, hence not pending. A second request before
    // the worker collects the first replaces its path.
    setLead = true;
    leadPath = path;
    status.leadPending = !path.empty();
    status.leadError.clear();
    // Makes a running read, alignment or analysis give up; cancelledStep then queues that take
    // again behind the new lead.
    newRequest.store(true);
  }
  wake.notify_all();
}

void Runner::setSettings(const Settings& next) {
  const Settings n = normalizedSettings(next);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (sameSettings(n, settings)) return;
    settings = n;
    if (!worker.joinable()) return;
    processRequested = true;
    // Alignment and analysis watch newRequest instead, so a settings change does not abort them;
    // process() copies the settings later.
    stopRender.store(true);
  }
  wake.notify_all();
}

void Runner::requestStop(bool& request) {
  playing.store(false);
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!worker.joinable()) return;
    // Work still waiting is dropped, but a load requested after this sets its flag again and wins
    // in runPass.
    loadRequested = false;
    processRequested = false;
    saveRequested = false;
    request = true;
    newRequest.store(true);
  }
  wake.notify_all();
}

void Runner::requestClear() { requestStop(unloadRequested); }

void Runner::requestCancel() { requestStop(cancelRequested); }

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

void Runner::copyOverview(WaveOverview& out) const {
  std::lock_guard<std::mutex> lock(mutex);
  out = overview;
}

Settings Runner::currentSettings() const {
  std::lock_guard<std::mutex> lock(mutex);
  return settings;
}

}  // namespace zd::prep
