// Every protection and effect stage over one table: prepared for one channel it touches only
// channel 0, random block splits give the bits of one pass, and neither processing nor the
// setters allocate. This executable's global operator new counts allocations while a
// counting scope is open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "support/AllocationCounting.hpp"
#include "chain/repair/DeClip.hpp"
#include "chain/fx/EchoTime.hpp"
#include "chain/fx/FxSends.hpp"
#include "dsp/dynamics/DeEsser.hpp"

using alloccount::allocations;
using alloccount::counting;

namespace {

constexpr double kRate = 48000.0;

// One stage as the table drives it: prepare for a channel count, set the parameters the
// owner writes (allocation-free, so it runs inside the counting scope too), process a block.
struct Stage {
  virtual ~Stage() = default;
  virtual void prepare(int channels) = 0;
  virtual void set() = 0;
  virtual void process(float* l, float* r, int frames) = 0;
};

struct DeClipStage : Stage {
  zd::chain::DeClip s;
  void prepare(int channels) override { s.prepare(channels, kRate); }
  void set() override { s.threshold = 0.25f; }
  void process(float* l, float* r, int frames) override {
    float* ch[2] = {l, r};
    s.process(ch, frames);
  }
};

struct DeEsserStage : Stage {
  double ms;
  explicit DeEsserStage(double lookaheadMs) : ms(lookaheadMs) {}
  zd::DeEsser s;
  void prepare(int channels) override { s.prepare(channels, kRate, ms); }
  void set() override {
    s.enabled = true;
    s.threshold = -30.0f;
    s.slope = 0.8f;
    s.range = 10.0f;
  }
  void process(float* l, float* r, int frames) override { s.process({{l, r}}, frames); }
};

struct FxStage : Stage {
  zd::chain::FxSends s;
  int channels = 2;
  void prepare(int count) override {
    channels = count;
    s.prepare(kRate);
  }
  void set() override {
    s.setPlate(1.2f, 2.0f, 30.0f, 250.0f, 9000.0f, 0.4f);
    s.echo.setFilters(300.0f, 6000.0f);
    zd::chain::Settings settings;
    zd::chain::applyEchoTiming(s.echo, settings, 3, 110.0, true);
    s.setSends(0.5f, 0.4f, 0.3f, true);
    s.setDuckDepths(6.0f, 4.0f);
    s.setLevelOffset(-18.0f);
    s.setAdtWidth(0.8f);
    s.setAmount(1.0f);
  }
  void process(float* l, float* r, int frames) override { s.process({{l, r}}, channels, frames); }
};

struct Row {
  const char* name;
  std::unique_ptr<Stage> (*make)();
  bool monoIsLeft;  // one channel gives what the left of two equal channels gives
};

const Row kRows[] = {
    {"de-clip", [] { return std::unique_ptr<Stage>(new DeClipStage); }, true},
    {"de-esser 0.8 ms", [] { return std::unique_ptr<Stage>(new DeEsserStage(0.8)); }, true},
    {"de-esser 0 ms", [] { return std::unique_ptr<Stage>(new DeEsserStage(0.0)); }, true},
    {"FX sends", [] { return std::unique_ptr<Stage>(new FxStage); }, false},  // mono gets the mean of both returns
};

// A voice-like test signal: a clipped, pulsing tone with hiss.
std::vector<float> signal(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> hiss(0.0f, 0.05f);
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = 0.5 + 0.5 * std::sin(2.0 * M_PI * 2.0 * t);
    const float v = static_cast<float>(0.6 * env * std::sin(2.0 * M_PI * 330.0 * t)) + hiss(gen) * static_cast<float>(env);
    x[i] = std::fmax(-0.25f, std::fmin(0.25f, v));
  }
  return x;
}

TEST(ProtectAndFxStages, OneChannelTouchesOnlyChannelZero) {
  for (const Row& row : kRows) {
    auto mono = row.make(), stereo = row.make();
    mono->prepare(1);
    stereo->prepare(2);
    mono->set();
    stereo->set();
    const std::vector<float> x = signal(24000, 1);
    std::vector<float> m = x, other(x.size(), 7.0f), l = x, r = x;
    for (size_t at = 0; at < x.size(); at += 256) {
      const int n = static_cast<int>(std::min<size_t>(256, x.size() - at));
      mono->process(m.data() + at, other.data() + at, n);
      stereo->process(l.data() + at, r.data() + at, n);
    }
    for (float v : other) ASSERT_EQ(v, 7.0f) << row.name;
    EXPECT_NE(m, x) << row.name;
    if (row.monoIsLeft) {
      EXPECT_EQ(m, l) << row.name;
    }
  }
}

TEST(ProtectAndFxStages, RandomBlockSplitsGiveTheBitsOfOnePass) {
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> length(1, 300);
  for (const Row& row : kRows) {
    auto whole = row.make(), split = row.make();
    whole->prepare(2);
    split->prepare(2);
    whole->set();
    split->set();
    const std::vector<float> l0 = signal(48000, 2), r0 = signal(48000, 3);
    std::vector<float> l = l0, r = r0, l2 = l0, r2 = r0;
    whole->process(l.data(), r.data(), static_cast<int>(l.size()));
    for (size_t at = 0; at < l2.size();) {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(length(gen)), l2.size() - at));
      split->process(l2.data() + at, r2.data() + at, n);
      at += static_cast<size_t>(n);
    }
    EXPECT_EQ(l, l2) << row.name;
    EXPECT_EQ(r, r2) << row.name;
    EXPECT_NE(l, l0) << row.name;
    split->process(l2.data(), r2.data(), 0);  // no frames: nothing happens
    split->process(l2.data(), r2.data(), -3);
  }
}

TEST(ProtectAndFxStages, ProcessingAndSettingAllocateNothing) {
  for (const Row& row : kRows) {
    auto stage = row.make();
    stage->prepare(2);
    std::vector<float> l = signal(48000, 4), r = signal(48000, 5);
    counting = true;
    int* volatile probe = new int(1);  // the counter is live: its own allocation counts
    delete probe;
    ASSERT_EQ(allocations.exchange(0), 1);
    for (size_t at = 0; at + 256 <= l.size(); at += 256) {
      if (at % 4096 == 0) stage->set();
      stage->process(l.data() + at, r.data() + at, 256);
    }
    counting = false;
    EXPECT_EQ(allocations.exchange(0), 0) << row.name;
  }
}

TEST(ProtectAndFxStages, DestroyingTheStageBuffersGivesTheLinesBack) {
  zd::chain::FxSends fx;
  fx.prepare(kRate);
  EXPECT_EQ(fx.echo.lines[0].size(), 262144u);
  zd::chain::destroyStageBuffers(fx);
  EXPECT_EQ(fx.echo.lines[0].size(), 0u);
  EXPECT_EQ(fx.echo.lines[1].size(), 0u);
  for (const auto& line : fx.plate.lines) EXPECT_EQ(line.size(), 0u);
  EXPECT_EQ(fx.plate.preDelayLine.size(), 0u);
}

}  // namespace
