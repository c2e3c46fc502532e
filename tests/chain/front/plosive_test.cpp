// Plosive guard: the detector on silence, the corner limits against the closed-form
// Butterworth, band-pass and low-shelf responses, a low tone against the threshold as it starts
// and once it is steady, and the release that keeps the stage running after its range went
// to 0.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "FrontStagesTesting.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "dsp/DenormalGuard.hpp"

namespace {

using namespace fronttest;
using zd::chain::PlosiveGuard;

PlosiveGuard prepared() {
  PlosiveGuard g;
  g.prepare(2, 48000.0);
  return g;
}

// Warped Butterworth magnitude of the given order, matched at the corner.
double butterworthLowPassDb(int order, double corner, double hz, double rate) {
  const double w = std::tan(kPi * hz / rate) / std::tan(kPi * corner / rate);
  return -10.0 * std::log10(1.0 + std::pow(w, 2.0 * order));
}

double detectorDb(const PlosiveGuard& g, double hz) {
  return sectionDb(g.detectorLowPass[0].coeffs, hz, 48000.0) + sectionDb(g.detectorLowPass[1].coeffs, hz, 48000.0);
}

// Runs a stereo copy of x through the guard in 256-frame blocks; returns the reduction after
// each block.
std::vector<float> runTone(PlosiveGuard& g, std::vector<float>& x) {
  std::vector<float> r = x, reductions;
  for (std::size_t s = 0; s < x.size(); s += 256) {
    g.process(block(x.data() + s, r.data() + s), static_cast<int>(std::min<std::size_t>(256, x.size() - s)), nullptr);
    reductions.push_back(g.reduction);
  }
  return reductions;
}

TEST(PlosiveGuard, SilenceReadsMinus160DbAndReducesNothing) {
  PlosiveGuard g = prepared();
  EXPECT_NEAR(g.detect(0.0f), -160.0f, 0.1f);
  EXPECT_EQ(g.threshold, 32.0f);
  EXPECT_EQ(g.range, 0.0f);
  g.update(150.0f, 80.0f, 6.0f, 10.0f);
  std::vector<float> x(4800, 0.0f);
  runTone(g, x);
  EXPECT_EQ(g.reduction, 0.0f);
  EXPECT_EQ(g.meter, 0.0f);
  EXPECT_NEAR(g.detect(0.0f), -160.0f, 0.1f);
}

TEST(PlosiveGuard, TheDetectorCornerIsClampedAndFollowsTheButterworthResponses) {
  const struct {
    float detector;
    double detectorUsed;
  } rows[] = {{10.0f, 40.0}, {1000.0f, 400.0}, {80.0f, 80.0}};
  for (const auto& row : rows) {
    PlosiveGuard g = prepared();
    g.update(150.0f, row.detector, 10.0f, 5.0f);
    for (double m : {0.5, 1.0, 2.0}) {
      const double dz = row.detectorUsed * m;
      EXPECT_NEAR(detectorDb(g, dz), butterworthLowPassDb(4, row.detectorUsed, dz, 48000.0), 1e-3)
          << row.detector << " at " << dz;
    }
  }
  const PlosiveGuard fresh = prepared();
  EXPECT_NEAR(detectorDb(fresh, 80.0), -3.0103, 1e-3);
  // The band-pass: 0 dB at 900 Hz, Q 0.5, the analog s / Q / (s^2 + s / Q + 1) warped.
  for (double hz : {60.0, 300.0, 900.0, 3000.0}) {
    const std::complex<double> s(0.0, std::tan(kPi * hz / 48000.0) / std::tan(kPi * 900.0 / 48000.0));
    const double analog = 20.0 * std::log10(std::abs((s / 0.5) / (s * s + s / 0.5 + 1.0)));
    EXPECT_NEAR(sectionDb(fresh.detectorBand.coeffs, hz, 48000.0), analog, 1e-3) << hz;
  }
  EXPECT_NEAR(sectionDb(fresh.detectorBand.coeffs, 60.0, 48000.0), -17.5, 0.1);
}

TEST(PlosiveGuard, ALowToneThatStartsIsCutOnlyWhenItClearsTheThresholdAndOnlyWhileItIsNew) {
  // A 60 Hz tone stands about 17 dB above the 900 Hz band's envelope: threshold 6 leaves
  // more than the 10 dB range, the prepared threshold of 32 leaves nothing. Out of silence it
  // is as sudden as a pop, and is cut at once; held, it is as steady as hum or rumble, and
  // once it has stood for a while the cut lets go.
  PlosiveGuard g = prepared();
  g.update(150.0f, 80.0f, 6.0f, 10.0f);
  std::vector<float> x = sine(96000, 60.0, 48000.0, 1.0f);
  const std::vector<float> reductions = runTone(g, x);
  EXPECT_NEAR(reductions[1], 10.0f, 0.05f);  // within 11 ms of the start
  EXPECT_NEAR(reductions[3], 10.0f, 0.05f);
  EXPECT_NEAR(g.meter, 10.0f, 0.05f);
  for (std::size_t k = 188; k < reductions.size(); ++k) EXPECT_LT(reductions[k], 0.01f) << k;  // from 1 s on

  PlosiveGuard high = prepared();
  high.update(150.0f, 80.0f, 32.0f, 10.0f);
  std::vector<float> y = sine(48000, 60.0, 48000.0, 1.0f);
  runTone(high, y);
  EXPECT_EQ(high.meter, 0.0f);
  EXPECT_EQ(y, sine(48000, 60.0, 48000.0, 1.0f));
}

TEST(PlosiveGuard, TheReductionShelvesTheLowBandAtTheClampedSplit) {
  // With the reduction held at 10 dB the low band is scaled by 10^(-10/20) and the rest left
  // as it is: the analog Butterworth low shelf A (s^2 + sqrt(2A) s + A) / (A s^2 + sqrt(2A) s
  // + 1), A = 10^(-10/40), warped to the split; half the cut at the split, never a lift.
  auto expectedDb = [](double split, double hz) {
    const double a = std::pow(10.0, -10.0 / 40.0);
    const std::complex<double> s(0.0, std::tan(kPi * hz / 48000.0) / std::tan(kPi * split / 48000.0));
    const std::complex<double> h =
        a * (s * s + std::sqrt(2.0 * a) * s + a) / (a * s * s + std::sqrt(2.0 * a) * s + 1.0);
    return 20.0 * std::log10(std::abs(h));
  };
  // Tones of whole periods over the measured half second.
  const struct {
    float split;
    double splitUsed;
    double tones[4];
  } rows[] = {{20.0f, 60.0, {16.0, 60.0, 240.0, 1200.0}},
              {1000.0f, 400.0, {100.0, 400.0, 1600.0, 8000.0}},
              {150.0f, 150.0, {38.0, 150.0, 600.0, 3000.0}}};
  for (const auto& row : rows) {
    for (double hz : row.tones) {
      PlosiveGuard g = prepared();
      g.update(row.split, 80.0f, -200.0f, 10.0f);  // the 60 Hz key clears any threshold
      g.floorFactor = 1.0f;  // and stays new to the detector: the cut holds
      const std::vector<float> key = sine(48128, 60.0, 48000.0, 1.0f);
      std::vector<float> in = sine(48128, hz, 48000.0, 0.5f), l = in, r = in;
      for (std::size_t s = 0; s < l.size(); s += 256) g.process(block(l.data() + s, r.data() + s), 256, key.data() + s);
      ASSERT_NEAR(g.reduction, 10.0f, 0.01f);
      EXPECT_NEAR(toneGainDb(in, l, hz, 48000.0, 24000, 48000), expectedDb(row.splitUsed, hz), 0.02)
          << row.split << " at " << hz;
    }
  }
  EXPECT_NEAR(expectedDb(150.0, 150.0), -5.0, 1e-9);
}

TEST(PlosiveGuard, RangeZeroKeepsProcessingUntilTheReductionHasReleased) {
  zd::DenormalGuard guard;
  PlosiveGuard g = prepared();
  g.update(150.0f, 80.0f, 6.0f, 10.0f);
  std::vector<float> x = sine(480, 60.0, 48000.0, 1.0f);
  runTone(g, x);
  ASSERT_GT(g.reduction, 9.0f);
  g.update(150.0f, 80.0f, 6.0f, 0.0f);
  // Still releasing: the block is changed and the reduction falls with 70 ms.
  std::vector<float> tone = sine(48000 * 10, 60.0, 48000.0, 1.0f), out = tone;
  std::vector<float> r = out;
  g.process(block(out.data(), r.data()), 256, nullptr);
  EXPECT_NE(std::memcmp(out.data(), tone.data(), 256 * sizeof(float)), 0);
  EXPECT_NEAR(g.reduction, 10.0 * std::exp(-256.0 / (0.07 * 48000.0)), 0.1);
  std::size_t s = 256;
  while (g.reduction > 0.0f && s + 256 <= out.size()) {
    g.process(block(out.data() + s, r.data() + s), 256, nullptr);
    s += 256;
  }
  ASSERT_EQ(g.reduction, 0.0f) << "after " << s << " frames";
  // Released: the stage returns at once, block and detector untouched.
  const PlosiveGuard idle = g;
  std::vector<float> a = sine(256, 60.0, 48000.0, 1.0f), b = a;
  g.process(block(a.data(), b.data()), 256, nullptr);
  EXPECT_EQ(a, sine(256, 60.0, 48000.0, 1.0f));
  EXPECT_EQ(g.lowEnvelope, idle.lowEnvelope);
  EXPECT_EQ(g.detectorBand.z1, idle.detectorBand.z1);
}

TEST(PlosiveGuard, ASideSignalDrivesTheDetector) {
  // Silent audio keyed by a loud low side signal is reduced; the same audio keyed by
  // silence is not.
  PlosiveGuard keyed = prepared(), unkeyed = prepared();
  keyed.update(150.0f, 80.0f, 6.0f, 10.0f);
  unkeyed.update(150.0f, 80.0f, 6.0f, 10.0f);
  const std::vector<float> side = sine(960, 60.0, 48000.0, 1.0f), quiet(960, 0.0f);
  std::vector<float> l = noise(960, 0.01f, 1), r = l, l2 = l, r2 = l;
  keyed.process(block(l.data(), r.data()), 960, side.data());
  unkeyed.process(block(l2.data(), r2.data()), 960, quiet.data());
  EXPECT_NEAR(keyed.reduction, 10.0f, 0.1f);
  EXPECT_EQ(unkeyed.meter, 0.0f);
}

TEST(PlosiveGuard, ClearZeroesStatesEnvelopesAndReductionAndKeepsTheSettings) {
  PlosiveGuard g = prepared();
  g.update(200.0f, 60.0f, 6.0f, 10.0f);
  std::vector<float> x = sine(4800, 60.0, 48000.0, 1.0f);
  runTone(g, x);
  g.clear();
  EXPECT_EQ(g.reduction, 0.0f);
  EXPECT_EQ(g.meter, 0.0f);
  PlosiveGuard fresh = prepared();
  fresh.update(200.0f, 60.0f, 6.0f, 10.0f);
  std::vector<float> a = sine(4800, 60.0, 48000.0, 1.0f), b = a;
  runTone(g, a);
  runTone(fresh, b);
  EXPECT_EQ(a, b);
}

}  // namespace
