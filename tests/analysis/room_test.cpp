// The room estimate on synthetic takes: noise bursts that stop and leave an
// exponential tail of a known decay time over a steady floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/RoomEstimate.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "support/VoiceGenerator.hpp"

namespace {

using zd::analysis::FrameClass;

struct RoomTake {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis analysis;
};

struct RoomOptions {
  double rate = 48000.0;
  double t60 = 0.4;          // s; 0 = no tail at all
  double tailStepDb = -14.0;  // where the tail starts against the burst (the direct sound stops)
  int bursts = 6;
  double burstSeconds = 0.6;
  double pauseSeconds = 1.4;
  double endPauseSeconds = 1.4;  // after the last burst
  double floorDb = -90.0;        // RMS of the steady floor
};

// Bursts of white noise at -20 dBFS, each followed by a tail of the same noise
// falling 60 dB in t60, over a white noise floor. The frame classes
// (4096-sample frames, hop 2048) are Voiced where a frame's centre lies in a
// burst and Silent elsewhere.
RoomTake makeRoomTake(const RoomOptions& o) {
  RoomTake t;
  const double period = o.burstSeconds + o.pauseSeconds;
  const double seconds = 0.5 + (o.bursts - 1) * period + o.burstSeconds + o.endPauseSeconds;
  const auto total = static_cast<std::int64_t>(seconds * o.rate);
  t.samples.resize(static_cast<std::size_t>(total));
  zd::test::Lcg rng(5);
  const double unit = std::sqrt(3.0);  // Lcg noise has RMS 1/sqrt(3)
  const double burst = std::pow(10.0, -20.0 / 20.0) * unit;
  const double floor = std::pow(10.0, o.floorDb / 20.0) * unit;
  const double step = std::pow(10.0, o.tailStepDb / 20.0);
  std::vector<std::uint8_t> inBurst(static_cast<std::size_t>(total), 0);
  for (std::int64_t n = 0; n < total; ++n) {
    const double s = n / o.rate - 0.5;
    double gain = 0.0;
    if (s >= 0.0) {
      const int b = std::min(static_cast<int>(s / period), o.bursts - 1);
      const double into = s - b * period;
      if (into < o.burstSeconds) {
        gain = burst;
        inBurst[static_cast<std::size_t>(n)] = 1;
      } else if (o.t60 > 0.0) {
        gain = burst * step * std::pow(10.0, -3.0 * (into - o.burstSeconds) / o.t60);
      }
    }
    t.samples[static_cast<std::size_t>(n)] = static_cast<float>(gain * rng.noise() + floor * rng.noise());
  }
  auto& a = t.analysis;
  a.frameLength = 4096;
  a.hop = 2048;
  const std::int64_t frames = (total - a.frameLength) / a.hop + 1;
  a.frameClasses.assign(static_cast<std::size_t>(frames), zd::analysis::classByte(FrameClass::Silent));
  for (std::int64_t j = 0; j < frames; ++j) {
    if (inBurst[static_cast<std::size_t>(j * a.hop + a.frameLength / 2)]) {
      a.frameClasses[static_cast<std::size_t>(j)] = zd::analysis::classByte(FrameClass::Voiced);
    }
  }
  return t;
}

zd::analysis::RoomEstimate estimate(const RoomTake& t, double rate) {
  return zd::analysis::estimateRoom(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), t.analysis, rate);
}

TEST(RoomEstimate, DecayTimesOfExponentialTails) {
  struct Row {
    double rate;
    double t60;
  };
  const Row rows[] = {{48000.0, 0.4}, {48000.0, 1.0}, {44100.0, 0.4}, {44100.0, 1.0}};
  for (const Row& r : rows) {
    RoomOptions o;
    o.rate = r.rate;
    o.t60 = r.t60;
    const auto e = estimate(makeRoomTake(o), r.rate);
    EXPECT_NEAR(e.t60, r.t60, 0.15 * r.t60) << r.rate << " Hz, T60 " << r.t60;
    EXPECT_EQ(e.offsets, 6.0f) << r.rate << " Hz, T60 " << r.t60;
    // Equal tails agree: the spread is the fit's own scatter.
    EXPECT_LT(e.spread, 0.15f) << r.rate << " Hz, T60 " << r.t60;
    // 100 ms after the stop the tail is 14 dB plus 6 dB per 100 ms of T60-decay
    // under the burst (the +-20 ms mean and frame noise move it a little).
    EXPECT_NEAR(e.tailDb, -14.0 - 6.0 / r.t60, 1.5) << r.rate << " Hz, T60 " << r.t60;
  }
}

TEST(RoomEstimate, DecaysOutsideTheFittedRangeAreDropped) {
  struct Row {
    const char* name;
    double t60;
    double tailStepDb;
  };
  const Row rows[] = {
      {"dry bursts: no tail at all", 0.0, -14.0},
      {"faster than 600 dB/s", 0.08, -14.0},
      {"slower than 20 dB/s", 4.0, -14.0},
  };
  for (const Row& r : rows) {
    RoomOptions o;
    o.t60 = r.t60;
    o.tailStepDb = r.tailStepDb;
    const auto e = estimate(makeRoomTake(o), o.rate);
    EXPECT_EQ(e.t60, 0.0f) << r.name;
    EXPECT_EQ(e.spread, 99.0f) << r.name;
    EXPECT_EQ(e.offsets, 6.0f) << r.name;  // the stops still count
    EXPECT_GT(e.tailDb, -99.0f) << r.name;
  }
}

TEST(RoomEstimate, StopsThatCannotBeMeasured) {
  struct Row {
    const char* name;
    RoomOptions options;
    float offsets;
  };
  RoomOptions lateEnd;
  lateEnd.endPauseSeconds = 0.35;  // the last pause ends inside the 400 ms fit range
  RoomOptions roomForFit;
  roomForFit.endPauseSeconds = 0.45;
  RoomOptions slowFall;
  slowFall.t60 = 2.0;
  slowFall.tailStepDb = -1.0;  // 1 + 3 dB down after 100 ms: not a stop
  RoomOptions shortPauses;
  shortPauses.pauseSeconds = 0.25;  // under 300 ms below the onset
  shortPauses.t60 = 0.0;
  const Row rows[] = {
      {"last pause too close to the end", lateEnd, 5.0f},
      {"last pause just long enough", roomForFit, 6.0f},
      {"level not 6 dB down after 100 ms", slowFall, 0.0f},
      {"pauses shorter than 300 ms", shortPauses, 1.0f},  // only the last stop
  };
  for (const Row& r : rows) {
    const auto e = estimate(makeRoomTake(r.options), r.options.rate);
    EXPECT_EQ(e.offsets, r.offsets) << r.name;
  }
}

TEST(RoomEstimate, DefaultsWhenTheTakeCannotBeJudged) {
  const RoomTake good = makeRoomTake(RoomOptions{});
  const auto count = static_cast<std::int64_t>(good.samples.size());
  const auto expectDefault = [](const zd::analysis::RoomEstimate& e, const char* name) {
    EXPECT_EQ(e.t60, 0.0f) << name;
    EXPECT_EQ(e.tailDb, -99.0f) << name;
    EXPECT_EQ(e.offsets, 0.0f) << name;
    EXPECT_EQ(e.spread, 99.0f) << name;
  };

  zd::analysis::TakeAnalysis fewClasses = good.analysis;
  fewClasses.frameClasses.resize(7);
  expectDefault(zd::analysis::estimateRoom(good.samples.data(), count, fewClasses, 48000.0), "7 class entries");
  expectDefault(zd::analysis::estimateRoom(good.samples.data(), 95999, good.analysis, 48000.0), "under 2 s");

  zd::analysis::TakeAnalysis noVoice = good.analysis;
  std::fill(noVoice.frameClasses.begin(), noVoice.frameClasses.end(), 0);
  expectDefault(zd::analysis::estimateRoom(good.samples.data(), count, noVoice, 48000.0), "no voiced frames");

  RoomOptions loudFloor;
  loudFloor.floorDb = -35.0;  // the voice only 15 dB over it
  expectDefault(estimate(makeRoomTake(loudFloor), 48000.0), "voice under floor + 20 dB");

  const std::vector<float> silence(200000, 0.0f);
  expectDefault(zd::analysis::estimateRoom(silence.data(), 200000, good.analysis, 48000.0), "digital silence");
}

}  // namespace
