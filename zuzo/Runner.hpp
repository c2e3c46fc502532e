#pragma once
// The Vora job runner: loads a take, times it to a lead vocal, analyses and prepares it,
// hands the result to the player and saves it, one request batch at a time.
//
// Threads and locks:
// - User interface thread: the request methods (requestLoad, requestLead, setSettings,
//   requestSave, requestClear). Each takes `mutex` briefly and never waits for the worker.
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
// `mutex` guards the request flags, the three paths, the save options, `settings`,
// `status` and `overview`; all of them are private, seen from outside only through the copy
// calls (tests reach them through RunnerTestAccess). `cancel`, `redo`, `progress` and the
// playback fields are atomics. The session (inside the steps) and the lead profile belong to
// the worker.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "zuzo/Playback.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/StatusCode.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/file/FileIdentity.hpp"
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

class Runner : private Player {
 public:
  Runner();
  // With other steps in place of the real analysis and preparation (tests, tools).
  explicit Runner(std::unique_ptr<RunnerSteps> steps);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // ----- requests (user interface thread) -----

  // Loads a take; a running job gives up and this one follows.
  void requestLoad(const std::string& path);
  // Sets the lead vocal (empty path: removes it); the current take is then loaded again.
  void requestLead(const std::string& path);
  // New settings, brought into range; identical values change nothing. A running
  // preparation restarts with them; a running read, alignment or analysis goes on.
  void setSettings(const Settings& next);
  // Saves the result of `generation` (the status's generation the user saw) as a WAV of
  // `bits` 16, 24 or 32 (float). Does not cancel running work.
  void requestSave(const std::string& path, int bits, int generation);
  // Cancel and unload: stops playback, drops the take and its result. The lead stays.
  void requestClear();

  // ----- what the user interface reads -----

  // The user interface's copy, once per frame, under one lock: the status and the settings
  // always; the overview only when the status's generation differs from
  // `overviewGeneration`, which then takes the new generation. Every output's storage is
  // reused, so a frame in which no size grew allocates nothing.
  void copyForFrame(Status& outStatus, Settings& outSettings, WaveOverview& outOverview,
                    int& overviewGeneration) const;
  // Copies the status under the mutex (reuses `out`'s string storage).
  void copyStatus(Status& out) const;
  Status statusCopy() const;
  void copyOverview(WaveOverview& out) const;
  // The settings the next preparation uses.
  Settings currentSettings() const;
  // Whether the worker thread has been started.
  bool workerStarted() const;

  // Audio thread: the player (zuzo/Playback.hpp).
  using Player::renderPlayback;
  // Playback control shared with the user interface.
  using Player::playing;
  using Player::requestedSource;
  using Player::seekSeconds;
  using Player::positionSeconds;
  using Player::audioIdle;

  // 0..1, written by the worker's steps; the user interface reads it without the lock.
  std::atomic<float> progress{0.0f};

 private:
  friend struct RunnerTestAccess;

  // What one pass of the worker carries out, taken from the request fields.
  struct Pass {
    bool load = false;
    bool reprocess = false;
    bool save = false;
    bool clear = false;
    bool setLead = false;
    std::string takePath;
    std::string savePath;
    std::string leadPath;
    int saveBits = 24;
    int saveGeneration = 0;
  };
  enum class Step { Read, Align, Analyse };

  bool startWorkerLocked();
  void workerLoop();
  void runPass(Pass& pass);
  void clearTake();
  bool loadLead(const std::string& path);
  void loadTake(const std::string& path);
  void process(float base);
  void save(const std::string& path, int bits, int generation);
  void fail(const char* sentence) noexcept;
  void settleStatus();
  void cancelledStep(Step step, const std::string& path);

  std::unique_ptr<RunnerSteps> steps;

  mutable std::mutex mutex;
  std::condition_variable wake;
  Status status;          // under mutex
  WaveOverview overview;  // under mutex: the display curves of the current result
  Settings settings;      // under mutex: the settings the next preparation uses
  FileIdentity sourceIdentity;  // under mutex: the loaded take's file, taken when it was read

  std::atomic<bool> cancel{false};  // every request but settings and save raises it
  std::atomic<bool> redo{false};    // a settings change raises it; process clears it

  // Requests, under mutex.
  bool quit = false;
  bool loadRequested = false;
  bool reprocessRequested = false;
  bool saveRequested = false;
  bool clearRequested = false;
  bool setLead = false;
  std::string takePath;
  std::string savePath;
  std::string leadPath;
  int saveBits = 24;
  int saveGeneration = 0;

  // The lead, worker only.
  AlignProfile leadProfile;
  LeadStats leadStats;
  bool leadValid = false;

  std::thread worker;
  bool hasWorker = false;  // under mutex
};

}  // namespace zd::prep
