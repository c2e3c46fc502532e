// The saturate module: its automatic drive from the 20 ms peak blocks, learning while off,
// the type change, and the latency the rack reports for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "suite/RackTesting.hpp"
#include "dsp/Xorshift.hpp"
#include "suite/tone/Saturate.hpp"

namespace {

using namespace racktest;
using zd::suite::ParamBlock;
using zd::suite::Saturate;

constexpr double kFs = 48000.0;
constexpr std::size_t kPeakBlock = 960;  // 20 ms

ParamBlock satRows(float autoOn = 1.0f, float mix = 50.0f) {
  ParamBlock b = allOff();
  b[idx::satOn] = 1.0f;
  b[idx::satAuto] = autoOn;
  b[idx::satAmount] = 40.0f;
  b[idx::satMix] = mix;
  return b;
}

// Peak blocks of 20 ms: a 1 kHz sine whose peak (at sample 12 of every period) is exactly
// the block's level in dBFS.
std::vector<float> peakBlocks(const std::vector<double>& levelsDb) {
  std::vector<float> x;
  for (double db : levelsDb) {
    const std::vector<float> s = sine(1000.0, std::pow(10.0, db / 20.0), kPeakBlock);
    x.insert(x.end(), s.begin(), s.end());
  }
  return x;
}

// Nine blocks at -12.5 dB for every one at -11.5 dB: the 90th percentile of the 1 dB
// histogram is -12 dBFS.
std::vector<float> percentileMinus12(std::size_t blocks) {
  std::vector<double> levels;
  for (std::size_t k = 0; k < blocks; ++k) levels.push_back(k % 10 == 9 ? -11.5 : -12.5);
  return peakBlocks(levels);
}

void run(Saturate& sat, std::vector<float>& x) {
  std::vector<float> r = x;
  for (std::size_t at = 0; at < x.size(); at += 240) {
    zd::AudioBlock block = blockAt(x, r, at);
    sat.process(block, static_cast<int>(std::min<std::size_t>(240, x.size() - at)));
  }
}

TEST(Saturate, AutomaticDriveFromThePeakPercentile) {
  // drive = (0.14 + 0.0066 × amount) / peak: 0.404 / 10^(-12/20) for -12 dBFS at amount 40,
  // and 0.404 over the -8 dB fallback peak until 50 blocks are counted.
  const float fallback = 0.404f / 0.39810717f;
  const float learnt = static_cast<float>(0.404 / std::pow(10.0, -12.0 / 20.0));
  EXPECT_NEAR(fallback, 1.015f, 0.001f);
  EXPECT_NEAR(learnt, 1.61f, 0.01f);

  Saturate sat;
  sat.prepare(kFs);
  sat.setParameters(satRows(), true);
  EXPECT_FLOAT_EQ(sat.targetDrive, fallback);
  EXPECT_FLOAT_EQ(sat.currentDrive, fallback);
  std::vector<float> first = percentileMinus12(49);
  run(sat, first);
  EXPECT_FLOAT_EQ(sat.targetDrive, fallback);
  EXPECT_EQ(sat.levelEstimate, -200.0f);
  std::vector<float> rest = percentileMinus12(101);
  run(sat, rest);
  EXPECT_NEAR(sat.levelEstimate, -12.0f, 0.05f);
  EXPECT_NEAR(sat.targetDrive, learnt, 0.02f);
  // The 80 ms glide per block has long landed, and configured the saturator with it.
  EXPECT_EQ(sat.currentDrive, sat.targetDrive);
  EXPECT_EQ(sat.saturator.drive, sat.currentDrive);

  // Manual drive, and the clamp of the automatic one.
  ParamBlock rows = satRows(0.0f);
  rows[idx::satDrive] = 3.5f;
  sat.setParameters(rows, true);
  EXPECT_EQ(sat.targetDrive, 3.5f);
  sat.levelEstimate = -70.0f;
  sat.setParameters(satRows(), true);
  EXPECT_EQ(sat.targetDrive, 6.0f);
  sat.levelEstimate = 12.0f;
  sat.setParameters(satRows(), true);
  EXPECT_EQ(sat.targetDrive, 0.2f);
}

TEST(Saturate, IgnoredPeakBlocks) {
  const struct {
    const char* name;
    std::vector<double> levels;
    float counted;
  } cases[] = {
      {"under -60 dBFS", std::vector<double>(60, -61.0), 0.0f},
      {"a loud start, then 34 dB under the follower", [] {
         std::vector<double> v(10, -6.0);
         v.insert(v.end(), 50, -40.0);
         return v;
       }(),
       10.0f},
      {"29 dB under the follower still counts", [] {
         std::vector<double> v(10, -6.0);
         v.insert(v.end(), 50, -35.0);
         return v;
       }(),
       60.0f},
  };
  for (const auto& c : cases) {
    Saturate sat;
    sat.prepare(kFs);
    sat.setParameters(satRows(), false);
    std::vector<float> x = peakBlocks(c.levels);
    run(sat, x);
    EXPECT_EQ(sat.histogramTotal, c.counted) << c.name;
  }
}

// Learned while off, from the rack's listen pass and from the rack's process with the module
// off: switched on after 2 s the drive in use is already the target.
TEST(Saturate, LearnsWhileOffAndKeepsItThroughPrepareAndReset) {
  for (bool listenPass : {true, false}) {
    PreparedRack p;
    ParamBlock rows = satRows();
    rows[idx::satOn] = 0.0f;
    p.rack.setParameters(rows);
    std::vector<float> x = percentileMinus12(100), r = x;
    for (std::size_t at = 0; at + 240 <= x.size(); at += 240) {
      if (listenPass) {
        p.rack.listen(x.data() + at, r.data() + at, 240);
      } else {
        zd::AudioBlock block = blockAt(x, r, at);
        p.rack.processPre(block, 240);
        p.rack.processPost(block, 240);
      }
    }
    Saturate& sat = p.rack.saturate();
    EXPECT_NEAR(sat.levelEstimate, -12.0f, 0.05f) << listenPass;
    const float estimate = sat.levelEstimate, total = sat.histogramTotal;
    p.rack.setParameters(satRows());
    EXPECT_NEAR(sat.currentDrive, 1.61f, 0.02f) << listenPass;
    EXPECT_EQ(sat.saturator.drive, sat.currentDrive);
    EXPECT_EQ(sat.saturator.mix, 0.5f);  // mix and air set at once on a switch-on

    p.rack.reset();
    p.rack.prepare(44100.0, 1349, 48);
    EXPECT_EQ(sat.levelEstimate, estimate);
    EXPECT_EQ(sat.histogramTotal, total);
  }
}

TEST(Saturate, TypeChangeReconfiguresWithTheDriveInUse) {
  Saturate sat;
  sat.prepare(kFs);
  ParamBlock rows = satRows(0.0f);
  rows[idx::satDrive] = 2.0f;
  sat.setParameters(rows, true);
  rows[idx::satDrive] = 4.0f;  // the new target glides; the type change uses the drive in use
  rows[idx::satType] = 2.0f;
  sat.setParameters(rows, true);
  EXPECT_EQ(sat.saturator.type, 2);
  EXPECT_EQ(sat.saturator.drive, 2.0f);
  EXPECT_FLOAT_EQ(sat.saturator.effectiveDrive, 1.7f * 2.0f);
  rows[idx::satType] = 7.0f;  // held to the last type
  sat.setParameters(rows, true);
  EXPECT_EQ(sat.saturator.type, 2);
}

// The rack's latency counts the saturator's 39 samples exactly while it is switched on, and
// white noise through the rack at mix 100 comes out that much later.
TEST(Saturate, RackLatencyIsTheSaturatorDelay) {
  auto lagOfPeak = [](bool satOn) {
    PreparedRack p;
    ParamBlock rows = satRows(0.0f, 100.0f);
    rows[idx::satOn] = satOn ? 1.0f : 0.0f;
    rows[idx::satDrive] = 0.2f;  // as gentle as it goes
    p.rack.setParameters(rows);
    uint32_t seed = 99;
    std::vector<float> in(48000);
    for (float& v : in) {
      seed = zd::xorshift32(seed);
      v = static_cast<float>((static_cast<double>(seed) / 4294967296.0 - 0.5) * 0.2);
    }
    std::vector<float> l = in, r = in;
    for (std::size_t at = 0; at + 256 <= l.size(); at += 256) {
      zd::AudioBlock block = blockAt(l, r, at);
      p.rack.processPre(block, 256);
      p.rack.processPost(block, 256);
    }
    int best = -1;
    double bestSum = -1.0;
    for (int lag = 0; lag < 100; ++lag) {
      double sum = 0.0;
      for (std::size_t i = 4800; i + 100 < in.size(); ++i) sum += static_cast<double>(in[i]) * l[i + lag];
      if (sum > bestSum) {
        bestSum = sum;
        best = lag;
      }
    }
    return std::pair<int, int>{best, p.rack.latency()};
  };
  const auto off = lagOfPeak(false);
  const auto on = lagOfPeak(true);
  EXPECT_EQ(off.second, 0);
  EXPECT_EQ(on.second, 39);
  EXPECT_EQ(on.first - off.first, on.second);

  // The flag follows the switch at once while the audio fades out over 15 ms.
  PreparedRack p;
  p.rack.setParameters(satRows());
  std::vector<float> l(256, 0.1f), r = l;
  zd::AudioBlock block = blockAt(l, r, 0);
  p.rack.processPre(block, 256);
  p.rack.processPost(block, 256);
  ParamBlock rows = satRows();
  rows[idx::satOn] = 0.0f;
  p.rack.setParameters(rows);
  EXPECT_EQ(p.rack.latency(), 0);
  EXPECT_GT(p.rack.saturate().fade.current, 0.0f);
}

}  // namespace
