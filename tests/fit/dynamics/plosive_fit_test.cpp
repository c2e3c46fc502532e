// The plosive guard's fit: frequencies, the vowel threshold, burst counting and
// the low-band detector's response.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <complex>
#include <numbers>
#include <vector>

#include "chain/Settings.hpp"
#include "fit/dynamics/PlosiveFit.hpp"
#include "tests/fit/FitMeasureTakes.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::analysis::FrameClass;
using zd::chain::Settings;

constexpr double kRate = 48000.0;
constexpr std::size_t kFrame = 240;  // 5 ms at 48 kHz

// A steady 900 Hz voice; 80 Hz pops of 10 ms at the given seconds, inside
// take frames marked Silent so that they stay out of the vowel list.
struct PopTake {
  zd::analysis::TakeAnalysis take;
  std::vector<float> samples;
};

PopTake popTake(const std::vector<double>& pops, float amplitude = 0.8f, float voiceLows = 0.0f) {
  PopTake t;
  t.samples = zd::test::sine(static_cast<std::size_t>(2.0 * kRate), 900.0, 0.1);
  if (voiceLows > 0.0f) {
    const std::vector<float> lows = zd::test::sine(t.samples.size(), 110.0, voiceLows);
    for (std::size_t i = 0; i < lows.size(); ++i) t.samples[i] += lows[i];
  }
  t.take = zd::test::classedTake(48, FrameClass::Voiced);
  for (int f = 18; f <= 34; ++f) t.take.frameClasses[f] = zd::analysis::classByte(FrameClass::Silent);
  for (double at : pops) {
    const auto start = static_cast<std::size_t>(at * kRate);
    const std::vector<float> pop = zd::test::sine(480, 80.0, amplitude);
    for (std::size_t i = 0; i < pop.size(); ++i) t.samples[start + i] += pop[i];
  }
  return t;
}

double complexGain(const zd::BiquadCoeffs& c, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}

TEST(PlosiveFit, FrequenciesFollowTheLowPitch) {
  struct Case {
    float lowPitch, split, detector;
  } cases[] = {{100.0f, 250.0f, 80.0f}, {250.0f, 300.0f, 140.0f}, {180.0f, 270.0f, 140.0f},
               {150.0f, 250.0f, 120.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lowPitch);
    PopTake t = popTake({});
    Settings s;
    zd::fit::fitPlosiveGuard(t.take, t.samples, {}, s, kRate, c.lowPitch);
    EXPECT_FLOAT_EQ(s[idx::kPlosiveFrequency], c.split);
    EXPECT_FLOAT_EQ(s[idx::kPlosiveDetectorFrequency], c.detector);
  }
}

TEST(PlosiveFit, TooFewVowelFramesSwitchTheGuardOff) {
  // One take frame, Voiced: every 5 ms frame is a vowel frame.
  const zd::analysis::TakeAnalysis take = zd::test::classedTake(1, FrameClass::Voiced);
  for (std::size_t frames : {49u, 50u}) {
    SCOPED_TRACE(frames);
    const std::vector<float> x = zd::test::sine(frames * kFrame + kFrame - 1, 900.0, 0.1);
    Settings s;
    s[idx::kPlosiveBurstCount] = 77.0f;
    zd::fit::fitPlosiveGuard(take, x, {}, s, kRate, 100.0f);
    if (frames == 49) {
      EXPECT_EQ(s[idx::kPlosiveThreshold], 40.0f);
      EXPECT_EQ(s[idx::kPlosiveRange], 0.0f);
      EXPECT_EQ(s[idx::kPlosiveBurstCount], 77.0f);
    } else {
      EXPECT_LE(s[idx::kPlosiveThreshold], 6.0f);
      EXPECT_EQ(s[idx::kPlosiveRange], 0.0f);  // a steady tone has nothing to guard
      EXPECT_EQ(s[idx::kPlosiveBurstCount], 0.0f);
    }
  }
}

TEST(PlosiveFit, ThresholdFromTheVowelPercentiles) {
  // 1000 values: index 969 is P97, index 994 is P99.5 (both truncated).
  auto vowels = [](float p97, float p995) {
    std::vector<float> v(1000, -40.0f);
    for (std::size_t i = 960; i < 990; ++i) v[i] = p97;
    for (std::size_t i = 990; i < 1000; ++i) v[i] = p995;
    return v;
  };
  struct Case {
    float p97, p995, threshold;
  } cases[] = {{-20.0f, -12.0f, -10.5f}, {-20.0f, -19.0f, -15.5f}, {-40.0f, -40.0f, -18.0f}, {5.0f, 5.0f, 6.0f}};
  for (const Case& c : cases) {
    std::vector<float> v = vowels(c.p97, c.p995);
    EXPECT_FLOAT_EQ(zd::fit::plosiveThreshold(v), c.threshold) << c.p97 << " " << c.p995;
  }
}

TEST(PlosiveFit, BurstsNeedTheSixtyMillisecondGap) {
  const long gap = static_cast<long>(0.06 * kRate / kFrame);  // 12 frames
  auto frames = [](std::vector<std::size_t> above) {
    std::vector<float> f(200, -30.0f);
    for (std::size_t i : above) f[i] = 3.0f;
    return f;
  };
  struct Case {
    std::vector<std::size_t> above;
    int bursts;
  } cases[] = {{{}, 0}, {{0}, 1}, {{50, 58}, 1}, {{50, 66}, 2}, {{50, 62}, 2}, {{50, 61}, 1},
               // A run of frames above the threshold is one burst, and the gap counts from its end.
               {{50, 51, 52, 53, 60}, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(zd::fit::countPlosiveBursts(frames(c.above), 0.0f, gap), c.bursts) << c.above.size();
  }
}

// The depth follows the pops: none without them, and the louder the pops' lows stand over
// the vowels' (a 110 Hz partial at 0.05 under the 80 Hz detector: about -37 dB; a pop of
// amplitude a about 20 log10(0.7 a)), the deeper, up to 18 dB; a pop of 0.1 is just over
// the threshold and just sudden enough over the voice's own lows.
TEST(PlosiveFit, TheDepthFollowsHowFarThePopsStandOut) {
  struct Case {
    std::vector<double> pops;
    float amplitude, bursts, least, most;
  } cases[] = {{{}, 0.8f, 0.0f, 0.0f, 0.0f},
               {{0.85, 1.15}, 0.1f, 2.0f, 6.0f, 14.0f},
               {{0.85, 1.15}, 0.15f, 2.0f, 12.0f, 17.9f},
               {{0.85, 1.15}, 0.8f, 2.0f, 18.0f, 18.0f},
               // The second pop comes while the first one's low band is still decaying.
               {{0.85, 0.9}, 0.8f, 1.0f, 18.0f, 18.0f}};
  float previous = -1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pops.size() << " pops at " << c.amplitude);
    PopTake t = popTake(c.pops, c.amplitude, 0.05f);
    Settings s;
    zd::fit::fitPlosiveGuard(t.take, t.samples, {}, s, kRate, 100.0f);
    EXPECT_EQ(s[idx::kPlosiveBurstCount], c.bursts);
    EXPECT_GE(s[idx::kPlosiveRange], c.least);
    EXPECT_LE(s[idx::kPlosiveRange], c.most);
    EXPECT_GE(s[idx::kPlosiveThreshold], -18.0f);
    if (c.pops.size() == 2 && c.pops[1] > 1.0 && c.amplitude < 0.5f) {
      EXPECT_GT(s[idx::kPlosiveRange], previous);
    }
    previous = s[idx::kPlosiveRange];
  }
}

// A low tail at a word's end, far under the voice around it, is not a pop: the chain's guard
// would not act on it, and the fit asks for no depth.
TEST(PlosiveFit, LowsFarUnderTheVoiceAskForNoDepth) {
  PopTake t = popTake({});
  // 80 Hz at 0.006 for 40 ms in the silent stretch, after the 900 Hz voice has faded out.
  for (std::size_t i = 0; i < t.samples.size(); ++i) {
    const double at = static_cast<double>(i) / kRate;
    if (at >= 0.80 && at < 1.30) t.samples[i] = 0.0f;
    if (at >= 1.0 && at < 1.04) t.samples[i] = static_cast<float>(0.006 * std::sin(2.0 * std::numbers::pi * 80.0 * at));
  }
  Settings s;
  zd::fit::fitPlosiveGuard(t.take, t.samples, {}, s, kRate, 100.0f);
  EXPECT_EQ(s[idx::kPlosiveRange], 0.0f);
}

TEST(PlosiveFit, DetectsOnTheCopyOnlyWhenItMatchesTheTake) {
  const PopTake clean = popTake({});
  const PopTake popped = popTake({0.85, 1.15});
  Settings s;
  zd::fit::fitPlosiveGuard(clean.take, clean.samples, popped.samples, s, kRate, 100.0f);
  EXPECT_EQ(s[idx::kPlosiveBurstCount], 2.0f);

  std::vector<float> shorter = popped.samples;
  shorter.pop_back();
  zd::fit::fitPlosiveGuard(clean.take, clean.samples, shorter, s, kRate, 100.0f);
  EXPECT_EQ(s[idx::kPlosiveBurstCount], 0.0f);
}

// The bilinear fourth-order Butterworth: |H|^2 = 1 / (1 + (tan(w/2) / tan(wc/2))^8).
TEST(PlosiveFit, LowBandIsAFourthOrderButterworth) {
  for (double corner : {80.0, 140.0, 30.0, 1000.0}) {
    const double held = std::clamp(corner, 40.0, 400.0);
    const auto sections = zd::fit::plosiveLowBand(kRate, corner);
    const double wc = 2.0 * std::numbers::pi * held / kRate;
    for (double f : {0.25 * held, 0.5 * held, held, 1.5 * held, 2.0 * held, 8.0 * held}) {
      const double w = 2.0 * std::numbers::pi * f / kRate;
      const double got = 20.0 * std::log10(complexGain(sections[0], w) * complexGain(sections[1], w));
      const double ratio = std::tan(w / 2.0) / std::tan(wc / 2.0);
      const double expected = -10.0 * std::log10(1.0 + std::pow(ratio, 8.0));
      EXPECT_NEAR(got, expected, 0.05) << corner << " Hz corner at " << f << " Hz";
    }
  }
}

TEST(PlosiveFit, VoiceBandPeaksAtNineHundredHertz) {
  const zd::BiquadCoeffs c = zd::fit::plosiveVoiceBand(kRate);
  const double w0 = 2.0 * std::numbers::pi * 900.0 / kRate;
  EXPECT_NEAR(complexGain(c, w0), 1.0, 1e-9);
  // Q 0.5: the bilinear band-pass's -3 dB points satisfy tan(w/2) ratios of the analog pair.
  EXPECT_LT(complexGain(c, w0 / 4.0), 0.5);
  EXPECT_LT(complexGain(c, w0 * 4.0), 0.5);
}

}  // namespace
