// The de-clip stage: which runs it redraws, the arc it draws, its look-ahead and its off state.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chain/repair/DeClip.hpp"

namespace {

constexpr float kThr = 0.5f;
constexpr int kStart = 1000;  // where the fixtures put their first run

// A ramp up to the clip level, `run` samples held at the level (sign +1 or -1), and the
// mirror ramp down: the samples next to the run are at `edge`, and the ramps fall by `slope`
// per sample away from the run. Steep edges close to the level make even a short run rise.
void addRun(std::vector<float>& x, int start, int run, float sign = 1.0f, float edge = 0.49f, float slope = 0.1f) {
  for (int k = 1; edge - slope * static_cast<float>(k - 1) > 0.0f; ++k) {
    const float v = sign * (edge - slope * static_cast<float>(k - 1));
    x[static_cast<size_t>(start - k)] = v;
    x[static_cast<size_t>(start + run - 1 + k)] = v;
  }
  for (int k = 0; k < run; ++k) x[static_cast<size_t>(start + k)] = sign * kThr;
}

struct Result {
  std::vector<float> out;  // realigned: out[i] is what became of input sample i
  int repaired;
};

Result runStage(const std::vector<float>& input, float threshold = kThr, double rate = 48000.0) {
  zd::chain::DeClip stage;
  stage.prepare(1, rate);
  stage.threshold = threshold;
  std::vector<float> x = input;
  x.resize(input.size() + static_cast<size_t>(stage.lookahead), 0.0f);
  float* channels[1] = {x.data()};
  stage.process(channels, static_cast<int>(x.size()));
  if (threshold > 0.0f) x.erase(x.begin(), x.begin() + stage.lookahead);
  x.resize(input.size());
  return {x, stage.repaired};
}

bool unchanged(const Result& r, const std::vector<float>& input) { return r.out == input; }

TEST(DeClip, LookaheadForTheRate) {
  const struct {
    double rate;
    int lookahead;
  } rows[] = {{48000.0, 144}, {44100.0, 132}, {6000.0, 18}, {1000.0, 16}, {96000.0, 288}};
  for (const auto& row : rows) {
    zd::chain::DeClip stage;
    stage.prepare(2, row.rate);
    EXPECT_EQ(stage.lookahead, row.lookahead) << row.rate;
    EXPECT_EQ(stage.rings[0].size(), static_cast<size_t>(row.lookahead + 8));
    EXPECT_EQ(stage.countdown[0], -1);
  }
}

// Runs of 2 .. lookahead - 10 (134 at 48 kHz) samples are redrawn, shorter and longer ones
// pass delayed and untouched.
TEST(DeClip, RedrawsOnlyRunsOfTwoToLookaheadLessTen) {
  const struct {
    int run;
    bool redrawn;
  } rows[] = {{1, false}, {2, true}, {10, true}, {134, true}, {135, false}, {200, false}};
  for (const auto& row : rows) {
    std::vector<float> x(4000, 0.0f);
    addRun(x, kStart, row.run);
    const Result r = runStage(x);
    EXPECT_EQ(r.repaired, row.redrawn ? 1 : 0) << row.run;
    EXPECT_EQ(unchanged(r, x), !row.redrawn) << row.run;
    if (row.redrawn) {
      // Only the run itself is redrawn.
      for (size_t i = 0; i < x.size(); ++i) {
        const bool inRun = i >= static_cast<size_t>(kStart) && i < static_cast<size_t>(kStart + row.run);
        if (!inRun) {
          ASSERT_EQ(r.out[i], x[i]) << row.run << " at " << i;
        }
      }
    }
  }
}

TEST(DeClip, TenSampleRunMatchesTheHandComputedArc) {
  std::vector<float> x(3000, 0.0f);
  addRun(x, kStart, 10, 1.0f, 0.46f, 0.04f);
  const Result r = runStage(x);
  ASSERT_EQ(r.repaired, 1);
  // Hermite between C = B = 0.46 with slopes +-0.04, E = 11; the arc below the level is
  // lifted to it, and the whole is rescaled to peak at H = 0.5 + 0.10625 * 10 * 0.08 = 0.585.
  const double expected[10] = {0.500000000, 0.531315789, 0.558157895, 0.576052632, 0.585000000,
                               0.585000000, 0.576052632, 0.558157895, 0.531315789, 0.500000000};
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(r.out[static_cast<size_t>(kStart + k)], expected[k], 2e-7) << k;
}

// A run that flips sign counts as two runs; a second run that ends while the first repair
// is still pending is left as it is.
TEST(DeClip, SignFlipsAndPendingRepairs) {
  {
    std::vector<float> x(3000, 0.0f);
    addRun(x, kStart, 5, 1.0f);
    for (int k = 0; k < 5; ++k) x[static_cast<size_t>(kStart + 5 + k)] = -kThr;
    for (int k = 1; k <= 5; ++k) x[static_cast<size_t>(kStart + 9 + k)] = -(0.59f - 0.1f * static_cast<float>(k));
    const Result r = runStage(x);
    EXPECT_EQ(r.repaired, 2);
    for (int k = 0; k < 5; ++k) {
      EXPECT_GT(r.out[static_cast<size_t>(kStart + k)], 0.0f);
      EXPECT_LT(r.out[static_cast<size_t>(kStart + 5 + k)], 0.0f);
    }
  }
  {
    std::vector<float> x(3000, 0.0f);
    addRun(x, kStart, 3);
    // One free sample after the first run, then a second run of two that ends exactly when
    // the first is repaired.
    x[static_cast<size_t>(kStart + 3)] = 0.3f;
    x[static_cast<size_t>(kStart + 4)] = kThr;
    x[static_cast<size_t>(kStart + 5)] = kThr;
    x[static_cast<size_t>(kStart + 6)] = 0.3f;
    const Result r = runStage(x);
    EXPECT_EQ(r.repaired, 1);
    EXPECT_EQ(r.out[static_cast<size_t>(kStart + 4)], kThr);
    EXPECT_EQ(r.out[static_cast<size_t>(kStart + 5)], kThr);
    EXPECT_GT(r.out[static_cast<size_t>(kStart)], kThr);  // the first run rose
  }
}

// Hard-clipped tones and noise of every steepness: wherever a run is redrawn, the arc stays
// on the run's side of the level and below three times the level.
TEST(DeClip, ArcsStayOutsideTheLevelAndUnderThreeTimesIt) {
  std::mt19937 gen(48);
  std::uniform_real_distribution<double> freq(40.0, 4000.0);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  int repairedTotal = 0;
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<float> x(9600);
    const double f = freq(gen);
    for (size_t i = 0; i < x.size(); ++i) {
      const float v = static_cast<float>(1.4 * std::sin(2.0 * M_PI * f * static_cast<double>(i) / 48000.0)) +
                      (trial % 2 == 1 ? noise(gen) : 0.0f);
      x[i] = std::fmax(-kThr, std::fmin(kThr, v));
    }
    const Result r = runStage(x);
    repairedTotal += r.repaired;
    for (size_t i = 0; i < x.size(); ++i) {
      if (std::fabs(x[i]) < kThr || r.out[i] == x[i]) continue;
      ASSERT_GE(r.out[i] * std::copysign(1.0f, x[i]), kThr * (1.0f - 1e-6f)) << trial << " at " << i;
      ASSERT_LE(std::fabs(r.out[i]), 3.0f * kThr * (1.0f + 1e-6f)) << trial << " at " << i;
    }
  }
  EXPECT_GT(repairedTotal, 100);
}

TEST(DeClip, NoThresholdNoFramesNoChange) {
  std::vector<float> x(2000, 0.0f);
  addRun(x, kStart, 10);
  const Result off = runStage(x, 0.0f);
  EXPECT_TRUE(unchanged(off, x));  // not even delayed
  EXPECT_EQ(off.repaired, 0);
  zd::chain::DeClip stage;
  stage.prepare(2, 48000.0);
  stage.threshold = kThr;
  float* none[2] = {x.data(), x.data()};
  stage.process(none, 0);
  stage.process(none, -5);
  EXPECT_EQ(stage.writeIndex[0], 0);
}

}  // namespace
