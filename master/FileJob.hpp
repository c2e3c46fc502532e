#pragma once
// zd::master::FileJob: masters a song file in the background. So far: its members, its status
// record, the start request and the lifecycle of its worker (started by the first start,
// stopped and joined by the destructor). The worker does not carry out the commands yet: it
// leaves them set, waiting only for quit.
//
// Threads: requesters (main thread) and the worker share the commands, paths, options and the
// status under `mutex`; progress and playback controls are atomics. Requesters notify `wake`
// after unlocking.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Measurement.hpp"
#include "master/Prefs.hpp"
#include "master/Records.hpp"

namespace zd::master {

class FileJob {
 public:
  struct Status {
    int32_t state = 0;  // 0 none, 1 loading, 2 analysing, 3 processing, 4 ready, 5 error
    bool busy = false;
    bool saving = false;
    bool hasResult = false;
    float progress = 0.0f;
    int32_t resultGeneration = 0;
    std::string filePath;
    std::string fileName;
    std::string format;
    int32_t channels = 0;
    double sampleRate = 0.0;
    double duration = 0.0;
    std::string loadingName;
    std::string error;
    std::string noticeText;
    std::string noticeName;
    int32_t noticeCount = 0;
    std::string savedPath;
    std::string saveError;
    int32_t saveCounter = 0;
    Prefs prefs;
    // The report block.
    Measurement inputMeasurement;
    Measurement outputMeasurement;
    ChainSettings settings;
    std::vector<ReportLine> report;
    float loudnessChange = 0.0f;
    double sourceSampleRate = 48000.0;
    int32_t sourceChannels = 2;
    // Filled by the copier from the job's playback controls.
    bool playing = false;
    int32_t selection = 0;
    int64_t position = 0;
  };

  FileJob();
  ~FileJob();
  FileJob(const FileJob&) = delete;
  FileJob& operator=(const FileJob&) = delete;

  // Under `mutex`: a copy of the status.
  Status copyStatus() const;

  // Asks for `path` to be loaded and mastered; starts the worker on first use. When no thread
  // can be had, the status says so and nothing is asked.
  void start(const std::string& path);

  mutable std::mutex mutex;
  std::condition_variable wake;
  uint8_t quit = 0;
  uint8_t load = 0;
  uint8_t process = 0;
  uint8_t save = 0;
  uint8_t unload = 0;
  std::string loadPath;
  std::string savePath;
  int32_t bitDepth = 24;
  int32_t saveGeneration = 0;
  Prefs prefs;
  Status status;
  std::thread worker;
  std::atomic<bool> workerEnded{false};
  std::atomic<bool> newRequest{false};
  std::atomic<uint8_t> stop{0};
  std::atomic<float> progress{0.0f};

 private:
  // The worker thread's body.
  void run();
  // Under `mutex`, when no worker thread could be started.
  void failToStart();
};

}  // namespace zd::master

namespace zd {

// Puts the report block of a master job status at its start: default measurements and
// chain settings, no report lines, no change, 48 kHz, 2 channels.
void initJobReport(master::FileJob::Status& status);

}  // namespace zd
