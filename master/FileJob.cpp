#include "master/FileJob.hpp"

#include <system_error>

#include "master/Texts.hpp"

namespace zd::master {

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

// Loading, analysing, rendering and saving join this loop later; until then the commands stay
// set as the requesters left them, and the loop only waits for quit.
void FileJob::run() {
  {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, [this] { return quit; });
  }
  workerEnded.store(true);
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

void FileJob::copyStatus(Status& out) const {
  std::lock_guard<std::mutex> lock(mutex);
  out = status;
  out.progress = progress.load();
}

FileJob::Status FileJob::statusCopy() const {
  Status copy;
  copyStatus(copy);
  return copy;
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
