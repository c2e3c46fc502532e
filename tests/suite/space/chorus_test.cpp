// The chorus: the equal-power mix, the mode crossfade, the feedback bound, the right channel's
// LFO offset and the delay slew, each measured on what comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "SpaceTesting.hpp"
#include "suite/space/Chorus.hpp"

namespace {

using namespace spacetest;
namespace ci = zd::suite::choIdx;
constexpr double kFs = 48000.0;

zd::suite::ParamBlock chorus(float mode, float mix) {
  zd::suite::ParamBlock b = racktest::allOff();
  b[zd::suite::idx::choOn] = 1.0f;
  b[ci::mode] = mode;
  b[ci::mix] = mix;
  b[ci::lowCut] = 20.0f;
  b[ci::highCut] = 20000.0f;
  return b;
}

TEST(Chorus, FullMixWithSendOneRemovesTheDrySignal) {
  // An impulse: the wet taps lie 12 ms (± the depth) behind, so the first 8 ms hold the dry
  // signal alone, here removed.
  zd::suite::Chorus c;
  c.prepare(kFs);
  c.setParameters(chorus(0.0f, 100.0f), true);
  c.fade.current = 1.0f;  // past the switch-on fade
  Stereo s(4800);
  s.left[0] = s.right[0] = 1.0f;
  run(c, s, 0, s.size());
  float early = 0.0f, late = 0.0f;
  for (std::size_t i = 0; i < 384; ++i) early = std::max(early, std::fabs(s.left[i]));
  for (std::size_t i = 384; i < s.size(); ++i) late = std::max(late, std::fabs(s.left[i]));
  EXPECT_LE(early, 1e-6f);
  EXPECT_GE(late, 0.1f);
}

TEST(Chorus, ModeChangeWhileRunningFadesTheWetOutAndInOverEightMillisecondsEach) {
  // Mode 4 plays Classic, so a copy kept in mode 0 hears the same taps: the switching copy is
  // that copy times a gain 384 samples down and 384 up. Twelve float steps of 1/12 leave a
  // rounding hair above 0, so the gain lands on 0 one period later, and that period is silent.
  zd::suite::Chorus kept, switched;
  for (zd::suite::Chorus* c : {&kept, &switched}) {
    c->prepare(kFs);
    c->setParameters(chorus(0.0f, 100.0f), true);
  }
  Stereo a(noise(24000, 21), noise(24000, 22));
  Stereo b = a;
  const std::size_t cut = 9984;  // on a call boundary: periods start there
  run(kept, a, 0, a.size());
  run(switched, b, 0, cut);
  switched.setParameters(chorus(4.0f, 100.0f), true);
  run(switched, b, cut, b.size());
  for (std::size_t n = 0; n < 1200; ++n) {
    const double g = n < 384 ? 1.0 - (n + 1) / 384.0 : n < 416 ? 0.0 : std::min(1.0, (n - 415) / 384.0);
    ASSERT_NEAR(b.left[cut + n], g * a.left[cut + n], 1e-5) << n;
    ASSERT_NEAR(b.right[cut + n], g * a.right[cut + n], 1e-5) << n;
  }
  EXPECT_EQ(switched.activeMode, 4);
}

TEST(Chorus, LeavingVintageWhileRunningClearsItsDarkFilter) {
  // Classic does not run the dark low-pass, so what the switch left in it stays to be seen.
  zd::suite::Chorus c;
  c.prepare(kFs);
  zd::suite::ParamBlock b = chorus(3.0f, 100.0f);
  b[ci::feedback] = 50.0f;
  c.setParameters(b, true);
  Stereo s(noise(14400, 27), noise(14400, 28));
  run(c, s, 0, 9984);
  ASSERT_NE(c.darkStates[0][0], 0.0);
  b[ci::mode] = 0.0f;
  c.setParameters(b, true);
  run(c, s, 9984, 9984 + 416);
  EXPECT_EQ(c.activeMode, 0);
  for (const auto& st : c.darkStates) {
    EXPECT_EQ(st[0], 0.0);
    EXPECT_EQ(st[1], 0.0);
  }
}

TEST(Chorus, ModeChangeWhileOffSwitchesAtOnce) {
  zd::suite::Chorus c;
  c.prepare(kFs);
  c.setParameters(chorus(0.0f, 100.0f), true);
  Stereo s(noise(9600, 23), noise(9600, 24));
  run(c, s, 0, 4800);
  c.setParameters(chorus(0.0f, 100.0f), false);
  run(c, s, 4800, 9600);  // 100 ms: fully off
  ASSERT_TRUE(c.fade.fullyOff());
  c.setParameters(chorus(2.0f, 100.0f), false);
  EXPECT_EQ(c.activeMode, 2);
  EXPECT_EQ(c.modeGain, 1.0f);
  c.setParameters(chorus(2.0f, 100.0f), true);
  EXPECT_EQ(c.activeMode, 2);
  EXPECT_EQ(c.modeGain, 1.0f);
}

TEST(Chorus, NegativeFeedbackStaysBoundedInEveryMode) {
  for (float mode : {0.0f, 1.0f, 2.0f, 3.0f}) {
    zd::suite::ParamBlock b = chorus(mode, 50.0f);
    b[ci::feedback] = -70.0f;
    b[ci::depth] = 100.0f;
    b[ci::rate] = 8.0f;
    zd::suite::Chorus c;
    c.prepare(kFs);
    c.setParameters(b, true);
    Stereo s(noise(480000, 25, 0.9f), noise(480000, 26, 0.9f));
    run(c, s, 0, s.size());
    float peak = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
    EXPECT_LT(peak, 4.0f) << "mode " << mode;
  }
}

// The delay of a 60 Hz tone through the chorus, per 800-sample period of the tone, from the
// phase of its complex demodulation (unwrapped), in samples up to a constant.
std::vector<double> delayTrack(const std::vector<float>& y, std::size_t from, int periods) {
  const double w = 2.0 * M_PI * 60.0 / kFs;
  std::vector<double> track;
  double previous = 0.0, unwrap = 0.0;
  for (int m = 0; m < periods; ++m) {
    std::complex<double> z = 0.0;
    for (std::size_t n = from + 800 * m; n < from + 800 * (m + 1); ++n) z += static_cast<double>(y[n]) * std::polar(1.0, -w * n);
    const double phase = std::arg(z);
    if (m > 0) {
      while (phase + unwrap - previous > M_PI) unwrap -= 2.0 * M_PI;
      while (phase + unwrap - previous < -M_PI) unwrap += 2.0 * M_PI;
    }
    previous = phase + unwrap;
    track.push_back(-previous / w);
  }
  return track;
}

// Phase of the 1 Hz fundamental of a delay track covering whole LFO cycles (60 periods each).
double lfoPhase(const std::vector<double>& track) {
  double s = 0.0, c = 0.0;
  for (std::size_t m = 0; m < track.size(); ++m) {
    const double theta = 2.0 * M_PI * (m + 0.5) / 60.0;
    s += track[m] * std::sin(theta);
    c += track[m] * std::cos(theta);
  }
  return std::atan2(c, s);
}

TEST(Chorus, WidthOffsetsTheRightChannelsLfoByTheModesShare) {
  const struct {
    float mode, width;
    double cycles;  // right minus left
  } cases[] = {{0.0f, 100.0f, 0.25}, {0.0f, 0.0f, 0.0}, {1.0f, 100.0f, 0.5}};
  for (const auto& k : cases) {
    zd::suite::ParamBlock b = chorus(k.mode, 100.0f);
    b[ci::rate] = 1.0f;
    b[ci::depth] = 100.0f;
    b[ci::width] = k.width;
    zd::suite::Chorus c;
    c.prepare(kFs);
    c.setParameters(b, true);
    const std::vector<float> tone = racktest::sine(60.0, 0.3, 48000 * 5);
    Stereo s(tone, tone);
    run(c, s, 0, s.size());
    const double left = lfoPhase(delayTrack(s.left, 48000, 240));
    const double right = lfoPhase(delayTrack(s.right, 48000, 240));
    double shift = (right - left) / (2.0 * M_PI);
    shift -= std::floor(shift + 0.01);  // 0..1 cycles
    EXPECT_NEAR(shift, k.cycles, 0.02) << "mode " << k.mode << " width " << k.width;
  }
}

TEST(Chorus, DelayJumpSlewsAtHalfASamplePerSample) {
  // A delay growing by half a sample per sample plays a 1 kHz tone at 500 Hz.
  zd::suite::ParamBlock b = chorus(0.0f, 100.0f);
  b[ci::depth] = 0.0f;
  b[ci::delay] = 2.0f;
  zd::suite::Chorus c;
  c.prepare(kFs);
  c.setParameters(b, true);
  const std::vector<float> tone = racktest::sine(1000.0, 0.3, 48000);
  Stereo s(tone, tone);
  run(c, s, 0, 9984);
  b[ci::delay] = 40.0f;
  c.setParameters(b, true);
  run(c, s, 9984, s.size());
  EXPECT_NEAR(zeroCrossingHz(s.left.data() + 9984 + 500, 2000, kFs), 500.0, 1.0);
  EXPECT_NEAR(zeroCrossingHz(s.left.data() + 9984 + 19200, 9600, kFs), 1000.0, 0.1) << "settled at 40 ms";
}

}  // namespace
