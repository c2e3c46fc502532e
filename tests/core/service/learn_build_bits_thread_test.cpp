// Every learned slot of a build with its fits side by side held to the bit against the build
// that fits one job after another on one thread, in the same run: the real fitter on a
// generated take with hum, mouth clicks, esses, breaths and a room tail, without a reference
// and with one from another voice; one fit at a time with its own work split over two
// threads, two fits at once, and as many as the cores with every thread. The serial build is
// the measure, so the guard holds whatever the fits compute; a fit that reads or writes
// anything another fit beside it touches, a search that decides differently when it tries its
// next points side by side, or a result that follows the thread it lands on, shows up as a
// changed digest (and under the thread sanitizer as a race).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LearnJobsTestAccess.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "core/ParamIndex.hpp"
#include "core/TestPlugins.hpp"
#include "fit/measure/ReferenceProfileBuilder.hpp"
#include "support/Sha256.hpp"
#include "support/VoiceGenerator.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::LearnJobsTestAccess;

namespace {

constexpr double kRate = 48000.0;

std::vector<float> singer() {
  zd::test::VoiceOptions o;
  o.rate = kRate;
  o.seconds = 4.0;
  o.noiseDb = -62.0;
  o.humHz = 50.0;
  o.humDb = -48.0;
  o.clicks = 3;
  o.clickDb = -28.0;
  o.roomT60 = 0.4;
  o.seed = 23;
  return zd::test::makeVoice(o).samples;
}

// A brighter, higher voice than the singer's, as a mixed reference vocal would be.
zd::fit::ReferenceProfile otherVoicesProfile() {
  zd::test::VoiceOptions o;
  o.rate = kRate;
  o.seconds = 5.0;
  o.lowHz = 220.0;
  o.highHz = 400.0;
  o.essDb = 0.0;
  o.bellHz = 3000.0;
  o.bellDb = 6.0;
  o.bellQ = 1.0;
  o.seed = 5;
  const std::vector<float> samples = zd::test::makeVoice(o).samples;
  const zd::analysis::TakeAnalysis analysis =
      zd::analysis::analyzeTake(samples.data(), static_cast<int64_t>(samples.size()), nullptr, kRate);
  zd::fit::ReferenceProfile profile;
  zd::fit::buildReferenceProfile(profile, analysis, samples.data(), samples.size(), kRate);
  return profile;
}

struct Built {
  int filled = 0;
  int stepsDone = 0;
  std::vector<std::string> slots;  // the digest of every learned slot's values
};

// The threads of one build: fits at once and the threads of the arena the fits split their
// work over (0: as many as the cores).
struct Threads {
  int fits = 0;
  int arena = 0;
};

// Puts the arena back to every core whatever the test's end.
struct ArenaThreads {
  explicit ArenaThreads(int threads) { zd::prep::setPrepareThreads(threads); }
  ~ArenaThreads() { zd::prep::setPrepareThreads(0); }
  ArenaThreads(const ArenaThreads&) = delete;
  ArenaThreads& operator=(const ArenaThreads&) = delete;
};

// Learns the take as the take job does, on a dummy instance (the test thread is its service
// thread), on the given threads.
Built learn(const std::vector<float>& take, const zd::fit::ReferenceProfile* reference, Threads t) {
  const ArenaThreads arena(t.arena);
  const int threads = t.fits;
  std::unique_ptr<ZandrelPlugin> plugin = DISTRHO::makeTestPlugin();
  Access::setFitThreads(*plugin, threads);
  plugin->setParameterValue(zd::param::kStyle, 2.0f);
  if (reference != nullptr) {
    Access::setReferenceProfile(*plugin, *reference);
    plugin->setParameterValue(zd::param::kTarget, 1.0f);
  }
  zd::fit::ListenCapture& capture = Access::takeCapture(*plugin);
  capture.restart(kRate);
  std::copy(take.begin(), take.end(), capture.buffer.begin());
  capture.writePos.store(take.size());
  capture.endReason.store(3);
  capture.voicedSeconds.store(static_cast<float>(take.size()) / static_cast<float>(kRate));
  capture.state.store(zd::fit::kCaptureCaptured);
  EXPECT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Take);

  Built built;
  built.filled = Access::filledSlots(*plugin);
  built.stepsDone = Access::stepsDone(*plugin);
  for (int i = 0; i < ZandrelPlugin::kSlotCount; ++i) {
    const zd::chain::Settings slot = Access::slot(*plugin, i);
    zd::test::Sha256 sha;
    sha.add(slot.data(), sizeof(float) * static_cast<size_t>(zd::chain::Settings::size()));
    built.slots.push_back(sha.hex());
  }
  return built;
}

// The slots of a build on one thread against those of builds on several.
void expectSameSlotsOnEveryThreadCount(const zd::fit::ReferenceProfile* reference) {
  const std::vector<float> take = singer();
  const Built serial = learn(take, reference, {1, 1});
  ASSERT_EQ(serial.stepsDone, reference != nullptr ? 10 : 5);
  ASSERT_EQ(serial.filled, reference != nullptr ? 0b1111111111 : 0b0101010101);
  for (const Threads threads : {Threads{1, 2}, Threads{2, 0}, Threads{0, 0}}) {
    SCOPED_TRACE(testing::Message() << threads.fits << " fits at once, arena of " << threads.arena);
    const Built sideBySide = learn(take, reference, threads);
    EXPECT_EQ(sideBySide.stepsDone, serial.stepsDone);
    EXPECT_EQ(sideBySide.filled, serial.filled);
    for (int i = 0; i < ZandrelPlugin::kSlotCount; ++i) EXPECT_EQ(sideBySide.slots[i], serial.slots[i]) << "slot " << i;
  }
}

TEST(LearnBuildBits, WithoutAReferenceSideBySideFitsGiveTheSerialBuildsSlots) {
  expectSameSlotsOnEveryThreadCount(nullptr);
}

TEST(LearnBuildBits, WithAReferenceSideBySideFitsGiveTheSerialBuildsSlots) {
  const zd::fit::ReferenceProfile reference = otherVoicesProfile();
  ASSERT_TRUE(reference.valid());
  expectSameSlotsOnEveryThreadCount(&reference);
}

}  // namespace
