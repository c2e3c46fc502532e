// No allocation once the spectral repair is prepared: this executable's global operator new
// counts every allocation made while a counting scope is open.
#include <gtest/gtest.h>

#include "support/AllocationCounting.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

#include "RepairTesting.hpp"

using alloccount::allocations;
using alloccount::counting;

namespace {

using namespace spectraltest;

// Every repair working on a busy signal, with the owner's update and a reset between blocks.
TEST(SpectralRepair, ProcessUpdateAndResetAllocateNothing) {
  const double fs = 48000.0;
  const std::vector<float> in = busySignal(static_cast<size_t>(4.0 * fs), fs);
  auto sp = prepared(everyRepair(), fs);
  std::vector<float> left = in, right = in;
  zd::DenormalGuard guard;
  counting = true;
  int* volatile probe = new int(1);  // volatile: the allocation cannot be elided
  delete probe;
  ASSERT_EQ(allocations.exchange(0), 1);
  for (size_t at = 0, block = 0; at + 256 <= in.size(); at += 256, ++block) {
    if (block % 50 == 0) {
      sp->noise = block % 100 == 0 ? 1.0f : 0.5f;
      sp->update();
    }
    if (block == 400) sp->reset();
    zd::AudioBlock b;
    b.channels[0] = left.data() + at;
    b.channels[1] = right.data() + at;
    sp->process(b, 256);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  // Every repair did something.
  EXPECT_GT(sp->resonanceCutMax, 0.0f);
  EXPECT_GT(sp->noiseReductionMax, 0.0f);
  EXPECT_GT(sp->breathReductionMax, 0.0f);
  EXPECT_GT(sp->clicksCounted, 0);
}

}  // namespace
