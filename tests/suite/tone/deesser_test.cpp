// The de-esser module on its own record and through the rack: the reduction in both modes
// against closed-form responses, the automatic threshold and frequency, listen and learning
// while off.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "suite/RackTesting.hpp"
#include "dsp/filters/Biquad.hpp"
#include "suite/tone/DeEsser.hpp"

namespace {

using namespace racktest;
using zd::suite::DeEsser;
using zd::suite::ParamBlock;

constexpr double kFs = 48000.0;
const double kMinus12 = std::pow(10.0, -12.0 / 20.0);

// The de-esser alone: manual threshold and centre unless a test says otherwise.
ParamBlock deRows(float mode, float threshold = -20.0f, float ratio = 5.0f, float autoOn = 0.0f) {
  ParamBlock b = allOff();
  b[idx::deOn] = 1.0f;
  b[idx::deAuto] = autoOn;
  b[idx::deAfreq] = 0.0f;
  b[idx::deFreq] = 6500.0f;
  b[idx::deThr] = threshold;
  b[idx::deRatio] = ratio;
  b[idx::deRange] = 10.0f;
  b[idx::deMode] = mode;
  return b;
}

// Runs a mono signal as both channels through process in 256-frame blocks.
std::vector<float> run(DeEsser& de, std::vector<float> x) {
  std::vector<float> r = x;
  for (std::size_t at = 0; at < x.size(); at += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, x.size() - at));
    zd::AudioBlock block = blockAt(x, r, at);
    de.process(block, n);
  }
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], r[i]) << "channels differ at " << i;
  return x;
}

// Output over input level (dB) from `from` samples on.
double changeDb(const std::vector<float>& in, const std::vector<float>& out, std::size_t from) {
  return rmsDb(out.data() + from, out.size() - from) - rmsDb(in.data() + from, in.size() - from);
}

// |H(e^jw)| of a biquad in dB.
double responseDb(const zd::BiquadCoeffs& c, double hz, double fs = kFs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / fs);
  const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
  return 20.0 * std::log10(std::abs(h));
}

// 200 ms at the level after 100 ms of silence; the reduction is read from 20 ms into it.
std::vector<float> burst(double hz, double amplitude) {
  std::vector<float> x(4800, 0.0f);
  const std::vector<float> tone = sine(hz, amplitude, 9600);
  x.insert(x.end(), tone.begin(), tone.end());
  return x;
}
constexpr std::size_t kBurstStart = 4800;
constexpr std::size_t kSettled = kBurstStart + 960;
// A tone's onset briefly looks sibilant to the detector (its high band leads), and the 45 ms
// release takes about half a second to let go of that fully: steady tones are read from here.
constexpr std::size_t kSteady = 28800;

TEST(DeEsser, ReductionOfABurstAndOfALowTone) {
  // Wide band: the whole signal goes down by the range (the knee far exceeded, ratio 5).
  // Split band: only the part above the 4550 Hz split (0.7 × the centre) is turned down, so
  // the result is |H + g (1 - H)| of the split's complex response H at 7 kHz.
  const double g = std::pow(10.0, -10.0 / 20.0);
  zd::BiquadCoeffs split;
  zd::designCookbookBiquad(split, zd::BiquadType::lowPass, kFs, 4550.0, M_SQRT1_2, 0.0);
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * 7000.0 / kFs);
  const std::complex<double> h =
      (split.b0 + split.b1 * z1 + split.b2 * z1 * z1) / (1.0 + split.a1 * z1 + split.a2 * z1 * z1);
  const double splitDb = 20.0 * std::log10(std::abs(h + g * (1.0 - h)));
  EXPECT_NEAR(splitDb, -11.44, 0.01);  // the bilinear split; the analog prototype would give -10.9

  const struct {
    const char* name;
    float mode;
    float ratio;
    double hz;
    double expectedDb, tolerance;
  } cases[] = {
      {"wide band, 7 kHz burst", 1.0f, 5.0f, 7000.0, -10.0, 0.5},
      {"split band, 7 kHz burst", 0.0f, 5.0f, 7000.0, splitDb, 0.5},
      {"wide band, 1 kHz tone", 1.0f, 5.0f, 1000.0, 0.0, 0.05},
      {"split band, 1 kHz tone", 0.0f, 5.0f, 1000.0, 0.0, 0.05},
      {"ratio under 1 acts as 1", 1.0f, 0.5f, 7000.0, 0.0, 0.05},
  };
  for (const auto& c : cases) {
    DeEsser de;
    de.prepare(kFs);
    de.setParameters(deRows(c.mode, -20.0f, c.ratio), true);
    const bool sibilant = c.hz > 5000.0 && c.ratio >= 1.0f;
    const std::vector<float> in = sibilant ? burst(c.hz, kMinus12) : sine(c.hz, kMinus12, kSteady + 9600);
    const std::vector<float> out = run(de, in);
    EXPECT_NEAR(changeDb(in, out, sibilant ? kSettled : kSteady), c.expectedDb, c.tolerance) << c.name;
  }
}

TEST(DeEsser, ReductionKneeAroundTheThreshold) {
  DeEsser de;
  de.prepare(kFs);
  de.setParameters(deRows(1.0f, -20.0f, 5.0f), true);
  const float slope = 0.8f;  // 1 - 1/5
  const struct {
    float level, amount, reduction;
  } cases[] = {
      {-22.0f, 1.0f, 0.0f},           // 2 dB under: nothing
      {-20.0f, 1.0f, 0.5f * slope},   // at: half a dB times the slope
      {-20.0f, 0.5f, 0.25f * slope},  // the detector's amount scales it
      {-18.0f, 1.0f, 2.0f * slope},   // 2 dB over: the knee meets the line
      {-5.0f, 1.0f, 10.0f},           // the range caps it
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(de.reductionTarget(c.level, c.amount), c.reduction, 1e-5f) << c.level << " dB, amount " << c.amount;
  }
}

// With auto on the threshold starts at -8 dB - sensitivity, then becomes the level of the
// singer's own sibilants: a steady 7 kHz tone is cut by (8 + its level) × 0.8 at first and by
// the knee's half dB × 0.8 once its own level is the threshold.
TEST(DeEsser, AutomaticThresholdLearnsTheSibilanceLevel) {
  DeEsser de;
  de.prepare(kFs);
  ParamBlock rows = deRows(1.0f, -20.0f, 5.0f, 1.0f);
  de.setParameters(rows, true);
  EXPECT_EQ(de.effectiveThreshold, -8.0f);
  rows[idx::deSens] = 3.0f;
  de.setParameters(rows, true);
  EXPECT_EQ(de.effectiveThreshold, -11.0f);
  rows[idx::deSens] = 0.0f;
  de.setParameters(rows, true);

  const std::vector<float> tone = sine(7000.0, kMinus12, 48000 * 3 / 2);
  const std::vector<float> out = run(de, tone);
  // The band-pass at 6.5 kHz passes 7 kHz at -0.11 dB of the whole signal.
  // 150 .. 250 ms in: past the onset's release, before the first level update (0.3 s of
  // sibilant checks).
  const std::size_t early = 7200;
  EXPECT_NEAR(rmsDb(out.data() + early, 4800) - rmsDb(tone.data() + early, 4800), -(8.0 - 0.11) * 0.8, 0.5);
  EXPECT_GT(de.sibilanceLevel, -1.0f);
  EXPECT_LT(de.sibilanceLevel, 0.5f);
  const std::size_t late = 48000;
  EXPECT_GT(rmsDb(out.data() + late, 4800) - rmsDb(tone.data() + late, 4800), -1.0);
}

// Band noise around 9 kHz: the centre stays at 6500 Hz until more than 20 sibilant centroids
// exist and then follows the noise, within 4..11 kHz; what was learnt survives prepare.
TEST(DeEsser, AutomaticFrequencyFollowsTheSibilants) {
  zd::BiquadSection band;
  zd::designCookbookBiquad(band.coeffs, zd::BiquadType::bandPass, kFs, 9000.0, 2.0, 0.0);
  uint32_t seed = 12345;
  std::vector<float> noise(48000 * 2);
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    const double white = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 2.0;
    v = static_cast<float>(0.5 * band.process(white));
  }
  DeEsser de;
  de.prepare(kFs);
  ParamBlock rows = deRows(1.0f, -20.0f, 5.0f, 1.0f);
  rows[idx::deAfreq] = 1.0f;
  de.setParameters(rows, true);
  EXPECT_EQ(de.designedFreq, 6500.0f);
  std::vector<float> r = noise;
  bool settled = false;
  for (std::size_t at = 0; at + 256 <= noise.size(); at += 256) {
    zd::AudioBlock block = blockAt(noise, r, at);
    de.process(block, 256);
    if (de.centroidCount <= 20.0) {
      EXPECT_EQ(de.designedFreq, 6500.0f) << at;
    }
    settled = settled || de.autoFreq > 0.0f;
  }
  ASSERT_TRUE(settled);
  EXPECT_GE(de.designedFreq, 4000.0f);
  EXPECT_LE(de.designedFreq, 11000.0f);
  EXPECT_NEAR(std::log2(de.designedFreq / 9000.0f), 0.0f, 0.2f) << de.designedFreq;

  const float learnt = de.autoFreq, level = de.sibilanceLevel, total = de.histogramTotal;
  de.prepare(44100.0);
  EXPECT_EQ(de.autoFreq, learnt);
  EXPECT_EQ(de.sibilanceLevel, level);
  EXPECT_EQ(de.histogramTotal, total);
  // The re-prepared detector is designed for the learnt centre at the new rate.
  EXPECT_EQ(de.designedFreq, learnt);
  EXPECT_NEAR(responseDb(de.detector.bandFilter.coeffs, learnt, 44100.0), 0.0, 1e-9);
}

// Listen plays only what is removed (silent when nothing is), starts at once on a switch-on,
// and ramps over 10 ms when switched while the module runs.
TEST(DeEsser, ListenPlaysTheRemovedPart) {
  for (float mode : {0.0f, 1.0f}) {
    auto prepared = [&](float listenOn) {
      ParamBlock rows = deRows(mode);
      rows[idx::deListen] = listenOn;
      auto de = std::make_unique<DeEsser>();
      de->prepare(kFs);
      de->setParameters(rows, true);
      return de;
    };
    const auto quietListen = prepared(1.0f);
    EXPECT_EQ(quietListen->listenMix, 1.0f);
    const std::vector<float> low = sine(1000.0, kMinus12, kSteady + 9600);
    const std::vector<float> quiet = run(*quietListen, low);
    EXPECT_LT(rmsDb(quiet.data() + kSteady, quiet.size() - kSteady), -150.0) << mode;

    const auto normal = prepared(0.0f);
    const auto listen = prepared(1.0f);
    const std::vector<float> high = burst(7000.0, kMinus12);
    const std::vector<float> kept = run(*normal, high);
    const std::vector<float> removed = run(*listen, high);
    if (mode > 0.5f) {  // wide band: the whole signal less its 10 dB lower copy
      EXPECT_NEAR(changeDb(high, removed, kSettled), 20.0 * std::log10(1.0 - std::pow(10.0, -0.5)), 0.5);
    }
    double worst = 0.0;
    // Once both fades are in (10 ms), the kept and the removed parts add up to the input.
    for (std::size_t i = 960; i < high.size(); ++i) {
      worst = std::max(worst, static_cast<double>(std::fabs(kept[i] + removed[i] - high[i])));
    }
    EXPECT_LT(worst, 1e-6) << mode;
  }

  DeEsser de;
  de.prepare(kFs);
  ParamBlock rows = deRows(1.0f);
  de.setParameters(rows, true);
  rows[idx::deListen] = 1.0f;
  de.setParameters(rows, true);
  EXPECT_EQ(de.listenMix, 0.0f);  // running: no jump
  (void)run(de, std::vector<float>(240, 0.0f));
  EXPECT_NEAR(de.listenMix, 0.5f, 1e-3f);
  (void)run(de, std::vector<float>(480, 0.0f));
  EXPECT_EQ(de.listenMix, 1.0f);
}

// The analysis runs while the module is off, from its own process and from the rack's listen
// pass: switched on later, the threshold is already the singer's level.
TEST(DeEsser, LearnsWhileOff) {
  const std::vector<float> tone = sine(7000.0, kMinus12, 48000);
  ParamBlock rows = deRows(1.0f, -20.0f, 5.0f, 1.0f);
  rows[idx::deOn] = 0.0f;

  PreparedRack listening;
  listening.rack.setParameters(rows);
  for (std::size_t at = 0; at + 256 <= tone.size(); at += 256) listening.rack.listen(tone.data() + at, tone.data() + at, 256);

  DeEsser off;
  off.prepare(kFs);
  off.setParameters(rows, false);
  const std::vector<float> untouched = run(off, tone);
  EXPECT_TRUE(sameBits(untouched.data(), tone.data(), tone.size()));

  for (DeEsser* de : {&listening.rack.deEsser(), &off}) {
    EXPECT_GT(de->sibilanceLevel, -1.0f);
    EXPECT_LT(de->sibilanceLevel, 0.5f);
    rows[idx::deOn] = 1.0f;
    de->setParameters(rows, true);
    EXPECT_EQ(de->effectiveThreshold, de->sibilanceLevel);
    EXPECT_EQ(de->detector.gainState, 0.0f);  // the switch-on starts from no reduction
  }
}

}  // namespace
