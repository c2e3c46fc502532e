#pragma once
// The Vora job runner: loads a take, times it to a lead vocal, analyses and prepares it,
// hands the result to the player and saves it, one request batch at a time. Its worker
// thread, the requests every job has, the status copy and the save are the job skeleton's
// (zuzo/JobWorker.hpp); the lead request, the steps and the overview are the runner's own.
//
// Threads and locks:
// - User interface thread: the request methods (requestLoad, requestLead, setSettings,
//   requestSave, requestClear, requestCancel). Each takes `mutex` briefly and never waits for the worker.
//   Once per frame the UI calls copyForFrame, which takes `mutex` once and copies `status`
//   and `settings`, and `overview` only when the status's generation changed; then it reads
//   `progress` and the playback atomics without the lock. The other copy calls (copyStatus,
//   statusCopy, copyOverview, currentSettings) take `mutex` for their copy alone; any
//   thread may call them.
// - Vora worker (started by the first load or lead request, joined by the destructor): runs
//   clear, set lead, load or re-process, and save, in that order, for each batch of
//   requests. It takes `mutex` only for short reads and writes of the fields below, never
//   across a read, an analysis or a preparation.
// - Audio thread: renderPlayback only (see zuzo/Playback.hpp); no lock, no allocation.
// `mutex` guards the request flags, the paths, the save options, `settings`, `status` and
// `overview`; all of them are private, seen from outside only through the copy calls (tests
// reach them through RunnerTestAccess). `newRequest` (the cancel), `stopRender` (raised by a
// settings change), `progress` and the playback fields are atomics. The session (inside the
// steps), the lead profile and the take set aside belong to the worker.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "zuzo/JobWorker.hpp"
#include "zuzo/Playback.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/StatusCode.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/runner/RunnerSteps.hpp"

namespace zd::prep {

// What the user interface shows of the runner.
struct Status {
  StatusCode code = StatusCode::Idle;
  bool busy = false;  // Reading, Analysing, Processing or Aligning runs
  bool saving = false;
  bool hasResult = false;
  int generation = 0;  // +1 with every new result, clear and dropped take
  std::string filePath;
  std::string fileName;
  std::string format;
  int channels = 0;
  double sampleRate = 0.0;
  double seconds = 0.0;
  std::string fileNote;  // what to say beside the loaded file (its header's length unfilled), or empty
  std::string loadingName;
  std::string error;
  std::string notice;
  std::string noticeName;
  int noticeCount = 0;
  std::string savedPath;
  std::string saveError;
  int saveCount = 0;
  Settings settings;
  Report report;
  std::string leadPath;
  std::string leadName;
  bool leadLoaded = false;
  bool leadPending = false;
  std::string leadError;
  int leadCount = 0;
  bool aligned = false;
  AlignStats alignStats;
  std::string alignMessage;
};

// The runner's names for what the job skeleton writes into its status.
struct RunnerStatusNames {
  using Status = prep::Status;
  using Code = StatusCode;
  static constexpr Code Status::*code = &Status::code;
  static constexpr int Status::*generation = &Status::generation;
  static constexpr int Status::*saveCount = &Status::saveCount;
  static constexpr std::string Status::*notice = &Status::notice;
  static constexpr double Status::*seconds = &Status::seconds;
  static constexpr Code idle = StatusCode::Idle;
  static constexpr Code reading = StatusCode::Reading;
  static constexpr Code processing = StatusCode::Processing;
  static constexpr Code ready = StatusCode::Ready;
  static constexpr Code error = StatusCode::Error;
};

class Runner final : private JobWorker<RunnerStatusNames> {
 public:
  Runner();
  // With other steps in place of the real analysis and preparation (tests, tools).
  explicit Runner(std::unique_ptr<RunnerSteps> steps);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // ----- requests (user interface thread) -----

  // Loads a take; a running job gives up and this one follows.
  using JobWorker::requestLoad;
  // Sets the lead vocal (empty path: removes it); the current take is then loaded again.
  void requestLead(const std::string& path);
  // New settings, brought into range; identical values change nothing. A running
  // preparation restarts with them; a running read, alignment or analysis goes on.
  void setSettings(const Settings& next);
  // Saves the result of `generation` (the status's generation the user saw) as a WAV of
  // `bits` 16, 24 or 32 (float). Does not cancel running work.
  using JobWorker::requestSave;
  // Unload: stops playback, drops the take and its result. The lead stays.
  void requestClear();
  // Cancel: stops playback and the take being loaded (read, aligned, analysed or prepared
  // for the first time). The take that was on show before it stays or comes back, with its
  // settings and result, and a notice names the cancelled file; without one, the same as
  // requestClear. The lead stays.
  void requestCancel();

  // ----- what the user interface reads -----

  // The user interface's copy, once per frame, under one lock: the status and the settings
  // always; the overview only when the status's generation differs from
  // `overviewGeneration`, which then takes the new generation. Every output's storage is
  // reused, so a frame in which no size grew allocates nothing.
  void copyForFrame(Status& outStatus, Settings& outSettings, WaveOverview& outOverview,
                    int& overviewGeneration) const;
  // Copies the status under the mutex (reuses `out`'s string storage).
  using JobWorker::copyStatus;
  using JobWorker::statusCopy;
  void copyOverview(WaveOverview& out) const;
  // The settings the next preparation uses.
  Settings currentSettings() const;
  // Whether the worker thread has been started.
  using JobWorker::workerStarted;

  // Audio thread: the player (zuzo/Playback.hpp).
  using Player::renderPlayback;
  // Playback control shared with the user interface.
  using Player::playing;
  using Player::requestedSource;
  using Player::seekSeconds;
  using Player::positionSeconds;
  using Player::audioIdle;

  // 0..1, written by the worker's steps; the user interface reads it without the lock.
  using JobWorker::progress;

 private:
  friend struct RunnerTestAccess;

  // What a pass carries out of the lead request.
  struct LeadOrder {
    bool wanted = false;
    std::string path;
  };
  enum class Step { Read, Align, Analyse };

  // The take on show when a new one was read, waiting aside until the new one has a
  // result of its own (then it is dropped) or is cancelled or cannot be read (then it is
  // shown again). Worker only.
  struct TakeAside {
    bool held = false;
    PlaybackBlock* block = nullptr;  // taken back from the audio thread; owned here
    Status status;
    WaveOverview overview;
    FileIdentity identity;
  };

  // The job skeleton's hooks.
  bool ownRequestsWaitingLocked() const override { return setLead || cancelRequested; }
  void takeOwnRequestsLocked() override;
  void runPass(JobPass& pass) override;
  void unload() override;
  void releaseSource() noexcept override { steps->releaseAudio(); }
  void forgetResultLocked() noexcept override {
    destroyWaveOverview(overview);
    dropTakeAside();
  }
  std::thread startThread(std::function<void()> body) override { return steps->startWorker(std::move(body)); }

  // Cancel and unload: playback stops, the waiting load, re-process and save are dropped
  // and `request` (a request flag, under mutex) asks the worker for the rest.
  void requestStop(bool& request);
  bool loadLead(const std::string& path);
  void loadTake(const std::string& path);
  void process(float base);
  void cancelledStep(Step step, const std::string& path);
  void cancelLoad();
  void setShownTakeAside();
  // Shows the take set aside again, with `notice` naming `name`; false when none is aside.
  bool restoreTakeAside(const std::string& notice, const std::string& name);
  void dropTakeAside() noexcept;
  // The lead's fields of the status, which an unload and a take shown again keep.
  static void moveLeadFields(Status& from, Status& to);

  std::unique_ptr<RunnerSteps> steps;

  WaveOverview overview;  // under mutex: the display curves of the current result
  Settings settings;      // under mutex: the settings the next preparation uses

  // The lead request, under mutex, and the part of the pass taken from it (worker only).
  bool setLead = false;
  std::string leadPath;
  LeadOrder leadOrder;
  // The cancel request, under mutex, and the pass's part of it (worker only).
  bool cancelRequested = false;
  bool cancelOrder = false;

  // Worker only: a take is being loaded and has no result yet (its name, for the notice
  // of a cancel), and the take shown before it.
  bool loadUnderWay = false;
  std::string loadName;
  TakeAside aside;

  // The lead, worker only.
  AlignProfile leadProfile;
  LeadStats leadStats;
  bool leadValid = false;
};

}  // namespace zd::prep
