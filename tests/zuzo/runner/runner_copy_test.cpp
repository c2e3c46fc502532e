// The user interface's frame copy of the runner: status and settings every time, the overview
// only with a new result generation, and no allocation once the copy's storage has the sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "RunnerFakes.hpp"
#include "tests/zuzo/runner/RunnerTestAccess.hpp"
#include "zuzo/Runner.hpp"

namespace {
thread_local long gAllocations = 0;
}  // namespace

// Counts this thread's allocations, so a copy can be checked for allocating nothing. The
// nothrow pair is replaced too, so every allocation in the binary comes from malloc and goes
// back to free (the sanitizer checks that they match).
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  ++gAllocations;
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace zd {
namespace {

using prep::RunnerTestAccess;
using prep::Settings;
using prep::Status;
using prep::StatusCode;
using prep::WaveOverview;

WaveOverview overviewOf(std::vector<float> source) {
  WaveOverview o;
  o.points = static_cast<int>(source.size());
  o.preparedEnvelope.assign(source.size(), 0.5f);
  o.levelChange.assign(source.size(), -1.5f);
  o.pointKinds.assign(source.size(), 1);
  o.sourceEnvelope = std::move(source);
  return o;
}

// What the window holds between frames.
struct FrameCopy {
  Status status;
  Settings settings;
  WaveOverview overview;
  int overviewGeneration = -1;
  void take(const prep::Runner& r) { r.copyForFrame(status, settings, overview, overviewGeneration); }
};

class VoraRunnerFrameCopy : public ::testing::Test {
 protected:
  VoraRunnerFrameCopy() : runner(std::make_unique<test::FakeSteps>(std::make_shared<test::FakeControl>())) {}

  void putResult(int generation, std::vector<float> source) {
    RunnerTestAccess::editStatus(runner, [&](Status& s) {
      s.code = StatusCode::Ready;
      s.hasResult = true;
      s.generation = generation;
      s.filePath = "/a/folder/with/a/long/name/take number one.wav";  // beyond any short-string buffer
      s.report.clicks = generation;
    });
    RunnerTestAccess::editOverview(runner, [&](WaveOverview& o) { o = overviewOf(std::move(source)); });
  }

  prep::Runner runner;
  FrameCopy frame;
};

TEST_F(VoraRunnerFrameCopy, StatusAndSettingsEveryTimeTheOverviewOnlyWithANewGeneration) {
  putResult(5, {0.1f, 0.2f, 0.3f});
  RunnerTestAccess::editSettings(runner, [](Settings& s) { s.level = 0.25f; });
  frame.take(runner);
  EXPECT_EQ(frame.status.code, StatusCode::Ready);
  EXPECT_EQ(frame.status.report.clicks, 5);
  EXPECT_EQ(frame.settings.level, 0.25f);
  EXPECT_EQ(frame.overviewGeneration, 5);
  EXPECT_EQ(frame.overview.sourceEnvelope, (std::vector<float>{0.1f, 0.2f, 0.3f}));

  // Other curves under the same generation are not a new result; the status and settings
  // still follow.
  RunnerTestAccess::editOverview(runner, [](WaveOverview& o) { o.sourceEnvelope[0] = 0.9f; });
  RunnerTestAccess::editStatus(runner, [](Status& s) { s.noticeCount = 2; });
  RunnerTestAccess::editSettings(runner, [](Settings& s) { s.level = 1.0f; });
  frame.take(runner);
  EXPECT_EQ(frame.overview.sourceEnvelope[0], 0.1f);
  EXPECT_EQ(frame.status.noticeCount, 2);
  EXPECT_EQ(frame.settings.level, 1.0f);

  // A clear (a new generation with no curves) empties the copy too.
  RunnerTestAccess::editStatus(runner, [](Status& s) {
    s = Status{};
    s.generation = 6;
  });
  RunnerTestAccess::editOverview(runner, [](WaveOverview& o) { o = WaveOverview{}; });
  frame.take(runner);
  EXPECT_EQ(frame.overviewGeneration, 6);
  EXPECT_EQ(frame.overview.points, 0);
  EXPECT_TRUE(frame.overview.sourceEnvelope.empty());
  EXPECT_FALSE(frame.status.hasResult);
}

TEST_F(VoraRunnerFrameCopy, ACopyOfUnchangedSizesAllocatesNothing) {
  putResult(1, std::vector<float>(1600, 0.25f));
  frame.take(runner);  // the first copy sizes the window's storage

  struct Case {
    const char* what;
    int generation;  // the runner's generation at the copy
    std::size_t points;
  };
  const Case cases[] = {
      {"same generation", 1, 1600},
      {"new result of the same size", 2, 1600},
      {"new result with fewer points", 3, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putResult(c.generation, std::vector<float>(c.points, 0.75f));
    const long before = gAllocations;
    frame.take(runner);
    EXPECT_EQ(gAllocations - before, 0);
    EXPECT_EQ(frame.overviewGeneration, c.generation);
    EXPECT_EQ(frame.status.report.clicks, c.generation);
  }
  EXPECT_EQ(frame.overview.sourceEnvelope, std::vector<float>(900, 0.75f));
}

}  // namespace
}  // namespace zd
