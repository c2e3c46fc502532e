// The tempo echo, its timing rule and the double tracker.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chain/fx/Echo.hpp"
#include "chain/fx/EchoTime.hpp"

namespace {

namespace idx = zd::chain::idx;
constexpr double kRate = 48000.0;

TEST(EchoTime, ModesTempoAndClamps) {
  zd::chain::Echo echo;
  echo.prepare(kRate, 3.0f);
  ASSERT_EQ(echo.maximumDelay, 144004.0f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* what;
    int mode;
    double tempo;
    float beatsLeft, beatsRight, freeMs, feedback, crossFeed, balance;
    double left, right;  // seconds
    float wantFeedback, wantCrossFeed, wantBalance;
  };
  const Row rows[] = {
      {"quarter at 90", 4, 90.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 2.0 / 3.0, 2.0 / 3.0, 0.3f, 0.2f, 0.4f},
      {"half note", 6, 90.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 4.0 / 3.0, 4.0 / 3.0, 0.3f, 0.2f, 0.4f},
      {"dotted quarter", 5, 90.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 1.0, 1.0, 0.3f, 0.2f, 0.4f},
      {"held at 2.9 s", 6, 20.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 2.9, 2.9, 0.3f, 0.2f, 0.4f},
      {"slap without a free time", 1, 90.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 0.105, 0.105, 0.12f, 0.0f, 0.5f},
      {"free time in mode 0", 0, 90.0, 1, 1, 250, 0.3f, 0.2f, 0.4f, 0.25, 0.25, 0.12f, 0.0f, 0.5f},
      {"free time beside a division", 3, 90.0, 1, 1, 250, 0.1f, 0.2f, 0.4f, 0.5, 0.5, 0.18f, 0.5f, 0.4f},
      {"beats", 0, 90.0, 0.5f, 0.75f, 0, 0.3f, 0.2f, 0.4f, 1.0 / 3.0, 0.5, 0.3f, 0.2f, 0.4f},
      {"any other mode", 9, 90.0, 0.5f, 0.75f, 0, 0.3f, 0.2f, 0.4f, 1.0 / 3.0, 0.5, 0.3f, 0.2f, 0.4f},
      {"a third", 8, 90.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 0.33333334f * (2.0 / 3.0), 0.33333334f * (2.0 / 3.0), 0.3f, 0.2f, 0.4f},
      {"held to 20 ms", 0, 90.0, 0, -1, 0, 0.3f, 0.2f, 0.4f, 0.02, 0.02, 0.3f, 0.2f, 0.4f},
      {"values held", 0, 90.0, 1, 1, 0, 1.2f, 2.0f, -1.0f, 2.0 / 3.0, 2.0 / 3.0, 0.9f, 1.0f, 0.0f},
      {"NaN tempo counts as 90", 4, nan, 1, 1, 0, 0.3f, 0.2f, 0.4f, 2.0 / 3.0, 2.0 / 3.0, 0.3f, 0.2f, 0.4f},
      {"zero tempo counts as 90", 4, 0.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 2.0 / 3.0, 2.0 / 3.0, 0.3f, 0.2f, 0.4f},
      {"negative tempo counts as 90", 4, -120.0, 1, 1, 0, 0.3f, 0.2f, 0.4f, 2.0 / 3.0, 2.0 / 3.0, 0.3f, 0.2f, 0.4f},
      {"infinite tempo counts as 90", 4, std::numeric_limits<double>::infinity(), 1, 1, 0, 0.3f, 0.2f, 0.4f,
       2.0 / 3.0, 2.0 / 3.0, 0.3f, 0.2f, 0.4f},
  };
  for (const Row& row : rows) {
    zd::chain::Settings s;
    s[idx::kEchoTimeLeft] = row.beatsLeft;
    s[idx::kEchoTimeRight] = row.beatsRight;
    s[idx::kEchoFreeTime] = row.freeMs;
    s[idx::kEchoFeedback] = row.feedback;
    s[idx::kEchoCrossFeed] = row.crossFeed;
    s[idx::kEchoInputBalance] = row.balance;
    const zd::chain::EchoTiming t = zd::chain::echoTiming(s, row.mode, row.tempo, kRate, echo.maximumDelay);
    EXPECT_NEAR(t.leftSamples, row.left * kRate, 0.02) << row.what;
    EXPECT_NEAR(t.rightSamples, row.right * kRate, 0.02) << row.what;
    EXPECT_FLOAT_EQ(t.feedback, row.wantFeedback) << row.what;
    EXPECT_FLOAT_EQ(t.crossFeed, row.wantCrossFeed) << row.what;
    EXPECT_FLOAT_EQ(t.balance, row.wantBalance) << row.what;
  }
  // Forced, the echo's times jump; otherwise they glide from where they are.
  zd::chain::Settings s;
  s[idx::kEchoFreeTime] = 250.0f;
  zd::chain::applyEchoTiming(echo, s, 0, 90.0, true);
  EXPECT_EQ(echo.currentTime[0], 12000.0f);
  s[idx::kEchoFreeTime] = 500.0f;
  zd::chain::applyEchoTiming(echo, s, 0, 90.0, false);
  EXPECT_EQ(echo.targetTime[1], 24000.0f);
  EXPECT_EQ(echo.currentTime[1], 12000.0f);
}

// Full-scale noise into an echo asked for more than full feedback: the feedback is held at
// 0.9 and the soft clipper keeps every repeat below 1, so nothing stored in a line reaches
// 1.9 and, read at whole-sample times, the output stays below 2. (Read between samples, the
// cubic interpolation may overshoot the stored values a little; the bound is on the lines.)
TEST(Echo, RepeatsStayBoundedAtTheHighestFeedback) {
  for (float fraction : {0.0f, 0.5f}) {
    zd::chain::Echo echo;
    echo.prepare(kRate, 3.0f);
    echo.setFilters(20.0f, 20000.0f);
    echo.setTimes(4800.0f + fraction, 7200.0f + fraction / 2.0f, 1.2f, 0.5f, 0.5f, true);
    EXPECT_EQ(echo.feedback, 0.9f);
    std::mt19937 gen(30);
    std::uniform_int_distribution<int> coin(0, 1);
    float peak = 0.0f, l = 0.0f, r = 0.0f, stored = 0.0f;
    for (int i = 0; i < 30 * 48000; ++i) {
      echo.process(l, r, coin(gen) != 0 ? 1.0f : -1.0f);
      peak = std::fmax(peak, std::fmax(std::fabs(l), std::fabs(r)));
      if (i % 48000 == 0) {
        for (const auto& line : echo.lines)
          for (int d = 0; d < static_cast<int>(line.size()); ++d) stored = std::fmax(stored, std::fabs(line.read(d)));
      }
    }
    EXPECT_LT(stored, 1.9f) << fraction;
    if (fraction == 0.0f) {
      EXPECT_LT(peak, 2.0f);
    }
    EXPECT_GT(peak, 1.0f) << fraction;  // the repeats do build up over the input
  }
}

// The balance splits the input between the lines as min(1, 2b) to the left and
// min(1, 2 - 2b) to the right: 0 feeds only the right line, 1 only the left, 0.5 both fully.
// An integer time is an exact delay.
TEST(Echo, BalanceChoosesTheLines) {
  for (float balance : {0.0f, 1.0f, 0.5f, 0.25f}) {
    zd::chain::Echo echo;
    echo.prepare(kRate, 3.0f);
    echo.setTimes(4800.0f, 4800.0f, 0.5f, 0.0f, balance, true);
    std::vector<float> left(20000), right(20000);
    for (size_t i = 0; i < left.size(); ++i) echo.process(left[i], right[i], i == 0 ? 1.0f : 0.0f);
    const float wantLeft = std::fmin(1.0f, 2.0f * balance), wantRight = std::fmin(1.0f, 2.0f - 2.0f * balance);
    EXPECT_EQ(left[4800], wantLeft) << balance;
    EXPECT_EQ(right[4800], wantRight) << balance;
    double leftEnergy = 0.0, rightEnergy = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
      leftEnergy += left[i] * left[i];
      rightEnergy += right[i] * right[i];
    }
    EXPECT_EQ(leftEnergy > 0.0, wantLeft > 0.0f) << balance;
    EXPECT_EQ(rightEnergy > 0.0, wantRight > 0.0f) << balance;
    EXPECT_GT(leftEnergy + rightEnergy, 1.0);  // the feedback repeats
  }
}

TEST(Echo, AnUnforcedTimeChangeGlidesOver120Ms) {
  zd::chain::Echo echo;
  echo.prepare(kRate, 3.0f);
  echo.setTimes(2400.0f, 2400.0f, 0.0f, 0.0f, 0.5f, true);
  echo.setTimes(4800.0f, 7200.0f, 0.0f, 0.0f, 0.5f, false);
  float l = 0.0f, r = 0.0f;
  for (int i = 0; i < 5760; ++i) echo.process(l, r, 0.0f);  // one time constant
  EXPECT_NEAR(echo.currentTime[0], 4800.0 - 2400.0 * std::exp(-1.0), 24.0);
  EXPECT_NEAR(echo.currentTime[1], 7200.0 - 4800.0 * std::exp(-1.0), 48.0);
  echo.setTimes(1000.0f, 200000.0f, 0.0f, 0.0f, 0.5f, true);
  EXPECT_EQ(echo.currentTime[0], 1000.0f);
  EXPECT_EQ(echo.currentTime[1], echo.maximumDelay);
}

// The first sample an impulse reaches each side: each voice has its own delay.
int firstNonZero(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

TEST(Adt, WidthSpreadsTheVoices) {
  for (float width : {0.0f, 1.0f}) {
    zd::chain::Adt adt;
    adt.prepare(kRate);
    adt.width = width;
    std::vector<float> left(4800), right(4800);
    for (size_t i = 0; i < left.size(); ++i) adt.process(left[i], right[i], i == 0 ? 1.0f : 0.0f);
    if (width == 0.0f) {
      EXPECT_EQ(left, right);
      EXPECT_NEAR(firstNonZero(left), 599, 3);  // voice 1: 12.5 ms with its LFO at phase 0
    } else {
      EXPECT_NEAR(firstNonZero(left), 599, 3);
      EXPECT_NEAR(firstNonZero(right), 903, 3);  // voice 2: 18.5 ms, LFO from 1.7 rad
    }
  }
}

}  // namespace
