// The job skeleton on its worker thread, through a small job of its own: requests that
// arrive during a step wait for the next pass, a new load makes the running step give up,
// a pass that throws ends in the job's sentence and the worker goes on, and the destructor
// stops a running step and joins.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"
#include "zuzo/JobWorker.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/Runner.hpp"

namespace zd::prep {
namespace {

constexpr JobSentences kSentences{.noThread = "no thread",
                                  .noMemory = "no memory",
                                  .wentWrong = "went wrong",
                                  .couldNotRead = "could not read",
                                  .noMemoryToRender = "no memory to render",
                                  .renderFailed = "render failed",
                                  .nothingToSave = "nothing to save",
                                  .resultChanged = "result changed"};

// Renders of the held path wait here while it is closed, watching their progress view.
struct Gate {
  std::atomic<bool> open{true};
  std::atomic<int> arrivals{0};
  std::atomic<int> gaveUp{0};
};

// A job of the skeleton's own, with the runner's status record (the skeleton asks nothing
// else of it). Loads take the path as read (no file is opened) and render a take of constant
// value, the path's length. Loads of "throw-memory" and "throw-other" throw instead.
class TestJob final : public JobWorker<RunnerStatusNames> {
 public:
  TestJob(Gate& g, std::string heldPath) : JobWorker(kSentences), gate(g), held(std::move(heldPath)) {}
  ~TestJob() {
    stopWorker();
    withdraw();
  }

  void requestProcess() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      processRequested = true;
    }
    wake.notify_all();
  }

  std::vector<JobPass> passes() const {
    std::lock_guard<std::mutex> lock(recordMutex);
    return recorded;
  }
  // The first sample of the published take; 0 when none is published.
  float publishedMark() const {
    const PlaybackBlock* b = block.load();
    return b == nullptr ? 0.0f : b->audio.left[0];
  }

 private:
  void runPass(JobPass& pass) override {
    {
      std::lock_guard<std::mutex> lock(recordMutex);
      recorded.push_back(pass);
    }
    if (pass.load) {
      load(pass.loadPath);
    } else if (pass.process) {
      render();
    }
    if (pass.save.wanted) saveResult(pass.save);
  }

  void load(const std::string& path) {
    if (path == "throw-memory") throw std::bad_alloc();
    if (path == "throw-other") throw std::runtime_error("the step threw");
    beginRead(path, 0.1f);
    AudioFileInfo info;
    info.format = "test";
    info.channels = 1;
    info.sampleRate = 48000.0;
    info.frames = 480;
    takeReadFile(path, path, info, StatusCode::Processing);
    source.channels = 1;
    source.sampleRate = 48000.0;
    source.left.assign(480, static_cast<float>(path.size()));
    render();
  }

  void render() {
    std::string path;
    renderResult(
        0.5f, [&] { path = status.filePath; }, [&](const Progress& watch) { return passGate(path, watch); },
        [&] { return makePlaybackBlock(AudioBuffer(source), &source, Report{}); }, [](Status&) {});
  }

  bool passGate(const std::string& path, const Progress& watch) {
    gate.arrivals.fetch_add(1);
    while (path == held && !gate.open.load()) {
      if (!watch.report(0.5f)) {
        gate.gaveUp.fetch_add(1);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return watch.report(1.0f);
  }

  void unload() override {
    withdrawResult();
    std::lock_guard<std::mutex> lock(mutex);
    status = freshStatusLocked();
  }
  void releaseSource() noexcept override { source.clear(); }

  Gate& gate;
  const std::string held;
  AudioBuffer source;  // worker only; the published take's source side

  mutable std::mutex recordMutex;  // guards `recorded`
  std::vector<JobPass> recorded;
};

bool restsReady(const Status& s) { return !s.busy && s.code == StatusCode::Ready; }

Status waitFor(const TestJob& job, const std::function<bool(const Status&)>& done) {
  Status s;
  EXPECT_TRUE(test::waitUntil([&] {
    job.copyStatus(s);
    return done(s);
  }));
  return s;
}

// A process request and a save raised while a render runs neither cancel it nor get lost:
// the next pass carries both out, and the save answers for the generation it was given.
TEST(JobWorkerThread, RequestsDuringAStepWaitForTheNextPass) {
  Gate gate;
  gate.open.store(false);
  TestJob job(gate, "take");
  job.requestLoad("take");
  ASSERT_TRUE(test::waitUntil([&] { return gate.arrivals.load() == 1; }));
  job.requestProcess();
  job.requestSave(test::makeTempFolder("job-worker") + "/out.wav", 24, 0);
  gate.open.store(true);

  const Status end = waitFor(job, [](const Status& s) { return s.saveCount == 1 && restsReady(s); });
  EXPECT_EQ(gate.gaveUp.load(), 0);
  EXPECT_EQ(gate.arrivals.load(), 2) << "the render ran again for the process request";
  const std::vector<JobPass> passes = job.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_TRUE(passes[0].load && !passes[0].process && !passes[0].save.wanted);
  EXPECT_EQ(passes[0].loadPath, "take");
  EXPECT_TRUE(!passes[1].load && passes[1].process && passes[1].save.wanted);
  EXPECT_EQ(passes[1].save.generation, 0);
  EXPECT_EQ(end.saveError, "result changed") << "generation 0 was never on show with a result";
  EXPECT_TRUE(end.savedPath.empty());
}

// A second load while the first one's render waits: the render gives up, leaves the status
// to the new load, and only the new take is published.
TEST(JobWorkerThread, ANewLoadMakesTheRunningStepGiveUp) {
  Gate gate;
  gate.open.store(false);
  TestJob job(gate, "first");
  job.requestLoad("first");
  ASSERT_TRUE(test::waitUntil([&] { return gate.arrivals.load() == 1; }));
  job.requestLoad("second");

  const Status end = waitFor(job, [](const Status& s) { return s.filePath == "second" && restsReady(s); });
  EXPECT_EQ(gate.gaveUp.load(), 1);
  EXPECT_TRUE(end.error.empty()) << end.error;
  EXPECT_TRUE(end.hasResult);
  EXPECT_FLOAT_EQ(job.publishedMark(), 6.0f) << "the second take";
  const std::vector<JobPass> passes = job.passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[1].loadPath, "second");
}

// A pass that throws drops the result and shows the job's sentence for the kind of failure;
// the worker then takes the next request as before.
TEST(JobWorkerThread, APassThatThrowsEndsInTheJobsSentence) {
  struct Case {
    const char* path;
    const char* sentence;
  };
  for (const Case& c : {Case{"throw-memory", "no memory"}, Case{"throw-other", "went wrong"}}) {
    Gate gate;
    TestJob job(gate, "");
    job.requestLoad("take");
    const Status ready = waitFor(job, restsReady);
    ASSERT_TRUE(ready.hasResult) << c.path;
    job.requestLoad(c.path);
    const Status failed = waitFor(job, [](const Status& s) { return s.code == StatusCode::Error; });
    EXPECT_EQ(failed.error, c.sentence);
    EXPECT_FALSE(failed.busy);
    EXPECT_FALSE(failed.hasResult);
    EXPECT_EQ(failed.generation, ready.generation + 1) << "a dropped result is a new generation";
    EXPECT_FLOAT_EQ(job.publishedMark(), 0.0f) << "nothing published";
    job.requestLoad("take");
    EXPECT_TRUE(waitFor(job, restsReady).hasResult) << c.path;
  }
}

// The destructor of a job that never started, that waits idle, or whose render waits at a
// closed gate: the render gives up, the worker ends and the destructor returns.
TEST(JobWorkerThread, DestructorStopsARunningStepAndJoins) {
  enum class Before { NeverStarted, Idle, RenderWaiting };
  for (const Before before : {Before::NeverStarted, Before::Idle, Before::RenderWaiting}) {
    Gate gate;
    gate.open.store(before != Before::RenderWaiting);
    auto job = std::make_unique<TestJob>(gate, "take");
    if (before != Before::NeverStarted) job->requestLoad("take");
    if (before == Before::Idle) waitFor(*job, restsReady);
    if (before == Before::RenderWaiting) {
      ASSERT_TRUE(test::waitUntil([&] { return gate.arrivals.load() == 1; }));
    }
    std::future<void> destroyed = std::async(std::launch::async, [&job] { job.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "case " << static_cast<int>(before);
    destroyed.get();
    EXPECT_EQ(gate.gaveUp.load(), before == Before::RenderWaiting ? 1 : 0);
  }
}

}  // namespace
}  // namespace zd::prep
