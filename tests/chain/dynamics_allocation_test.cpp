// The dynamics stages allocate nothing while they process and take new settings: this
// executable's global operator new counts every allocation made while a counting scope is open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "DynamicsStages.hpp"
#include "DynamicsTesting.hpp"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// Not inlined: the compiler would otherwise pair the probe's new with free and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(chain_dynamics_Allocation, ProcessAndSettersAllocateNothing) {
  const std::vector<float> src = dyntest::voiceLike(48000, 13);
  for (const auto& stage : dyntest::allStages()) {
    SCOPED_TRACE(stage->name);
    stage->prepare(2, 48000.0);
    std::vector<float> l = src, r = src;
    counting = true;
    int* volatile probe = new int(1);  // the counter is live: its own probe counts
    delete probe;
    ASSERT_EQ(allocations.exchange(0), 1);
    for (int k = 0; k < 48000 / 256; ++k) {
      if (k % 4 == 0) stage->configure(k / 4);
      stage->process(zd::AudioBlock{{l.data() + 256 * k, r.data() + 256 * k}}, 256);
    }
    counting = false;
    EXPECT_EQ(allocations.exchange(0), 0);
    EXPECT_TRUE(stage->worked());
  }
}

}  // namespace
