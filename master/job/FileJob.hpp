#pragma once
// zd::master::FileJob: masters a song file in the background. Its worker thread, its load,
// process, unload and save requests, its status copy and the save are the job skeleton's
// (zuzo/JobWorker.hpp), shared with the Vora runner; the steps are the job's own. The worker
// loads, analyses and renders the song (FileEngine), hands the master and its source to the
// audio side through the Vora player's hand-over, and saves the master as a WAV on request.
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
// `stopRender`, `progress` and the playback controls are atomics.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/job/FileEngine.hpp"
#include "master/Measurement.hpp"
#include "master/job/Playback.hpp"
#include "master/Prefs.hpp"
#include "master/Records.hpp"
#include "zuzo/JobWorker.hpp"

namespace zd::master {

// What the job is doing. The numbers are fixed: they are the states the status has always
// carried.
enum class FileJobState : int32_t {
  None = 0,
  Loading = 1,
  Analysing = 2,
  Processing = 3,
  Ready = 4,
  Error = 5,
};

// What requesters copy of the job (FileJob::Status). It stands before the job because the
// job skeleton, the job's base, holds it.
struct FileJobStatus {
  FileJobState state = FileJobState::None;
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
  std::string fileNote;  // what to say beside the loaded file (its header's length unfilled), or empty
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

// The job's names for what the job skeleton writes into its status.
struct FileJobStatusNames {
  using Status = FileJobStatus;
  using Code = FileJobState;
  static constexpr Code Status::*code = &Status::state;
  static constexpr int32_t Status::*generation = &Status::resultGeneration;
  static constexpr int32_t Status::*saveCount = &Status::saveCounter;
  static constexpr std::string Status::*notice = &Status::noticeText;
  static constexpr double Status::*seconds = &Status::duration;
  static constexpr Code idle = FileJobState::None;
  static constexpr Code reading = FileJobState::Loading;
  static constexpr Code processing = FileJobState::Processing;
  static constexpr Code ready = FileJobState::Ready;
  static constexpr Code error = FileJobState::Error;
};

class FileJob final : private prep::JobWorker<FileJobStatusNames> {
 public:
  using State = FileJobState;
  using Status = FileJobStatus;

  FileJob();
  ~FileJob();
  FileJob(const FileJob&) = delete;
  FileJob& operator=(const FileJob&) = delete;

  // ----- requests -----

  // Asks for `path` to be loaded and mastered; starts the worker on first use. When no thread
  // can be had, the status says so and nothing is asked.
  void start(const std::string& path) { requestLoad(path); }
  // Saves the result of `generation` (the status's result generation the requester showed)
  // as a WAV of `bitDepth` at `path`. Without a worker there is no result, and nothing is
  // asked.
  using JobWorker::requestSave;
  // Renders the loaded song again with the current prefs.
  void requestProcess();
  // Lets go of the song and its result.
  void requestUnload();
  // The choices the next render uses.
  void setPrefs(const Prefs& next);

  // ----- what requesters read -----

  // The status under `mutex`, with its snapshot fields filled from the job's progress and
  // playback controls; `out`'s storage is reused.
  using JobWorker::copyStatus;
  using JobWorker::statusCopy;

 private:
  friend struct FileJobTestAccess;

  // The job skeleton's hooks.
  void runPass(prep::JobPass& pass) override;
  void unload() override;
  void releaseSource() noexcept override { engine.clear(); }
  void fillSnapshotLocked(Status& out) const override;

  // The worker's steps.
  void load(const std::string& path);
  void process(float base);

  Prefs prefs;  // under mutex: the choices the next render uses

  FileEngine engine;  // worker only
  // The playback controls besides the player's own: the position shown in the status.
  std::atomic<int64_t> playbackPosition{0};
};

}  // namespace zd::master

namespace zd {

// Puts the report block of a master job status at its start: default measurements and
// chain settings, no report lines, no change, 48 kHz, 2 channels.
void initJobReport(master::FileJob::Status& status);

}  // namespace zd
