// The key job on the service thread publishes while another thread reads the estimate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KeyCaptureFill.hpp"
#include "core/PluginTestAccess.hpp"
#include "core/TestPlugins.hpp"
#include "support/SungNotes.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;

namespace {

// Feeds one three-note take into the capture three times while the plug-in's service thread runs
// the key job, and waits after each feed until the result count reaches the round and the capture
// is idle. Meanwhile a reader thread loops over the count, the result flag and the estimate, and
// counts a tear when the count falls or when flag and estimate disagree under the request's mutex.
TEST(KeyDetectThread, PublishesWhileAReaderCopiesTheEstimate) {
  std::unique_ptr<ZandrelPlugin> plugin = DISTRHO::makeTestPlugin(false);
  zd::fit::KeyRequest& request = Access::keyRequest(*plugin);
  const std::vector<float> input = zd::test::sungNotes(48000.0, 0.0, {57.0, 60.0, 64.0}, 4.0);

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<long> copies{0};
  std::thread reader([&] {
    int lastCount = 0;
    while (!done.load()) {
      const int count = request.keyResultCount.load();
      if (count < lastCount) torn.fetch_add(1);
      lastCount = count;
      std::lock_guard<std::mutex> lock(request.mutex);
      const zd::analysis::KeyEstimate copy = request.keyEstimate;
      // Every estimate published here is A minor; the default is C major.
      if (request.haveResult != (copy.tonic == 9 && copy.mode == 2)) torn.fetch_add(1);
      copies.fetch_add(1);
    }
  });

  constexpr int kRounds = 3;
  for (int round = 1; round <= kRounds; ++round) {
    // The service thread claims the capture as soon as the feed completes it.
    if (!zd::test::fillCapture(request.capture, input, 48000.0)) {
      // A fatal assertion would return from the test with the reader still joinable, and
      // destroying such a thread ends the process. Recording the failure and leaving the loop
      // still reaches the join.
      ADD_FAILURE() << "the capture did not complete";
      break;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Idle is awaited too, so the next round does not refill a capture the job still holds.
    while ((request.keyResultCount.load() < round || request.capture.state.load() != zd::fit::kCaptureIdle) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (request.keyResultCount.load() != round) {
      ADD_FAILURE() << "round " << round << " was not published";
      break;
    }
    EXPECT_EQ(Access::keyPhase(*plugin).load(), 3);
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(copies.load(), 0);
}

}  // namespace
