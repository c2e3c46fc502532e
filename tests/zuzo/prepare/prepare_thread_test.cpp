// The preparation gives up at every progress mark once its stop flag is raised: a watcher
// thread raises it as soon as the progress passes a chosen point of the window.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "VoraPrepareFixtures.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

namespace zd::prep {
namespace {

struct StopRun {
  bool returned = false;
  Result result;
};

// Prepares with a watcher that raises the stop flag once progress reaches `at`.
StopRun prepareWithStopAt(Session& session, float at) {
  std::atomic<float> progress{0.0f};
  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  StopRun run;
  run.result.points = 7;  // marks of an earlier result that a failed run must leave alone
  run.result.report.clicks = 99;
  std::thread watcher([&] {
    while (!done.load()) {
      if (progress.load() >= at) {
        stop.store(true);
        return;
      }
      std::this_thread::yield();
    }
  });
  run.returned = prepareTake(session, Settings{}, run.result, Progress{&progress, &cancel, &stop, 0.0f, 1.0f});
  done.store(true);
  watcher.join();
  return run;
}

TEST(VoraPrepareThread, StopAtEveryMarkLeavesTheResultAndTheCacheRight) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string path = test::makeSpokenTake(test::makeTempFolder("matrix"), 12, 0.9, 0.001);
  AudioBuffer take;
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(test::readTake(path, take));
  ASSERT_GE(take.frames(), static_cast<std::size_t>(55 * 48000));
  auto analysed = std::make_unique<Session>();
  std::string message;
  ASSERT_TRUE(analyzeTake(*analysed, take, message, Progress{})) << message;

  // Inside the noise reduction, inside the voice tracking, then after each later mark.
  const float stops[] = {0.1f, 0.4f, 0.58f, 0.62f, 0.7f, 0.74f, 0.78f, 0.82f, 0.86f};
  auto cached = std::make_unique<Session>(*analysed);
  for (const float at : stops) {
    SCOPED_TRACE(at);
    // The first three start from the freshly analysed take; the later marks come after the
    // cached stages either way, so they share one session whose cache is built.
    std::unique_ptr<Session> fresh;
    if (at < 0.6f) fresh = std::make_unique<Session>(*analysed);
    Session& session = fresh ? *fresh : *cached;
    const StopRun run = prepareWithStopAt(session, at);
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.result.points, 7);
    EXPECT_EQ(run.result.report.clicks, 99);
    EXPECT_TRUE(run.result.audio.left.empty());
    EXPECT_EQ(session.cachedCleanup, at < 0.56f ? -1.0f : 1.0f);
  }

  // After the 0.93 mark nothing is checked: the run completes.
  const StopRun late = prepareWithStopAt(*cached, 0.95f);
  EXPECT_TRUE(late.returned);
  EXPECT_EQ(late.result.points, 1600);
}

}  // namespace
}  // namespace zd::prep
