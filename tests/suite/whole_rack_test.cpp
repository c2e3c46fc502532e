// Every module of the rack together: no allocation while it plays and changes, finite and
// limited output for any in-range configuration, the same sound for any split of the calls,
// and the delay it reports is the delay it adds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "SpokenRackTesting.hpp"
#include "WholeRackTesting.hpp"
#include "support/AllocationCounting.hpp"

namespace {

using namespace racktest;
using alloccount::allocations;
using alloccount::counting;

constexpr double kRate = 48000.0;
constexpr int kFixedLatency = 1397;  // the engine's own delay at 48 kHz: stage lookahead + output stage

TEST(WholeRack, ThirtySecondsWithEveryModuleOnAndChangingAllocateNothing) {
  zd::DenormalGuard guard;
  zd::suite::ParamBlock b = everyModuleOn();
  for (std::size_t s : kSwitches) ASSERT_TRUE(b.on(s)) << "the all-on settings file leaves row " << s << " off";
  DrivenRack d(b);
  std::vector<float> voiceL, voiceR;
  voiceLike(voiceL, voiceR, 48000 * 3);
  const std::vector<std::size_t> steps = lane::stepRows();
  const std::vector<int> usual(std::begin(zd::suite::kDefaultOrder), std::end(zd::suite::kDefaultOrder));
  std::vector<int> turned = usual;
  std::rotate(turned.begin(), turned.begin() + 5, turned.end());
  std::vector<float> l(256), r(256);
  counting = true;
  int* volatile probe = new int(1);  // the counter is live
  delete probe;
  ASSERT_EQ(allocations.exchange(0), 1);
  for (int k = 0; k < 5625; ++k) {  // 30 s of 256-frame calls
    if (k % 40 == 0) {
      const int step = k / 40;
      b[rowOf("cho_mode")] = static_cast<float>(step % 4);
      b[rowOf("room_type")] = static_cast<float>(step % 6);
      b[rowOf("de_mode")] = static_cast<float>(step % 2);
      b[rowOf("comp_model")] = static_cast<float>(step % 8);
      b[idx::mbBands] = static_cast<float>(step % 5);
      b[idx::tracking] = static_cast<float>((step / 3) % 2);
      setOrder(b, step % 2 == 0 ? usual : turned);
      for (std::size_t s = 0; s < steps.size(); ++s) b[steps[s]] = static_cast<float>((step * 7919 + s * 104729) % 65536);
      d.rack.setParameters(b);
    }
    const std::size_t at = (static_cast<std::size_t>(k) * 256) % (voiceL.size() - 256);
    std::copy_n(voiceL.begin() + static_cast<std::ptrdiff_t>(at), 256, l.begin());
    std::copy_n(voiceR.begin() + static_cast<std::ptrdiff_t>(at), 256, r.begin());
    d.driver.process(l.data(), r.data(), 256);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(d.driver.engagedBlocks(), 0);
}

// Fifty seeded random blocks in five groups (each group one rack, its ten blocks applied one
// after another on three seconds of the voice each).
class WholeRackRandom : public testing::TestWithParam<int> {};

TEST_P(WholeRackRandom, EveryOutputSampleIsFiniteAndStaysUnderTheLimitersCeiling) {
  zd::DenormalGuard guard;
  std::mt19937 rng(static_cast<uint32_t>(1000 + GetParam()));
  std::vector<float> voiceL, voiceR;
  voiceLike(voiceL, voiceR, 48000 * 3, static_cast<uint32_t>(GetParam() + 1));
  DrivenRack d(zd::suite::ParamBlock::defaults());
  for (int k = 0; k < 10; ++k) {
    zd::suite::ParamBlock b = randomBlock(rng);
    b[idx::suiteOn] = 1.0f;
    b[idx::limOn] = 1.0f;
    d.rack.setParameters(b);
    const float ceiling = std::pow(10.0f, b[idx::limCeil] / 20.0f) + 1e-6f;
    std::vector<float> l = voiceL, r = voiceR;
    long nonFinite = 0, over = 0;
    float worst = 0.0f;
    for (std::size_t at = 0; at < l.size(); at += 256) {
      const std::size_t n = std::min<std::size_t>(256, l.size() - at);
      d.driver.process(l.data() + at, r.data() + at, static_cast<int64_t>(n));
      for (std::size_t i = at; i < at + n; ++i) {
        for (float x : {l[i], r[i]}) {
          if (!std::isfinite(x)) ++nonFinite;
          if (i >= 4800 && std::fabs(x) > ceiling) {
            ++over;
            worst = std::max(worst, std::fabs(x));
          }
        }
      }
    }
    EXPECT_EQ(nonFinite, 0) << "block " << k;
    EXPECT_EQ(over, 0) << "block " << k << ": ceiling " << b[idx::limCeil] << " dB, peak " << 20 * std::log10(worst);
  }
}

INSTANTIATE_TEST_SUITE_P(FiftyBlocks, WholeRackRandom, testing::Range(0, 5));

// Every module on, on speech: calls of any length give the same stream as 256-frame calls.
class WholeRackSplit : public testing::TestWithParam<unsigned> {};

TEST_P(WholeRackSplit, AnySplitOfTheCallsSoundsTheSame) {
  ZD_REQUIRE_SPOKEN_TAKE();
  const std::vector<float>& voice = spokenTake();
  std::vector<float> right(voice.size());
  for (std::size_t i = 0; i < voice.size(); ++i) right[i] = 0.8f * voice[i];  // a stereo image to widen
  const Rendered whole = renderThroughRack(everyModuleOn(), voice, right);
  const Rendered split = renderThroughRack(everyModuleOn(), voice, right, GetParam());
  double signal = 0.0, residue = 0.0;
  float worst = 0.0f;
  for (std::size_t i = 0; i < voice.size(); ++i) {
    for (const auto& [a, b] : {std::pair{whole.left[i], split.left[i]}, std::pair{whole.right[i], split.right[i]}}) {
      signal += static_cast<double>(a) * a;
      residue += static_cast<double>(a - b) * (a - b);
      worst = std::max(worst, std::fabs(a - b));
    }
  }
  ASSERT_GT(signal, 0.0);
  const double below = 10.0 * std::log10(signal / std::max(residue, 1e-300));
  std::printf("the split's residue is %.1f dB under the output, the largest difference %.3g\n", below, worst);
  EXPECT_GE(below, 120.0);
  EXPECT_LE(worst, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(ThreeSeeds, WholeRackSplit, testing::Values(1u, 2u, 3u));

// White noise through the time-aligned modules comes out exactly the reported delay later.
TEST(WholeRack, TheReportedLatencyIsTheDelayTheRackAdds) {
  struct Case {
    bool saturate, tune;
    int total;
  };
  for (const Case& c : {Case{false, false, 1397}, Case{true, false, 1436}, Case{false, true, 3317},
                        Case{true, true, 3356}}) {
    SCOPED_TRACE(std::string("saturate ") + (c.saturate ? "on" : "off") + ", tune " + (c.tune ? "on" : "off"));
    zd::suite::ParamBlock b = allOff();
    for (std::size_t s : {idx::gateOn, idx::hissOn, idx::compOn, idx::levOn, idx::deOn, idx::limOn}) b[s] = 1.0f;
    b[rowOf("de_mode")] = 1.0f;  // wide band
    b[idx::satOn] = c.saturate ? 1.0f : 0.0f;
    b[idx::tuneOn] = c.tune ? 1.0f : 0.0f;
    b[rowOf("tune_amount")] = 0.0f;
    zd::DenormalGuard guard;
    DrivenRack d(b);
    ASSERT_EQ(kFixedLatency + d.rack.latency(), c.total);
    ASSERT_EQ(d.driver.totalDelay(), c.total);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> white(-0.25f, 0.25f);
    const std::size_t frames = 256 * 188;
    std::vector<float> in(frames), l(frames), r(frames);
    for (float& x : in) x = white(rng);
    l = in;
    r = in;
    for (std::size_t at = 0; at < frames; at += 256) d.driver.process(l.data() + at, r.data() + at, 256);
    // The cross-correlation peak over lags 0..4000, on the second half of the output.
    int best = -1;
    double bestValue = 0.0;
    for (int lag = 0; lag <= 4000; ++lag) {
      double sum = 0.0;
      for (std::size_t n = frames / 2; n < frames; ++n) sum += static_cast<double>(l[n]) * in[n - static_cast<std::size_t>(lag)];
      if (sum > bestValue) {
        bestValue = sum;
        best = lag;
      }
    }
    EXPECT_EQ(best, c.total);

    // With Tracking the tune's shorter delay takes over in the same block.
    b[idx::tracking] = 1.0f;
    d.rack.setParameters(b);
    EXPECT_EQ(d.rack.latency(), (c.saturate ? 39 : 0) + (c.tune ? 962 : 0));
  }
}

}  // namespace
