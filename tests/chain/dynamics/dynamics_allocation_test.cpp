// The dynamics stages allocate nothing while they process and take new settings: this
// executable's global operator new counts every allocation made while a counting scope is open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/AllocationCounting.hpp"
#include "DynamicsStages.hpp"
#include "DynamicsTesting.hpp"

using alloccount::allocations;
using alloccount::counting;

namespace {

TEST(DynamicsStagesAllocation, ProcessAndSettersAllocateNothing) {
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
