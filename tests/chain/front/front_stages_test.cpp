// The five front stages side by side: a one-channel stage equals channel 0 of a two-channel
// one and never touches channel 1, a whole pass equals any block split, and processing,
// setting and clearing allocate nothing (this executable's operator new counts while a
// counting scope is open).
#include <gtest/gtest.h>

#include "support/AllocationCounting.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "FrontStagesTesting.hpp"
#include "chain/front/Cleanup.hpp"
#include "chain/front/HumNotches.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "chain/front/Rider.hpp"
#include "chain/front/SlopeFilter.hpp"

using alloccount::allocations;
using alloccount::counting;

namespace {

using namespace fronttest;
using namespace zd::chain;

constexpr double kRate = 48000.0;

// One stage, prepared for a channel count and set up so that it acts on the test signal.
struct Stage {
  virtual ~Stage() = default;
  virtual void run(float* left, float* right, int frames) = 0;
  // New settings of the kind the engine's update writes, and a clear.
  virtual void retune(int step) = 0;
};

const HumNotch kHum[8] = {{50, 18, 8},  {100, 12, 8}, {150, 10, 8}, {200, 8, 8},
                          {250, 6, 8}, {300, 6, 8},  {350, 4, 8},  {400, 4, 8}};

struct SlopeStage : Stage {
  SlopeFilter f;
  bool highPass;
  SlopeStage(int channels, bool hp) : highPass(hp) {
    f.prepare(channels, kRate, hp);
    f.set(true, true, hp ? 120.0f : 9000.0f, 48.0f);
  }
  void run(float* l, float* r, int n) override { f.process(block(l, r), n); }
  void retune(int step) override {
    f.set(step % 3 != 2, false, (highPass ? 90.0f : 7000.0f) + 10.0f * step, 12.0f * (1 + step % 4));
    if (step % 7 == 6) f.clear();
  }
};

struct HumStage : Stage {
  HumNotches h;
  explicit HumStage(int channels) {
    h.prepare(channels, kRate);
    h.set(kHum, 8, true, 1.0f);
  }
  void run(float* l, float* r, int n) override { h.process(block(l, r), n); }
  void retune(int step) override {
    HumNotch list[8];
    std::copy(std::begin(kHum), std::end(kHum), list);
    list[step % 8].frequency += 1.0f;
    h.set(list, 8 - step % 3, false, 0.3f + 0.1f * (step % 5));
    if (step % 7 == 6) h.clear();
  }
};

struct CleanupStage : Stage {
  Cleanup c;
  explicit CleanupStage(int channels) {
    c.prepare(channels, kRate, 1.5f);
    c.set(-35.0f, 2.0f, 12.0f);
  }
  void run(float* l, float* r, int n) override { c.process(block(l, r), n); }
  void retune(int step) override {
    c.set(-40.0f + step % 10, 1.5f + 0.1f * (step % 5), 6.0f + step % 7);
    if (step % 7 == 6) c.clear();
  }
};

struct RiderStage : Stage {
  Rider r;
  explicit RiderStage(int channels) {
    r.prepare(channels, kRate);
    r.lookahead = 1200;
    r.target = -20.0f;
    r.range = 6.0f;
    r.gate = -50.0f;
  }
  void run(float* l, float* rt, int n) override {
    float* ch[2] = {l, rt};
    r.process(ch, n);
  }
  void retune(int step) override {
    r.setSpeed(100.0f + 50.0f * (step % 6));
    r.target = -22.0f + step % 4;
    if (step % 7 == 6) r.clearState();
  }
};

struct PlosiveStage : Stage {
  PlosiveGuard g;
  explicit PlosiveStage(int channels) {
    g.prepare(channels, kRate);
    g.update(150.0f, 80.0f, 6.0f, 10.0f);
  }
  void run(float* l, float* r, int n) override { g.process(block(l, r), n, nullptr); }
  void retune(int step) override {
    g.update(100.0f + 20.0f * (step % 5), 60.0f + 5.0f * (step % 4), 5.0f + step % 3, 8.0f + step % 4);
    if (step % 7 == 6) g.clear();
  }
};

const struct Row {
  const char* name;
  std::unique_ptr<Stage> (*make)(int channels);
} kStages[] = {
    {"low cut", [](int ch) -> std::unique_ptr<Stage> { return std::make_unique<SlopeStage>(ch, true); }},
    {"high cut", [](int ch) -> std::unique_ptr<Stage> { return std::make_unique<SlopeStage>(ch, false); }},
    {"hum notches", [](int ch) -> std::unique_ptr<Stage> { return std::make_unique<HumStage>(ch); }},
    {"cleanup", [](int ch) -> std::unique_ptr<Stage> { return std::make_unique<CleanupStage>(ch); }},
    {"rider", [](int ch) -> std::unique_ptr<Stage> { return std::make_unique<RiderStage>(ch); }},
    {"plosive guard", [](int ch) -> std::unique_ptr<Stage> { return std::make_unique<PlosiveStage>(ch); }},
};

// Two seconds that make every stage act: noise phrases and near-silent gaps, a 50 Hz hum and
// full-scale 60 Hz bursts for the plosive guard.
std::vector<float> voiceLike() {
  const std::size_t n = 96000;
  std::vector<float> x = noise(n, 1.0f, 99);
  const std::vector<float> hum = sine(n, 50.0, kRate, 0.02f);
  const std::vector<float> pop = sine(n, 60.0, kRate, 0.9f);
  for (std::size_t i = 0; i < n; ++i) {
    const bool phrase = (i / 12000) % 2 == 0;
    const bool burst = i % 24000 < 2400;
    x[i] = x[i] * (phrase ? 0.2f : 0.001f) + hum[i] + (burst ? pop[i] : 0.0f);
  }
  return x;
}

void runBlocks(Stage& s, float* l, float* r, std::size_t n) {
  for (std::size_t at = 0; at < n; at += 256)
    s.run(l + at, r ? r + at : nullptr, static_cast<int>(std::min<std::size_t>(256, n - at)));
}

TEST(FrontStages, OneChannelEqualsChannelZeroAndLeavesChannelOneAlone) {
  const std::vector<float> x = voiceLike();
  for (const Row& row : kStages) {
    std::unique_ptr<Stage> stereo = row.make(2), mono = row.make(1), shared = row.make(1);
    std::vector<float> l = x, r = x, m = x, untouched(x.size(), 0.125f), one = x;
    runBlocks(*stereo, l.data(), r.data(), x.size());
    runBlocks(*mono, m.data(), untouched.data(), x.size());
    // The fitting hands both block pointers on one mono buffer.
    runBlocks(*shared, one.data(), one.data(), x.size());
    EXPECT_NE(l, x) << row.name;  // the stage did act
    EXPECT_EQ(l, r) << row.name;
    EXPECT_EQ(m, l) << row.name;
    EXPECT_EQ(one, l) << row.name;
    EXPECT_EQ(untouched, std::vector<float>(x.size(), 0.125f)) << row.name;
  }
}

TEST(FrontStages, AWholePassEqualsRandomBlockSplits) {
  // Nothing glides here: a glide steps once per 32-frame chunk counted from each block's
  // start, so only a steady stage is independent of where its blocks begin.
  const std::vector<float> x = voiceLike();
  const std::vector<float> xr = noise(x.size(), 0.2f, 7);
  const unsigned seed = 20261219;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> length(1, 256);
  for (const Row& row : kStages) {
    std::unique_ptr<Stage> whole = row.make(2), split = row.make(2);
    std::vector<float> l = x, r = xr, sl = x, sr = xr;
    whole->run(l.data(), r.data(), static_cast<int>(x.size()));
    for (std::size_t at = 0; at < x.size();) {
      const int n = static_cast<int>(std::min<std::size_t>(length(random), x.size() - at));
      split->run(sl.data() + at, sr.data() + at, n);
      at += n;
    }
    EXPECT_EQ(l, sl) << row.name << ", split seed " << seed;
    EXPECT_EQ(r, sr) << row.name << ", split seed " << seed;
  }
}

TEST(FrontStages, ProcessingSettingAndClearingAllocateNothing) {
  const std::vector<float> x = voiceLike();
  std::vector<std::unique_ptr<Stage>> stages;
  for (const Row& row : kStages) stages.push_back(row.make(2));
  std::vector<float> l = x, r = x;
  // The counter is live: one allocation of its own counts.
  counting = true;
  int* volatile probe = new int(1);  // volatile: the allocation cannot be elided
  delete probe;
  ASSERT_EQ(allocations.exchange(0), 1);
  int step = 0;
  for (std::size_t at = 0; at < x.size(); at += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, x.size() - at));
    if ((at / 256) % 10 == 9) {
      for (auto& s : stages) s->retune(step);
      ++step;
    }
    for (auto& s : stages) s->run(l.data() + at, r.data() + at, n);
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_GT(step, 30);
}

}  // namespace
