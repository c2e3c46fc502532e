// No allocation while the rack renders and takes new parameters: this executable's global
// operator new counts every allocation made while a counting scope is open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "RackDriverTesting.hpp"
#include "support/AllocationCounting.hpp"

using alloccount::allocations;
using alloccount::counting;

namespace {

using namespace racktest;

TEST(RackAllocation, TenSecondsOfRenderingWithChangingParametersAllocateNothing) {
  zd::DenormalGuard guard;
  zd::suite::ParamBlock b = allOff();
  DrivenRack d(b);
  std::vector<float> l = sine(220.0, 0.3, 256), r = l;
  const std::vector<int> reversed = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 12, 13, 14, 15, 16, 17, 18};
  const std::vector<int> usual(std::begin(zd::suite::kDefaultOrder), std::end(zd::suite::kDefaultOrder));
  // The counter is live: one allocation of its own counts.
  counting = true;
  int* volatile probe = new int(1);  // volatile: the allocation cannot be elided
  delete probe;
  ASSERT_EQ(allocations.exchange(0), 1);
  for (int k = 0; k < 1875; ++k) {  // 10 s of 256-frame calls at 48 kHz
    if (k % 10 == 0) {
      const int step = k / 10;
      for (std::size_t s = 0; s < 20; ++s) b[kSwitches[s]] = ((step + s) % 3 == 0) ? 1.0f : 0.0f;
      setOrder(b, step % 2 == 0 ? reversed : usual);
      b[idx::mbBands] = static_cast<float>(step % 5);
      d.rack.setParameters(b);
    }
    d.driver.process(l.data(), r.data(), 256);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(d.driver.engagedBlocks(), 0);
}

}  // namespace
