// The key job on the plug-in object: a completed key capture is estimated at its decimated
// rate, published under the request's mutex with the count raised, and the capture goes idle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <mutex>
#include <vector>

#include "analysis/KeyEstimate.hpp"
#include "KeyCaptureFill.hpp"
#include "KeyJobTestAccess.hpp"
#include "core/PluginTestAccess.hpp"
#include "core/TestPlugins.hpp"
#include "support/AddressLimit.hpp"
#include "support/SungNotes.hpp"

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;

namespace {

void expectSameEstimate(const zd::analysis::KeyEstimate& got, const zd::analysis::KeyEstimate& want) {
  EXPECT_EQ(got.tonic, want.tonic);
  EXPECT_EQ(got.mode, want.mode);
  EXPECT_EQ(got.confidence, want.confidence);
  EXPECT_EQ(got.tuningCents, want.tuningCents);
  EXPECT_EQ(got.pitchedSeconds, want.pitchedSeconds);
  for (int p = 0; p < 12; ++p) EXPECT_EQ(got.chroma[p], want.chroma[p]) << p;
}

TEST(KeyDetectJob, PublishesEachCompletedCapture) {
  auto plugin = makeTestPlugin();
  zd::fit::KeyRequest& request = Access::keyRequest(*plugin);
  // Input at 96 kHz, kept at 48 kHz. The second capture is the shorter one, so samples left
  // past its end by the first would show in its estimate.
  struct Round {
    double cents;
    double secondsEach;
  };
  const Round rounds[] = {{0.0, 6.0}, {30.0, 4.0}};
  int published = 0;
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.cents);
    const std::vector<float> input = zd::test::sungNotes(96000.0, r.cents, {57.0, 60.0, 64.0}, r.secondsEach);
    ASSERT_TRUE(zd::test::fillCapture(request.capture, input, 96000.0));
    ASSERT_EQ(request.capture.decimatedRate, 48000.0);
    request.capture.state.store(zd::fit::kCaptureAnalysing);  // as the service loop claims it
    const uint64_t count = request.capture.writePos.load();
    const zd::analysis::KeyEstimate want =
        zd::analysis::estimateKey(request.capture.buffer.data(), static_cast<int64_t>(count), 48000.0);

    DISTRHO::KeyJobTestAccess::serviceKey(*plugin);
    ++published;
    EXPECT_EQ(request.capture.state.load(), zd::fit::kCaptureIdle);
    EXPECT_EQ(Access::keyPhase(*plugin).load(), 3);
    EXPECT_EQ(request.keyResultCount.load(), published);
    std::lock_guard<std::mutex> lock(request.mutex);
    EXPECT_TRUE(request.haveResult);
    expectSameEstimate(request.keyEstimate, want);
    EXPECT_NEAR(request.keyEstimate.tuningCents, r.cents, 3.0);
    EXPECT_EQ(request.keyEstimate.tonic, 9);
    EXPECT_EQ(request.keyEstimate.mode, 2);
  }
}

// Out of memory for the copy of the capture: nothing is published, the capture goes idle, and
// the key phase shows an earlier result when there is one, else nothing.
TEST(KeyDetectJob, RunningOutOfMemoryPublishesNothing) {
#ifdef ZD_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "address-space limits do not work under sanitizers";
#else
  constexpr const char* kRole = "ZD_KEY_MEMORY_ROLE";
  if (const char* role = zd::test::limitedRunRole(kRole)) {
    auto plugin = makeTestPlugin();
    zd::fit::KeyRequest& request = Access::keyRequest(*plugin);
    // 60 s of a steady tone: a 11.5 MB copy.
    std::vector<float> tone(60 * 48000);
    for (size_t i = 0; i < tone.size(); ++i) {
      tone[i] = 0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * i / 48000.0));
    }
    const bool earlier = role[0] == '1';
    if (earlier) {
      if (!zd::test::fillCapture(request.capture, tone, 48000.0)) _exit(2);
      request.capture.state.store(zd::fit::kCaptureAnalysing);
      DISTRHO::KeyJobTestAccess::serviceKey(*plugin);
    }
    if (!zd::test::fillCapture(request.capture, tone, 48000.0)) _exit(2);
    request.capture.state.store(zd::fit::kCaptureAnalysing);
    if (!zd::test::limitAddressSpace(4u << 20)) _exit(3);
    DISTRHO::KeyJobTestAccess::serviceKey(*plugin);
    std::lock_guard<std::mutex> lock(request.mutex);
    zd::test::finishLimitedRun(std::to_string(Access::keyPhase(*plugin).load()) + " " +
                               std::to_string(request.keyResultCount.load()) + " " +
                               std::to_string(request.capture.state.load()) + " " +
                               std::to_string(request.haveResult ? 1 : 0));
  }
  // Key phase, count, capture state, result flag.
  EXPECT_EQ(zd::test::runLimited(kRole, "0"), "0 0 0 0") << "no earlier result";
  EXPECT_EQ(zd::test::runLimited(kRole, "1"), "3 1 0 1") << "an earlier result stays on show";
#endif
}

}  // namespace
