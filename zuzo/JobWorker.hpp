#pragma once
// zd::prep::JobWorker: the skeleton of a background job on a worker thread, shared by the
// Vora runner (zuzo/Runner.hpp) and the master file job (master/FileJob.hpp). Each job keeps
// its own steps, records and sentences; the skeleton holds what runs the same in both:
// - one worker thread, started by the first request that needs it, woken by every request,
//   stopped and joined by the job's destructor (through stopWorker);
// - the requests every job has (load, process, unload, save), raised under `mutex` and taken
//   by the worker as one pass, with room for requests of the job's own;
// - the status, a record of the job's own under `mutex` that requesters copy in one call;
// - the save of one result generation, refused when another is on show or when it would land
//   on the loaded source;
// - `newRequest`, the cancel a running step watches, and `stopRender`, which makes a running
//   render give up.
// The hand-over to the audio side is the Player's (zuzo/Playback.hpp).
//
// A job derives from JobWorker<Names>. Names is a struct of static members: `Status` (the
// job's status record, which has busy, saving, hasResult, filePath, fileName, format,
// channels, sampleRate, fileNote, loadingName, error, noticeName, noticeCount, savedPath and
// saveError),
// `Code` (what it shows the job doing), the job's names for the fields the skeleton writes
// (`code`, `generation`: +1 with every new result, unload and failure, `saveCount`: +1 with
// every answered save, `notice`, `seconds`) and the codes `idle`, `reading`, `processing`,
// `ready` and `error`.
//
// Threads and locks:
// - Requesters (any thread): requestLoad, requestSave, copyStatus, statusCopy,
//   workerStarted, and the job's own requests. Each takes `mutex` briefly and notifies
//   `wake` after unlocking; none waits for the worker.
// - The worker: takes a pass under `mutex`, then carries it out (runPass) without it,
//   taking `mutex` only for short reads and writes, never across a read, an analysis, a
//   render or a write. The helpers take `mutex` themselves unless their name ends in Locked,
//   in which case the caller holds it. A std::bad_alloc or any other exception out of a pass
//   becomes the job's failure sentence; nothing leaves the worker.
// - The audio side reads the published block without locks (the Player's rules).
// `mutex` guards `status`, `sourceIdentity`, the request fields and `worker`; `newRequest`,
// `stopRender`, `workerEnded` and `progress` are atomics. Nothing else is locked under
// `mutex`, and the Player's hand-over runs outside it.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "zuzo/Playback.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/FileIdentity.hpp"

namespace zd::prep {

// The sentences the skeleton writes into a job's status, from the job's own texts.
struct JobSentences {
  const char* noThread;          // no worker thread could be started
  const char* noMemory;          // a pass ran out of memory
  const char* wentWrong;         // a pass failed in any other way
  const char* couldNotRead;      // a read failed without a sentence of its own
  const char* noMemoryToRender;  // a render ran out of memory
  const char* renderFailed;      // a render failed
  const char* nothingToSave;     // a save with no result published
  const char* resultChanged;     // a save of a generation that is no longer on show
};

// The save a pass carries out.
struct SaveOrder {
  bool wanted = false;
  std::string path;
  int bits = 24;
  int generation = 0;
};

// What one pass carries out of the requests every job has (quit is not part of it: it ends
// the worker instead).
struct JobPass {
  bool load = false;
  bool process = false;
  bool unload = false;
  std::string loadPath;
  SaveOrder save;
};

// Worker: writes `current` (the published block; null when there is none) as `order` asks
// when it holds the generation the order was given for (`isCurrent`) and the path is not the
// loaded source's (`sourcePath`, `source`) under any name. False with the sentence in `error`.
bool writeOrderedSave(const PlaybackBlock* current, bool isCurrent, const SaveOrder& order,
                      const std::string& sourcePath, const FileIdentity& source, const JobSentences& sentences,
                      std::string& error);

template <class Names>
class JobWorker : protected Player {
 public:
  using Status = typename Names::Status;
  using Code = typename Names::Code;

  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;

  // ----- requests -----

  // Loads `path`; a running step gives up and this load follows. Starts the worker on first
  // use; when no thread can be had, the status says so and nothing is asked.
  void requestLoad(const std::string& path);
  // Saves the result of `generation` (the status's generation the requester showed) as a
  // WAV of `bits` 16, 24 or 32 (float) at `path`. Without a worker there is no result, and
  // nothing is asked. Does not cancel running work.
  void requestSave(const std::string& path, int bits, int generation);

  // ----- what requesters read -----

  // The status under `mutex`, with the job's snapshot fields filled in; `out`'s storage is
  // reused.
  void copyStatus(Status& out) const;
  Status statusCopy() const;
  // Whether the worker thread has been started.
  bool workerStarted() const;

 protected:
  explicit JobWorker(const JobSentences& jobSentences) : sentences(jobSentences) {}
  // The job's destructor calls stopWorker first: the worker runs the job's hooks.
  ~JobWorker() = default;

  // ----- hooks the job fills in -----

  // Under `mutex`: whether a request of the job's own waits, and taking it into the pass
  // (the job keeps its part of the pass; the worker alone reads it).
  virtual bool ownRequestsWaitingLocked() const { return false; }
  virtual void takeOwnRequestsLocked() {}
  // Carries out one pass.
  virtual void runPass(JobPass& pass) = 0;
  // Lets go of the loaded file and its result; the status starts over.
  virtual void unload() = 0;
  // Gives the loaded source back (its block is withdrawn, or was never published).
  virtual void releaseSource() noexcept = 0;
  // Under `mutex`, when a failure drops the result: what the job shows beside the status.
  virtual void forgetResultLocked() noexcept {}
  // Under `mutex`, in copyStatus: the status fields the job fills from its atomics.
  virtual void fillSnapshotLocked(Status&) const {}
  // Under `mutex`: starts a thread running `body`; throws std::system_error when none can be
  // had.
  virtual std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

  // ----- requesters -----

  // Under `mutex`: starts the worker unless it runs; false when no thread could be had.
  bool startWorkerLocked();
  // Under `mutex`, when no worker could be started: a notice beside a result on show, or
  // else the job's error.
  void failToStartLocked();
  void clearNoticeLocked() {
    (status.*Names::notice).clear();
    status.noticeName.clear();
  }
  // The job's destructor, first: the running step and render give up, the worker ends and is
  // joined.
  void stopWorker() noexcept;

  // ----- the worker -----

  // Under `mutex`: whether a load or an unload waits (or the job ends), so that a step that
  // gave up leaves the status to it; and whether any request waits.
  bool loadOrUnloadWaitingLocked() const noexcept { return quit || loadRequested || unloadRequested; }
  bool supersededLocked() const {
    return loadOrUnloadWaitingLocked() || processRequested || ownRequestsWaitingLocked();
  }

  // What the job shows it is doing: a step that runs (busy), or where the job rests.
  void showLocked(Code code, bool busy) {
    status.*Names::code = code;
    status.busy = busy;
  }
  void showStepLocked(Code code) { showLocked(code, true); }
  void settleLocked(Code code) { showLocked(code, false); }
  void showStep(Code code) {
    std::lock_guard<std::mutex> lock(mutex);
    showLocked(code, true);
  }
  void settle(Code code) {
    std::lock_guard<std::mutex> lock(mutex);
    showLocked(code, false);
  }
  // Where a job rests without a step: ready with a published result, idle without one.
  Code restingCode() const noexcept { return hasBlock() ? Names::ready : Names::idle; }
  // A step that gave up: the job rests, unless a waiting request takes the status over.
  void settleUnlessSuperseded();
  // A step that failed: the job rests in its error with `error` as the sentence.
  void failStep(std::string error);

  // Reading `name`: shown with progress at `mark`, the notice cleared.
  void beginRead(const std::string& name, float mark);
  // Reads the file at `path`, giving up when `newRequest` rises (false with `error` empty).
  bool readFile(const std::string& path, AudioBuffer& out, AudioFileInfo& info, std::string& error) {
    return readAudioFile(path, out, info, error, &newRequest, kReadLimitSeconds);
  }
  void endReadLocked() { status.loadingName.clear(); }
  // The file just read at `path`: the job unloads what it held, and this file is the loaded
  // one, shown busy with `next`, the step that follows.
  void takeReadFile(const std::string& path, const std::string& name, const AudioFileInfo& info, Code next);
  // A read that failed with `error` (empty: the job's sentence): beside a result on show it
  // is a notice naming `name`; otherwise the job unloads and shows it as its error.
  void readFailed(std::string error, const std::string& name);
  // Under `mutex`: the status after an unload, fresh but for the counters, which go on.
  Status freshStatusLocked() const;

  // Renders the loaded source into a new result, shown as the processing step from `base`.
  // Under `mutex`, begin() takes what the render uses while the process request is taken.
  // render(watch) runs without the lock: true when it made a result (it may throw
  // std::bad_alloc; `watch` gives up when `newRequest` or `stopRender` rises). handOver()
  // then builds the block for the audio side (outside the render's catch), and show(status)
  // writes the job's result fields under `mutex` as the new generation. A render that gave
  // up leaves the status to the request that superseded it.
  template <class Begin, class Render, class HandOver, class Show>
  void renderResult(float base, Begin&& begin, Render&& render, HandOver&& handOver, Show&& show);

  // Carries out a save order: the result of the ordered generation, or a refusal sentence.
  void saveResult(const SaveOrder& order);
  // Playback stopped, the block withdrawn and the source given back.
  void withdrawResult() noexcept;
  // A pass that threw: the result is dropped and `sentence` shows as the job's error.
  void fail(const char* sentence) noexcept;

  mutable std::mutex mutex;
  std::condition_variable wake;
  Status status;                // under mutex
  FileIdentity sourceIdentity;  // under mutex: the loaded file, taken when it was read

  // Requests, under mutex.
  bool quit = false;
  bool loadRequested = false;
  bool processRequested = false;
  bool unloadRequested = false;
  bool saveRequested = false;
  std::string loadPath;
  std::string savePath;
  int bitDepth = 24;
  int saveGeneration = 0;

  std::thread worker;  // under mutex: started by the first request that needs it
  std::atomic<bool> workerEnded{false};
  // Raised by every request that supersedes the running step, and by stopWorker; cleared
  // when a pass is taken. Every long step watches it.
  std::atomic<bool> newRequest{false};
  // A running render gives up (the job's own reason, and stopWorker); cleared when a render
  // starts.
  std::atomic<bool> stopRender{false};
  // 0..1, written by the worker's steps; requesters read it without the lock.
  std::atomic<float> progress{0.0f};

 private:
  // The reader's length limit, in seconds at 48 kHz.
  static constexpr double kReadLimitSeconds = 1200.0;

  void workerBody();
  void takePassLocked(JobPass& pass);

  const JobSentences sentences;
};

// ----- requesters -----

template <class Names>
void JobWorker<Names>::requestLoad(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!startWorkerLocked()) {
      failToStartLocked();
      return;
    }
    loadRequested = true;
    unloadRequested = false;
    loadPath = path;
    clearNoticeLocked();
    newRequest.store(true);
  }
  wake.notify_all();
}

template <class Names>
void JobWorker<Names>::requestSave(const std::string& path, int bits, int generation) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!worker.joinable()) return;
    saveRequested = true;
    savePath = path;
    bitDepth = bits;
    saveGeneration = generation;
  }
  wake.notify_all();
}

template <class Names>
void JobWorker<Names>::copyStatus(Status& out) const {
  std::lock_guard<std::mutex> lock(mutex);
  out = status;
  fillSnapshotLocked(out);
}

template <class Names>
typename JobWorker<Names>::Status JobWorker<Names>::statusCopy() const {
  Status copy;
  copyStatus(copy);
  return copy;
}

template <class Names>
bool JobWorker<Names>::workerStarted() const {
  std::lock_guard<std::mutex> lock(mutex);
  return worker.joinable();
}

template <class Names>
bool JobWorker<Names>::startWorkerLocked() {
  if (worker.joinable()) return true;
  try {
    worker = startThread([this] { workerBody(); });
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return worker.joinable();
}

template <class Names>
void JobWorker<Names>::failToStartLocked() {
  if (status.hasResult) {
    // The result on show stays; the failure is only a notice beside it.
    status.*Names::notice = sentences.noThread;
    status.noticeName.clear();
    ++status.noticeCount;
  } else {
    status.error = sentences.noThread;
    settleLocked(Names::error);
  }
}

template <class Names>
void JobWorker<Names>::stopWorker() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quit = true;
    newRequest.store(true);
  }
  stopRender.store(true);
  wake.notify_all();
  // Requesters are gone by now: the owner is destroying the job.
  if (worker.joinable()) worker.join();
}

// ----- the worker -----

template <class Names>
void JobWorker<Names>::workerBody() {
  for (;;) {
    JobPass pass;
    {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [this] {
        return quit || loadRequested || processRequested || unloadRequested || saveRequested ||
               ownRequestsWaitingLocked();
      });
      if (quit) break;
      takePassLocked(pass);
    }
    try {
      runPass(pass);
    } catch (const std::bad_alloc&) {
      fail(sentences.noMemory);
    } catch (...) {
      fail(sentences.wentWrong);
    }
  }
  workerEnded.store(true);
}

template <class Names>
void JobWorker<Names>::takePassLocked(JobPass& pass) {
  pass.load = loadRequested;
  pass.process = processRequested;
  pass.unload = unloadRequested;
  // Swapped out rather than copied, so taking the pass cannot fail; a request that is put
  // back stores its path again.
  pass.loadPath.swap(loadPath);
  pass.save.wanted = saveRequested;
  pass.save.path.swap(savePath);
  pass.save.bits = bitDepth;
  pass.save.generation = saveGeneration;
  loadRequested = processRequested = unloadRequested = saveRequested = false;
  takeOwnRequestsLocked();
  newRequest.store(false);
}

template <class Names>
void JobWorker<Names>::settleUnlessSuperseded() {
  std::lock_guard<std::mutex> lock(mutex);
  if (supersededLocked()) return;
  settleLocked(restingCode());
}

template <class Names>
void JobWorker<Names>::failStep(std::string error) {
  std::lock_guard<std::mutex> lock(mutex);
  settleLocked(Names::error);
  status.error = std::move(error);
}

template <class Names>
void JobWorker<Names>::beginRead(const std::string& name, float mark) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    status.loadingName = name;
    clearNoticeLocked();
    showStepLocked(Names::reading);
  }
  progress.store(mark);
}

template <class Names>
void JobWorker<Names>::takeReadFile(const std::string& path, const std::string& name, const AudioFileInfo& info,
                                    Code next) {
  unload();
  std::lock_guard<std::mutex> lock(mutex);
  status.filePath = path;
  status.fileName = name;
  status.format = info.format;
  status.channels = static_cast<int>(info.channels);
  status.sampleRate = info.sampleRate;
  const char* note = audioFileNote(info);
  status.fileNote = note != nullptr ? note : "";
  status.*Names::seconds = info.sampleRate > 0.0 ? static_cast<double>(info.frames) / info.sampleRate : 0.0;
  sourceIdentity = info.identity;
  showLocked(next, true);
}

template <class Names>
void JobWorker<Names>::readFailed(std::string error, const std::string& name) {
  if (error.empty()) error = sentences.couldNotRead;
  {
    std::lock_guard<std::mutex> lock(mutex);
    endReadLocked();
    if (hasBlock()) {
      // The result on show stays; the failed file is only a notice beside it.
      status.*Names::notice = std::move(error);
      status.noticeName = name;
      ++status.noticeCount;
      settleLocked(Names::ready);
      return;
    }
  }
  unload();
  failStep(std::move(error));
}

template <class Names>
typename JobWorker<Names>::Status JobWorker<Names>::freshStatusLocked() const {
  Status fresh;
  fresh.*Names::generation = status.*Names::generation + 1;
  fresh.noticeCount = status.noticeCount;
  fresh.*Names::saveCount = status.*Names::saveCount;
  return fresh;
}

template <class Names>
template <class Begin, class Render, class HandOver, class Show>
void JobWorker<Names>::renderResult(float base, Begin&& begin, Render&& render, HandOver&& handOver, Show&& show) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    begin();
    processRequested = false;
    stopRender.store(false);
    showStepLocked(Names::processing);
  }
  progress.store(base);
  bool rendered = false;
  bool outOfMemory = false;
  try {
    rendered = render(Progress{&progress, &newRequest, &stopRender, base, 1.0f - base});
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (rendered) {
    publish(handOver());
    {
      std::lock_guard<std::mutex> lock(mutex);
      show(status);
      status.hasResult = true;
      status.error.clear();
      ++(status.*Names::generation);
    }
    progress.store(1.0f);
    settle(Names::ready);
    return;
  }
  if (!outOfMemory && (newRequest.load() || stopRender.load())) {
    settleUnlessSuperseded();
    return;
  }
  if (!hasBlock()) releaseSource();
  failStep(outOfMemory ? sentences.noMemoryToRender : sentences.renderFailed);
}

template <class Names>
void JobWorker<Names>::saveResult(const SaveOrder& order) {
  // Only this thread publishes, so the block stays while the file is written.
  const PlaybackBlock* current = block.load();
  bool isCurrent = false;
  std::string sourcePath;
  FileIdentity source;
  {
    std::lock_guard<std::mutex> lock(mutex);
    isCurrent = status.hasResult && status.*Names::generation == order.generation;
    if (isCurrent) status.saving = true;
    sourcePath = status.filePath;
    source = sourceIdentity;
  }
  std::string error;
  const bool written = writeOrderedSave(current, isCurrent, order, sourcePath, source, sentences, error);
  std::lock_guard<std::mutex> lock(mutex);
  status.saving = false;
  if (written) {
    status.savedPath = order.path;
    status.saveError.clear();
  } else {
    status.savedPath.clear();
    status.saveError = std::move(error);
  }
  ++(status.*Names::saveCount);
}

template <class Names>
void JobWorker<Names>::withdrawResult() noexcept {
  playing.store(false);
  publish(nullptr);
  releaseSource();
}

template <class Names>
void JobWorker<Names>::fail(const char* sentence) noexcept {
  withdrawResult();
  std::lock_guard<std::mutex> lock(mutex);
  status.saving = false;
  status.hasResult = false;
  status.loadingName.clear();
  ++(status.*Names::generation);
  forgetResultLocked();
  settleLocked(Names::error);
  try {
    status.error = sentence;
  } catch (...) {
    status.error.clear();  // no memory even for the sentence: the code still says what happened
  }
}

}  // namespace zd::prep
