// Running out of memory on the service thread: a failed match render keeps the block already
// published, a failed re-fit keeps the slot and says so, a failed compose publishes nothing and
// the next pass composes. The allocation operators of this executable can be told to fail large
// requests on the calling thread only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "core/ParamIndex.hpp"
#include "RunningChainTestAccess.hpp"
#include "core/TestPlugins.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/learn/ListenCapture.hpp"
#include "support/VoiceGenerator.hpp"

namespace {

// While not 0: requests of exactly failExact bytes, or of at least failFrom bytes, fail.
thread_local std::size_t failExact = 0;
thread_local std::size_t failFrom = 0;

bool shouldFail(std::size_t size) { return (failExact != 0 && size == failExact) || (failFrom != 0 && size >= failFrom); }

struct FailingAllocations {
  FailingAllocations(std::size_t exact, std::size_t from) {
    failExact = exact;
    failFrom = from;
  }
  ~FailingAllocations() { failExact = failFrom = 0; }
};

}  // namespace

// Every allocation of this executable comes from malloc and goes back to free; the array and
// nothrow forms are replaced too, so the sanitizer sees them match.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (shouldFail(size)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (shouldFail(size)) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using DISTRHO::ZandrelPlugin;
using DISTRHO::makeTestPlugin;
using Access = DISTRHO::RunningChainTestAccess;

namespace {

namespace idx = zd::chain::idx;
namespace param = zd::param;
using zd::chain::Settings;

constexpr double kRate = 48000.0;

Settings learnedBlock(bool refitWanted) {
  Settings s = zd::fit::chainFromStyle(0, 0, 90.0);
  s[idx::kBuiltFromStyle] = 0.0f;
  for (int i = idx::kIntentTone; i <= idx::kRefitWanted; ++i) s[i] = 0.0f;
  s[idx::kRefitWanted] = refitWanted ? 1.0f : 0.0f;
  return s;
}

std::vector<float> voice(double seconds) {
  zd::test::VoiceOptions o;
  o.seconds = seconds;
  o.seed = 9;
  return zd::test::makeVoice(o).samples;
}

TEST(RunningChainMemory, AFailedMatchRenderKeepsThePublishedBlock) {
  // An excerpt of an odd length, so that only the render's copies of it ask for its size.
  const std::vector<float> take = voice(3.01);
  const std::size_t excerptBytes = take.size() * sizeof(float);
  auto p = makeTestPlugin();
  Access::setSlot(*p, 0, learnedBlock(false));
  Access::setTake(*p, take, zd::analysis::TakeAnalysis{}, kRate, 0, static_cast<int64_t>(take.size()));
  p->setParameterValue(param::kFxPreset, 20.0f);
  const int before = Access::published(*p).generation;
  {
    FailingAllocations fail(excerptBytes, 0);
    EXPECT_EQ(p->servicePass(), ZandrelPlugin::ServicePass::Regular);
  }
  const Access::Published out = Access::published(*p);
  EXPECT_EQ(out.generation, before + 1);
  EXPECT_TRUE(out.block.isOn(idx::kChainOn));
  EXPECT_TRUE(Access::levelMatches(*p).empty());

  // The same selection without a take publishes the same block.
  auto plain = makeTestPlugin();
  Access::setSlot(*plain, 0, learnedBlock(false));
  plain->setParameterValue(param::kFxPreset, 20.0f);
  plain->servicePass();
  EXPECT_EQ(Access::published(*plain).block[idx::kOutputGain], out.block[idx::kOutputGain]);
}

TEST(RunningChainMemory, AFailedRefitKeepsTheSlotAndSaysSo) {
  const std::vector<float> take = voice(6.0);
  const zd::analysis::TakeAnalysis analysis =
      zd::analysis::analyzeTake(take.data(), static_cast<int64_t>(take.size()), nullptr, kRate);
  auto p = makeTestPlugin();
  const Settings slot = learnedBlock(true);
  Access::setSlot(*p, 0, slot);
  Access::setTake(*p, take, analysis, kRate, 0, static_cast<int64_t>(take.size()));
  const int version = Access::learnedCounter(*p).load();
  {
    // The fit's working copies of the take are the largest requests of the pass.
    FailingAllocations fail(0, take.size() * sizeof(float));
    EXPECT_EQ(p->servicePass(), ZandrelPlugin::ServicePass::Regular);
  }
  EXPECT_EQ(Access::statusText(*p), "Not enough memory to build the vocal chain.");
  EXPECT_EQ(Access::listenPhase(*p).load(), zd::fit::kPhaseChainReady);
  EXPECT_EQ(Access::learnedCounter(*p).load(), version);
  EXPECT_EQ(Access::slot(*p, 0)[idx::kRefitWanted], 1.0f);
}

TEST(RunningChainMemory, AFailedComposePublishesNothingAndTheNextPassComposes) {
  auto p = makeTestPlugin();
  p->setParameterValue(param::kFxPreset, 20.0f);  // the chain from the style measures its sends
  const int before = Access::published(*p).generation;
  {
    FailingAllocations fail(0, 64 * 1024);
    EXPECT_EQ(p->servicePass(), ZandrelPlugin::ServicePass::Regular);
  }
  EXPECT_EQ(Access::published(*p).generation, before);
  p->servicePass();
  const Access::Published out = Access::published(*p);
  EXPECT_EQ(out.generation, before + 1);
  EXPECT_TRUE(out.block.isOn(idx::kChainOn));
}

}  // namespace
