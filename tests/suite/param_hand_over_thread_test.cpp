// New rack configurations handed from a control thread to the audio thread while the rack
// plays: no lock, no allocation on the audio side, and no posted block lost except to a newer
// one. Run under ThreadSanitizer with the thread label.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "RackDriverTesting.hpp"
#include "suite/ParamHandOver.hpp"

namespace {
thread_local bool tlCounting = false;
std::atomic<long> audioThreadAllocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (tlCounting) audioThreadAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace racktest;

// The block posted with sequence s carries s in a row the rack reads as a plain level, so a
// block torn between two posts would show.
constexpr std::size_t kStamp = zd::suite::idx::limCeil;
float stampOf(uint64_t sequence) { return -1.0f - static_cast<float>(sequence % 1000) * 0.01f; }

TEST(ParamHandOver, EveryPostedBlockIsAppliedOrReplacedAndTheAudioThreadNeverAllocates) {
  zd::suite::ParamBlock start = allOff();
  for (std::size_t s : kSwitches) start[s] = 1.0f;  // every module playing
  start[kStamp] = stampOf(0);
  DrivenRack d(start);
  zd::suite::ParamHandOver handOver;
  std::atomic<bool> writing{true};
  std::atomic<uint64_t> lastPosted{0};

  // The audio side: 256-frame calls, a new block taken between two of them.
  std::vector<uint64_t> taken(20000, 0);
  std::size_t takenCount = 0;
  long torn = 0;
  long calls = 0;
  std::thread audio([&] {
    zd::DenormalGuard guard;
    std::vector<float> l(256), r(256);
    for (int i = 0; i < 256; ++i) l[i] = r[i] = 0.2f * static_cast<float>((i * 37) % 17 - 8) / 8.0f;
    tlCounting = true;  // from here on the thread renders as an audio callback does
    auto takeOne = [&] {
      uint64_t sequence = 0;
      if (const zd::suite::ParamBlock* block = handOver.take(&sequence)) {
        if ((*block)[kStamp] != stampOf(sequence)) ++torn;
        if (takenCount < taken.size()) taken[takenCount++] = sequence;
        d.rack.setParameters(*block);
      }
    };
    while (writing.load()) {
      takeOne();
      d.driver.process(l.data(), r.data(), 256);
      ++calls;
    }
    takeOne();  // the writer has stopped: what it posted last is waiting
    tlCounting = false;
  });

  // The control side: a random in-range change every millisecond for five seconds.
  std::mt19937 rng(7);
  zd::suite::ParamBlock running = start;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  uint64_t sequence = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::uniform_int_distribution<std::size_t> row(0, zd::suite::ParamBlock::kSize - 1);
    const std::size_t i = row(rng);
    const auto& param = zd::kModuleParams[i];
    if (i != kStamp && param.kind == zd::kKindContinuous) {
      running[i] = std::uniform_real_distribution<float>(param.min, param.max)(rng);
    }
    running[kStamp] = stampOf(++sequence);
    handOver.post(running, sequence);
    lastPosted.store(sequence);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  writing.store(false);
  audio.join();

  EXPECT_EQ(audioThreadAllocations.load(), 0);
  EXPECT_EQ(torn, 0);
  ASSERT_GT(takenCount, 0u);
  EXPECT_GT(calls, 0);
  for (std::size_t k = 1; k < takenCount; ++k) ASSERT_LT(taken[k - 1], taken[k]) << "at take " << k;
  // The newest block always arrives; every older one was either taken or replaced.
  EXPECT_EQ(taken[takenCount - 1], lastPosted.load());
  std::printf("%llu blocks posted, %zu taken over %ld calls\n", static_cast<unsigned long long>(lastPosted.load()),
              takenCount, calls);
}

}  // namespace
