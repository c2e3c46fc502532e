#pragma once
// Fast, deterministic steps for the Vora runner's tests: the analysis keeps the decoded take
// as the session's source, the preparation scales it, the alignment flips its polarity (so an
// aligned take is told from an unaligned one by its first sample). Each step can be held at a
// gate, made to fail or to throw, and records what it was handed.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"
#include "zuzo/Runner.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/WavWriter.hpp"
#include "zuzo/runner/RunnerSteps.hpp"

namespace zd::test {

using namespace std::chrono_literals;

// A step that arrives here waits while the gate is closed, polling its progress view, and
// gives up as soon as the view says so.
struct StepGate {
  std::atomic<bool> open{true};
  std::atomic<int> arrivals{0};
  std::atomic<int> busyMs{0};  // how long the step works even when the gate is open

  bool pass(const prep::Progress& view) {
    arrivals.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs.load());
    while (!open.load() || std::chrono::steady_clock::now() < until) {
      if (!view.report(0.5f)) return false;
      std::this_thread::sleep_for(1ms);
    }
    return view.report(1.0f);
  }
};

enum class Fault { None, Fail, FailSilently, ThrowNoMemory, ThrowOther };

// What a step was handed as its progress view.
struct ViewSeen {
  float base = -1.0f;
  float span = -1.0f;
  bool progress = false;
  bool cancel = false;
  bool stop = false;
};

struct FakeControl {
  StepGate analyseGate;
  StepGate prepareGate;
  StepGate describeGate;
  StepGate alignGate;
  std::atomic<Fault> analyseFault{Fault::None};
  std::atomic<Fault> prepareFault{Fault::None};
  std::atomic<Fault> alignFault{Fault::None};
  std::atomic<bool> describeFails{false};
  std::atomic<bool> threadFails{false};
  std::atomic<int> analysesDone{0};
  std::atomic<int> preparesDone{0};
  std::atomic<int> aligns{0};
  std::atomic<int> describes{0};
  std::atomic<int> asides{0};  // takes set aside while another was loaded
  std::atomic<float> abOffsetDb{0.0f};
  std::atomic<float> samplePeakDb{-20.0f};
  std::atomic<float> preparedScale{0.5f};

  std::mutex mutex;  // guards the records below
  std::vector<float> analysedMarks;  // first sample of every take the analysis was handed
  std::vector<prep::Settings> preparedWith;
  std::vector<ViewSeen> alignViews, analyseViews, prepareViews;

  std::vector<float> marks() {
    std::lock_guard<std::mutex> lock(mutex);
    return analysedMarks;
  }
  std::vector<prep::Settings> settingsSeen() {
    std::lock_guard<std::mutex> lock(mutex);
    return preparedWith;
  }
};

inline ViewSeen seen(const prep::Progress& v) {
  return ViewSeen{v.base, v.span, v.progress != nullptr, v.cancel != nullptr, v.stop != nullptr};
}

// Throws or fails as told; true when the step should go on.
inline bool applyFault(Fault f, std::string* message) {
  switch (f) {
    case Fault::None: return true;
    case Fault::Fail:
      if (message != nullptr) *message = "fake step failed";
      return false;
    case Fault::FailSilently: return false;
    case Fault::ThrowNoMemory: throw std::bad_alloc();
    case Fault::ThrowOther: throw std::runtime_error("fake step threw");
  }
  return true;
}

class FakeSteps final : public prep::RunnerSteps {
 public:
  explicit FakeSteps(std::shared_ptr<FakeControl> control) : c(std::move(control)) {}

  std::thread startWorker(std::function<void()> body) override {
    if (c->threadFails.load()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  }

  bool describeLead(const AudioBuffer& lead, prep::AlignProfile& profile, prep::LeadStats& stats,
                    const prep::Progress& view) override {
    c->describes.fetch_add(1);
    if (c->describeFails.load() || !c->describeGate.pass(view)) return false;
    profile.sampleRate = lead.sampleRate;
    profile.frames = 1;
    profile.values.assign(26, 0.0f);
    stats.levelScale = 2.0f;
    return true;
  }

  bool alignTake(const prep::AlignProfile& lead, const prep::LeadStats& leadStats, const AudioBuffer& take,
                 AudioBuffer& aligned, prep::AlignStats& stats, std::string& message, float largestShiftSeconds,
                 const prep::Progress& view) override {
    c->aligns.fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->alignViews.push_back(seen(view));
    }
    if (lead.frames != 1 || leadStats.levelScale != 2.0f || largestShiftSeconds != 1.5f) {
      message = "lead not handed over";
      return false;
    }
    if (!applyFault(c->alignFault.load(), &message)) return false;
    if (!c->alignGate.pass(view)) return false;
    aligned = take;
    for (float& s : aligned.left) s = -s;
    for (float& s : aligned.right) s = -s;
    stats.aligned = true;
    stats.fit = 0.75f;
    stats.matchedFrames = 42;
    return true;
  }

  bool analyzeTake(AudioBuffer& take, std::string& message, const prep::Progress& view) override {
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->analysedMarks.push_back(take.left.empty() ? 0.0f : take.left[0]);
      c->analyseViews.push_back(seen(view));
    }
    isLoaded[current] = false;
    if (!applyFault(c->analyseFault.load(), &message)) return false;
    sourceTake[current] = std::move(take);
    take.clear();
    if (!c->analyseGate.pass(view)) return false;
    isLoaded[current] = true;
    c->analysesDone.fetch_add(1);
    return true;
  }

  bool prepareTake(const prep::Settings& settings, prep::Result& result, const prep::Progress& view) override {
    {
      std::lock_guard<std::mutex> lock(c->mutex);
      c->preparedWith.push_back(settings);
      c->prepareViews.push_back(seen(view));
    }
    if (!isLoaded[current]) return false;
    if (!applyFault(c->prepareFault.load(), nullptr)) return false;
    if (!c->prepareGate.pass(view)) return false;
    const float scale = c->preparedScale.load();
    result.audio = sourceTake[current];
    for (float& s : result.audio.left) s *= scale;
    for (float& s : result.audio.right) s *= scale;
    result.report.abOffsetDb = c->abOffsetDb.load();
    result.report.before.samplePeak = c->samplePeakDb.load();
    result.report.targetLufs = settings.targetLufs;
    result.points = 4;
    result.sourceEnvelope = {0.1f, 0.2f, 0.3f, 0.4f};
    result.preparedEnvelope = {0.4f, 0.3f, 0.2f, 0.1f};
    result.levelChange = {0.0f, -1.0f, 1.0f, 0.0f};
    result.pointKinds = {0, 1, 2, 1};
    c->preparesDone.fetch_add(1);
    return true;
  }

  bool loaded() const noexcept override { return isLoaded[current]; }
  const AudioBuffer* source() const noexcept override { return &sourceTake[current]; }
  void releaseAudio() noexcept override { release(current); }

  // Two slots, as the real steps have, so that a take set aside keeps its source where its
  // block reads it.
  void setTakeAside() noexcept override {
    dropTakeAside();
    current = 1 - current;
    holdingAside = true;
    c->asides.fetch_add(1);
  }
  void restoreTakeAside() noexcept override {
    if (!holdingAside) return;
    release(current);
    current = 1 - current;
    holdingAside = false;
  }
  void dropTakeAside() noexcept override {
    if (holdingAside) release(1 - current);
    holdingAside = false;
  }

 private:
  void release(int slot) noexcept {
    isLoaded[slot] = false;
    sourceTake[slot].clear();
  }

  std::shared_ptr<FakeControl> c;
  AudioBuffer sourceTake[2];
  bool isLoaded[2] = {false, false};
  int current = 0;
  bool holdingAside = false;
};

// A take of constant value `mark` (the fake analysis records it), written as 32-bit float so
// the mark reads back exactly.
inline std::string writeTake(const std::string& dir, const std::string& name, float mark, double seconds = 0.5,
                             double rate = 48000.0, int channels = 1) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = channels;
  b.left.assign(static_cast<std::size_t>(seconds * rate), mark);
  if (channels == 2) b.right.assign(b.left.size(), mark);
  const std::string path = dir + "/" + name;
  std::string error;
  if (!writeWavFile(path, b, 32, error)) return std::string();
  return path;
}

// Waits until the runner has settled: not busy, nothing requested that could still change it.
inline bool waitSettled(prep::Runner& r, prep::StatusCode code,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  return waitUntil([&] {
    const prep::Status s = r.statusCopy();
    return !s.busy && s.code == code && !s.leadPending;
  }, limit);
}

}  // namespace zd::test
