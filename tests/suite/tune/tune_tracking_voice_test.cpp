// Tune on a spoken take: the delay it adds, found by cross-correlating its output with its
// input, is the latency it reports, within 1 ms, with Tracking and without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "suite/SpokenRackTesting.hpp"
#include "suite/tune/Tune.hpp"

namespace {

using namespace racktest;
using zd::suite::Tune;

// The lag (samples) at which y best matches x, from 0 to maxLag.
int bestLag(const std::vector<float>& x, const std::vector<float>& y, int maxLag) {
  int best = 0;
  double bestSum = -1e300;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < y.size(); ++i) {
      sum += static_cast<double>(x[i]) * y[i + static_cast<std::size_t>(lag)];
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = lag;
    }
  }
  return best;
}

class TuneDelay : public testing::TestWithParam<bool> {};

TEST_P(TuneDelay, TheDelayItAddsIsTheLatencyItReports) {
  ZD_REQUIRE_SPOKEN_TAKE();
  const bool tracking = GetParam();
  zd::suite::ParamBlock b = allOff();
  b[Tune::kOn] = 1.0f;
  b[Tune::kTracking] = tracking ? 1.0f : 0.0f;
  b[Tune::kAmount] = 0.0f;  // the voice unchanged, so the output is the input delayed
  Tune tune;
  tune.prepare(kSpokenRate);
  tune.setParameters(b, true);
  const std::vector<float>& take = spokenTake();
  std::vector<float> l = take, r = take;
  for (std::size_t at = 0; at < l.size(); at += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, l.size() - at));
    zd::AudioBlock blk;
    blk.channels[0] = l.data() + at;
    blk.channels[1] = r.data() + at;
    tune.feed(blk.channels[0], blk.channels[1], n);
    tune.process(blk, n);
  }
  // Eight seconds of voice from the second second on, when the fade is long done.
  const std::vector<float> in(take.begin() + 48000, take.begin() + 9 * 48000);
  const std::vector<float> out(l.begin() + 48000, l.begin() + 9 * 48000);
  const int lag = bestLag(in, out, 3000);
  std::printf("Tracking %s: reports %d samples, adds %d\n", tracking ? "on" : "off", tune.latencySamples(), lag);
  EXPECT_NEAR(lag, tune.latencySamples(), 48);  // 1 ms
}

INSTANTIATE_TEST_SUITE_P(TrackingOffAndOn, TuneDelay, testing::Values(false, true));

}  // namespace
