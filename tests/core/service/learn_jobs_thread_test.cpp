// The build on the service thread while the main thread asks for a new listen, reads the
// status, or destroys the plug-in. A stand-in fitter that waits for the test in place of the
// chain fitter makes every interleaving the test needs happen for certain.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LearnJobsTestAccess.hpp"
#include "fit/ToneLoop.hpp"
#include "core/TestPlugins.hpp"
#include "support/TestSupport.hpp"
#include "support/VoiceGenerator.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::LearnJobsTestAccess;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLongWait = std::chrono::seconds(120);

// Shared between the test and the stand-in fitter on the service thread.
std::atomic<int> gCalls{0};
std::atomic<bool> gRelease{false};       // lets a waiting fit return
std::atomic<bool> gWaitForStop{false};   // a fit returns only when its stop flag rises
std::atomic<bool> gSawStop{false};
std::atomic<int> gStopsSeen{0};          // fits that ended on their stop flag
std::atomic<bool> gRealFit{false};       // once released, a fit runs the real chain fitter
std::atomic<int> gSnapshots{0};          // snapshots the test has copied
std::atomic<bool> gWaitForSnapshots{false};

zd::chain::Settings& waitingFitter(zd::chain::Settings& out, const zd::analysis::TakeAnalysis& take,
                                   const float* samples, uint64_t count, int genre,
                                   const zd::fit::ReferenceProfile* reference, double rate, double tempo, int passes,
                                   const zd::fit::IntentOffsets* intent, const std::atomic<bool>* stop,
                                   zd::fit::ToneLoopTimes* times) {
  gCalls.fetch_add(1);
  if (gRealFit.load()) {
    zd::test::waitUntil([] { return gRelease.load(); }, kLongWait);
    zd::fit::fitWithToneLoop(out, take, samples, count, genre, reference, rate, tempo, passes, intent, stop, times);
    if (stop != nullptr && stop->load()) gStopsSeen.fetch_add(1);
    return out;
  }
  const Clock::time_point limit = Clock::now() + kLongWait;
  const int snapshotsAtStart = gSnapshots.load();
  for (;;) {
    if (Clock::now() > limit) break;
    if (gWaitForStop.load()) {
      if (stop != nullptr && stop->load()) {
        gSawStop.store(true);
        gStopsSeen.fetch_add(1);
        break;
      }
    } else if (gWaitForSnapshots.load()) {
      if (gSnapshots.load() >= snapshotsAtStart + 20) break;
    } else if (gRelease.load()) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  out = zd::chain::Settings();
  out[zd::chain::idx::kChainOn] = 1.0f;
  return out;
}

class LearnJobsThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.store(0);
    gRelease.store(false);
    gWaitForStop.store(false);
    gSawStop.store(false);
    gStopsSeen.store(0);
    gRealFit.store(false);
    gSnapshots.store(0);
    gWaitForSnapshots.store(false);
    plugin = DISTRHO::makeTestPlugin(false);
    ASSERT_TRUE(plugin->serviceRunning());
    Access::setFitter(*plugin, &waitingFitter);
    // One fit at a time unless a test says otherwise: these follow one job after another.
    Access::setFitThreads(*plugin, 1);
  }

  // Hands a completed capture of a sung take to the service thread, as a finished feed does.
  void handOverTake(double seconds = 10.0) {
    zd::test::VoiceOptions o;
    o.seconds = seconds;
    const std::vector<float> samples = zd::test::makeVoice(o).samples;
    zd::fit::ListenCapture& capture = Access::takeCapture(*plugin);
    capture.restart(48000.0);
    std::copy(samples.begin(), samples.end(), capture.buffer.begin());
    capture.writePos.store(samples.size());
    capture.endReason.store(3);
    capture.state.store(zd::fit::kCaptureCaptured);
  }

  std::unique_ptr<ZandrelPlugin> plugin;
};

// A new listen raises the build's cancel: the fit running then is stored, no later one starts.
TEST_F(LearnJobsThreads, ListenDuringABuildStopsItAfterTheCurrentJob) {
  handOverTake();
  ASSERT_TRUE(zd::test::waitUntil([] { return gCalls.load() == 1; }, kLongWait));
  // The regular pass clears this marker, so it shows the build has returned.
  Access::keyPhase(*plugin).store(1);

  plugin->listenToFile(zd::test::makeTempFolder("cancel") + "/missing.wav");
  gRelease.store(true);
  ASSERT_TRUE(zd::test::waitUntil([&] { return Access::keyPhase(*plugin).load() == 0; }, kLongWait));

  EXPECT_EQ(gCalls.load(), 1);
  EXPECT_EQ(Access::stepsDone(*plugin), 1);
  EXPECT_EQ(Access::stepsTotal(*plugin), 5);
  EXPECT_EQ(Access::filledSlots(*plugin), 1 << 0) << "the current job's chain is kept";
  EXPECT_NE(Access::listenPhase(*plugin).load(), zd::fit::kPhaseBuilding);
}

// The destructor raises the stop flag the running fit watches and joins the service thread; the
// fit it cut short starts no further job.
TEST_F(LearnJobsThreads, DestroyingThePluginDuringABuildJoins) {
  gWaitForStop.store(true);
  handOverTake();
  ASSERT_TRUE(zd::test::waitUntil([] { return gCalls.load() == 1; }, kLongWait));
  plugin.reset();
  EXPECT_TRUE(gSawStop.load());
  EXPECT_EQ(gCalls.load(), 1);
}

// The user interface copies the status once per frame while the build writes slots, steps and
// the status line.
TEST_F(LearnJobsThreads, StatusSnapshotsDuringABuild) {
  gWaitForSnapshots.store(true);
  handOverTake();
  const char* allowed[] = {"", "Analyzing the take...", "Building the vocal chain..."};
  ZandrelPlugin::StatusSnapshot s;
  const Clock::time_point limit = Clock::now() + kLongWait;
  bool done = false;
  while (!done && Clock::now() < limit) {
    plugin->statusSnapshot(s);
    gSnapshots.fetch_add(1);
    EXPECT_EQ(s.filledSlots & ~0b0101010101, 0);
    EXPECT_LE(s.fitStepsDone, 5);
    bool known = false;
    for (const char* text : allowed) known = known || std::strcmp(s.statusText, text) == 0;
    EXPECT_TRUE(known) << s.statusText;
    done = s.listenPhase == zd::fit::kPhaseChainReady && s.fitStepsDone == 5;
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(s.filledSlots, 0b0101010101);
  EXPECT_EQ(gCalls.load(), 5);
}

// With fits side by side a new listen lets the fits that run end, each stored, and starts no
// further job; the plug-in comes to rest. The fits are the real fitter's once the test lets
// them go, so the sanitizer sees them side by side on one take.
TEST_F(LearnJobsThreads, ListenDuringABuildWithFitsSideBySideStopsAfterTheRunningFits) {
  Access::setFitThreads(*plugin, 3);
  gRealFit.store(true);
  handOverTake(4.0);
  ASSERT_TRUE(zd::test::waitUntil([] { return gCalls.load() == 3; }, kLongWait));
  Access::keyPhase(*plugin).store(1);

  plugin->listenToFile(zd::test::makeTempFolder("cancel-side-by-side") + "/missing.wav");
  gRelease.store(true);
  ASSERT_TRUE(zd::test::waitUntil([&] { return Access::keyPhase(*plugin).load() == 0; }, kLongWait));

  EXPECT_NE(Access::listenPhase(*plugin).load(), zd::fit::kPhaseBuilding);
  EXPECT_EQ(gCalls.load(), 3);
  EXPECT_EQ(Access::stepsDone(*plugin), 3);
  EXPECT_EQ(Access::stepsTotal(*plugin), 5);
  EXPECT_EQ(Access::filledSlots(*plugin), (1 << 0) | (1 << 2) | (1 << 4)) << "the three running jobs' chains";
  for (const int slot : {0, 2, 4}) {
    EXPECT_FALSE(Access::slot(*plugin, slot).isOn(zd::chain::idx::kBuiltFromStyle)) << slot;
  }
}

// Closing the plug-in while fits run side by side: every one of them sees the stop flag, none
// starts after, and the destructor returns.
TEST_F(LearnJobsThreads, DestroyingThePluginDuringABuildWithFitsSideBySideJoins) {
  Access::setFitThreads(*plugin, 3);
  gWaitForStop.store(true);
  handOverTake();
  ASSERT_TRUE(zd::test::waitUntil([] { return gCalls.load() == 3; }, kLongWait));
  plugin.reset();
  EXPECT_EQ(gStopsSeen.load(), 3);
  EXPECT_EQ(gCalls.load(), 3);
}

// The same with the real fitter at work side by side: its fits end at their next stage.
TEST_F(LearnJobsThreads, DestroyingThePluginDuringRealFitsSideBySideJoins) {
  Access::setFitThreads(*plugin, 3);
  gRealFit.store(true);
  handOverTake(4.0);
  ASSERT_TRUE(zd::test::waitUntil([] { return gCalls.load() == 3; }, kLongWait));
  gRelease.store(true);
  plugin.reset();
  EXPECT_EQ(gCalls.load(), 3);
}

}  // namespace
