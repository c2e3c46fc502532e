#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dsp/filters/Biquad.hpp"

namespace {

// Designs on several threads at once, each cycling through more rates than a
// grid cache holds, give exactly the sections designed alone: the caches are
// per thread and never shared.
TEST(DspBiquadThreads, ConcurrentDesignsAgreeWithSerialOnes) {
  const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
  std::vector<zd::BiquadCoeffs> expected;
  for (double fs : rates) expected.push_back(zd::designBiquad(zd::BiquadType::bell, fs, 6000.0, 1.2, 5.0));

  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const int i = (round + t) % 6;
        const zd::BiquadCoeffs c = zd::designBiquad(zd::BiquadType::bell, rates[i], 6000.0, 1.2, 5.0);
        const zd::BiquadCoeffs& e = expected[static_cast<std::size_t>(i)];
        if (c.b0 != e.b0 || c.b1 != e.b1 || c.b2 != e.b2 || c.a1 != e.a1 || c.a2 != e.a2) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
