// The leveler's gain computer and learning, on its own record.
#include <gtest/gtest.h>

#include <cmath>

#include "suite/RackTesting.hpp"
#include "suite/comp/Leveler.hpp"

namespace {

using namespace racktest;
using zd::suite::Leveler;
using zd::suite::ParamBlock;

constexpr double kFs = 48000.0;

ParamBlock levelerRows(float autoTarget, float target, float range, float speed, float gate, float amount) {
  ParamBlock b = allOff();
  b[idx::levOn] = 1.0f;
  b[idx::levAuto] = autoTarget;
  b[idx::levTarget] = target;
  b[idx::levRange] = range;
  b[idx::levSpeed] = speed;
  b[idx::levGate] = gate;
  b[idx::levAmount] = amount;
  return b;
}

// Runs seconds of a 440 Hz sine of the given RMS (dB) through process; returns the applied gain.
float run(Leveler& lev, double rmsDb, double seconds) {
  const double amplitude = std::sqrt(2.0) * std::pow(10.0, rmsDb / 20.0);
  std::vector<float> l = sine(440.0, amplitude, static_cast<std::size_t>(seconds * kFs)), r = l;
  for (std::size_t at = 0; at + 256 <= l.size(); at += 256) {
    zd::AudioBlock block = blockAt(l, r, at);
    lev.process(block, 256);
  }
  return lev.appliedGain;
}

TEST(Leveler, GainComputerCases) {
  const struct {
    const char* name;
    float autoTarget, target, range, speed, gate, amount;
    double inputDb, seconds;
    float gain, tolerance;
  } cases[] = {
      {"auto, under 2 s of input: aims at -23 dB", 1, -20, 18, 50, -45, 100, -30.0, 1.5, 7.0f, 0.3f},
      {"fixed target, within range", 0, -20, 18, 50, -45, 100, -30.0, 2.0, 10.0f, 0.3f},
      {"range caps a boost", 0, -6, 6, 50, -45, 100, -30.0, 2.0, 6.0f, 0.01f},
      {"range caps a cut", 0, -40, 6, 50, -45, 100, -10.0, 2.0, -6.0f, 0.01f},
      {"amount scales the change", 0, -20, 18, 50, -45, 50, -30.0, 2.0, 5.0f, 0.3f},
      {"amount 0 stays at 0 dB", 0, -20, 18, 50, -45, 0, -30.0, 2.0, 0.0f, 1e-6f},
      {"under the gate: no gain", 0, -6, 18, 50, -20, 100, -30.0, 2.0, 0.0f, 1e-6f},
      {"under -70 dB: no gain", 0, -6, 18, 50, -70, 100, -75.0, 2.0, 0.0f, 1e-6f},
  };
  for (const auto& c : cases) {
    Leveler lev;
    lev.prepareFor(kFs);
    lev.applySettings(levelerRows(c.autoTarget, c.target, c.range, c.speed, c.gate, c.amount), true);
    EXPECT_NEAR(run(lev, c.inputDb, c.seconds), c.gain, c.tolerance) << c.name;
  }
}

TEST(Leveler, GainHoldsUnderTheGateAndSpeedHasAFloor) {
  Leveler lev;
  lev.prepareFor(kFs);
  lev.applySettings(levelerRows(0, -20, 18, 10, -45, 100), true);
  EXPECT_EQ(lev.speedMs, 50.0f);  // under 50 ms acts as 50 ms
  EXPECT_FLOAT_EQ(lev.speedCoeff, static_cast<float>(1.0 - std::exp(-16000.0 / (50.0 * kFs))));
  const float boosted = run(lev, -30.0, 2.0);
  ASSERT_NEAR(boosted, 10.0f, 0.3f);
  // Silence: once the followers fall under the gate (the 200 ms one rides a little further
  // down the fade first), the gain holds instead of rising toward the range.
  std::vector<float> l(48000, 0.0f), r = l;
  auto silence = [&](std::size_t frames) {
    for (std::size_t at = 0; at + 256 <= frames; at += 256) {
      zd::AudioBlock block = blockAt(l, r, at);
      lev.process(block, 256);
    }
  };
  silence(24000);
  const float held = lev.appliedGain;
  EXPECT_LT(held, 18.0f);
  silence(48000);
  EXPECT_NEAR(lev.appliedGain, held, 1e-3f);
  EXPECT_EQ(lev.targetGain, lev.gainSmoothed);
}

TEST(Leveler, LearnsTheMeanSquareOfLoudInputAlsoWhileOffAndKeepsItAtSwitchOn) {
  Leveler lev;
  lev.prepareFor(kFs);
  lev.applySettings(levelerRows(1, -20, 6, 400, -45, 100), false);
  // Fully off, process only detects.
  std::vector<float> l = sine(440.0, 0.1, 4 * 48000), r = l;
  const std::vector<float> in = l;
  for (std::size_t at = 0; at < l.size(); at += 256) {
    zd::AudioBlock block = blockAt(l, r, at);
    lev.process(block, 256);
  }
  EXPECT_TRUE(sameBits(l.data(), in.data(), in.size()));
  const double meanSquareDb = 10.0 * std::log10(0.1 * 0.1 / 2.0);  // -23.01 dB
  EXPECT_NEAR(lev.learnedLevel, meanSquareDb, 0.5);
  const float learned = lev.learnedLevel;

  // Switched on from fully off: the running fields start from zero, the learned level stays.
  lev.appliedGain = 3.0f;
  lev.gainSmoothed = 3.0f;
  lev.applySettings(levelerRows(1, -20, 6, 400, -45, 100), true);
  EXPECT_EQ(lev.appliedGain, 0.0f);
  EXPECT_EQ(lev.gainSmoothed, 0.0f);
  EXPECT_EQ(lev.slowPower, 0.0f);
  EXPECT_EQ(lev.learnedLevel, learned);
}

}  // namespace
