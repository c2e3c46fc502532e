#include "master/FileJob.hpp"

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
    quit = 1;
  }
  newRequest.store(true);
  stop.store(1);
  wake.notify_all();
  if (worker.joinable()) worker.join();
}

FileJob::Status FileJob::copyStatus() const {
  std::lock_guard<std::mutex> lock(mutex);
  Status copy = status;
  copy.progress = progress.load();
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
