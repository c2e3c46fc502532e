#pragma once
// zd::master::FileJob: masters a song file in the background. It has the Vora runner's shape:
// request flags with their paths and options under one mutex, a pass record for the batch
// the worker takes from them, a status record the requesters copy in one call, and atomics
// for progress and the flags a running step watches. The worker loads, analyses and renders
// the song (FileEngine), hands the master and its source to the audio side through the
// Vora player's hand-over, and saves the master as a WAV on request.
//
// Threads and locks:
// - Requesters (the user interface thread, the plug-in, the command-line driver): start,
//   requestSave, requestProcess, requestUnload, setPrefs, copyStatus and statusCopy. Each
//   takes `mutex` briefly; the requests notify `wake` after unlocking.
// - The worker (started by the first start, joined by the destructor) takes `mutex` only
//   for short reads and writes, never across decoding, analysis, rendering or writing.
//   Nothing it does throws out of it: a failed allocation and any other exception become
//   the job's failure sentences.
// - The audio side reads the published record without locks (the player's rules); the
//   worker frees a record only after the audio side has let go of it.
// `mutex` guards the request flags, the two paths, the save options, `prefs`, `status` and
// the loaded file's identity, all private: other code sees the status only through the copy
// calls (tests reach the rest through FileJobTestAccess). `workerEnded`, `newRequest`,
// `stop`, `progress` and the playback controls are atomics.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/job/FileEngine.hpp"
#include "master/Measurement.hpp"
#include "master/job/Playback.hpp"
#include "master/Prefs.hpp"
#include "master/Records.hpp"
#include "zuzo/Playback.hpp"
#include "zuzo/file/FileIdentity.hpp"

namespace zd::master {

class FileJob : private prep::Player {
 public:
  // What the job is doing. The numbers are fixed: they are the states the status has always
  // carried.
  enum class State : int32_t {
    None = 0,
    Loading = 1,
    Analysing = 2,
    Processing = 3,
    Ready = 4,
    Error = 5,
  };

  struct Status {
    State state = State::None;
    bool busy = false;
    bool saving = false;
    bool hasResult = false;
    float progress = 0.0f;  // filled by the copier from the job's progress
    int32_t resultGeneration = 0;  // +1 on every new result, unload and failure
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

  // ----- requests -----

  // Asks for `path` to be loaded and mastered; starts the worker on first use. When no thread
  // can be had, the status says so and nothing is asked.
  void start(const std::string& path);
  // Saves the result of `generation` (the status's result generation the requester showed)
  // as a WAV of `bitDepth` at `path`. Without a worker there is no result, and nothing is
  // asked.
  void requestSave(const std::string& path, int32_t bitDepth, int32_t generation);
  // Renders the loaded song again with the current prefs.
  void requestProcess();
  // Lets go of the song and its result.
  void requestUnload();
  // The choices the next render uses.
  void setPrefs(const Prefs& next);

  // ----- what requesters read -----

  // The status under `mutex`, with its snapshot fields filled from the job's progress and
  // playback controls; `out`'s storage is reused.
  void copyStatus(Status& out) const;
  Status statusCopy() const;

 private:
  friend struct FileJobTestAccess;

  // What one pass of the worker carries out, taken from the request fields under `mutex`
  // (quit is not part of it: it ends the loop instead).
  struct Pass {
    bool load = false;
    bool process = false;
    bool save = false;
    bool unload = false;
    std::string loadPath;
    std::string savePath;
    int32_t bitDepth = 24;
    int32_t saveGeneration = 0;
  };

  // The worker thread's body, and one pass of it.
  void run();
  void runPass(const Pass& pass);
  // Under `mutex`, when no worker thread could be started.
  void failToStart();
  // The worker's steps.
  void load(const std::string& path);
  void process(float base);
  void save(const std::string& path, int32_t bits, int32_t generation);
  void unload();
  void fail(const char* sentence) noexcept;
  // Under `mutex`: whether a request for another step waits (a superseded step then leaves
  // the status to it).
  bool loadOrUnloadPending() const noexcept { return quit || loadRequested || unloadRequested; }

  mutable std::mutex mutex;
  std::condition_variable wake;

  // Requests, under mutex.
  bool quit = false;
  bool loadRequested = false;
  bool processRequested = false;
  bool saveRequested = false;
  bool unloadRequested = false;
  std::string loadPath;
  std::string savePath;
  int32_t bitDepth = 24;
  int32_t saveGeneration = 0;

  Prefs prefs;    // under mutex: the choices the next render uses
  Status status;  // under mutex

  std::thread worker;  // under mutex: started by the first start
  std::atomic<bool> workerEnded{false};
  // Raised by start and the destructor: a running decode, analysis or render gives up.
  std::atomic<bool> newRequest{false};
  std::atomic<bool> stop{false};  // a render gives up when it is raised; cleared when processing starts
  std::atomic<float> progress{0.0f};

  FileEngine engine;            // worker only
  FileIdentity sourceIdentity;  // under mutex: the loaded song file, never written
  // The playback controls besides the player's own: the position shown in the status.
  std::atomic<int64_t> playbackPosition{0};
};

}  // namespace zd::master

namespace zd {

// Puts the report block of a master job status at its start: default measurements and
// chain settings, no report lines, no change, 48 kHz, 2 channels.
void initJobReport(master::FileJob::Status& status);

}  // namespace zd
