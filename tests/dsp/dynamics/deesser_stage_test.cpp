// The chain's de-esser stage on the detector record: its bypass keeps the detector current,
// it pulls down the band above the split on a sox-made sibilant burst while a low tone keeps
// its level, and a stage switched off releases before it bypasses.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "dsp/dynamics/DeEsser.hpp"

namespace {

constexpr double kRate = 48000.0;

void processAll(zd::DeEsser& d, std::vector<float>& left, std::vector<float>& right, int block = 256) {
  for (size_t at = 0; at < left.size(); at += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), left.size() - at));
    zd::AudioBlock b;
    b.channels[0] = left.data() + at;
    b.channels[1] = right.data() + at;
    d.process(b, n);
  }
}

std::vector<float> noise(size_t n, unsigned seed, float sd) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, sd);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

// Raw 32-bit float mono made by sox from the given effect chain.
std::vector<float> soxMade(const std::string& name, const std::string& synth) {
  const std::string path = zd::test::makeTempFolder("deess") + "/" + name + ".f32";
  const std::string cmd = "sox -n -r 48000 -c 1 -b 32 -e floating-point -t raw " + zd::test::quoted(path) + " " + synth;
  EXPECT_EQ(zd::test::runCommand(cmd), 0) << cmd;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const auto bytes = static_cast<size_t>(in.tellg());
  std::vector<float> x(bytes / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(float)));
  return x;
}

// Hann-windowed magnitude at one frequency, by direct summation.
double toneMagnitude(const std::vector<float>& x, size_t from, size_t n, double hz) {
  std::complex<double> sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    sum += w * x[from + i] * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(i) / kRate);
  }
  return std::abs(sum);
}

// Energy between lo and hi Hz by a naive DFT over the window (Hann), in dB.
double bandEnergyDb(const std::vector<float>& x, size_t from, size_t n, double lo, double hi) {
  const double step = kRate / static_cast<double>(n);
  double energy = 0.0;
  for (double f = std::ceil(lo / step) * step; f <= hi; f += step) {
    const double m = toneMagnitude(x, from, n, f);
    energy += m * m;
  }
  return 10.0 * std::log10(energy);
}

TEST(DeEsserStage, BypassIsThePlainDelayAndTheDetectorKeepsStepping) {
  zd::DeEsser off, on, probe;
  for (auto* d : {&off, &on, &probe}) d->prepare(2, kRate, 0.8);
  on.enabled = true;
  on.threshold = 100.0f;  // never reduces, so it never bypasses
  on.slope = 1.0f;
  on.range = 10.0f;
  const std::vector<float> l0 = noise(24000, 1, 0.2f), r0 = noise(24000, 2, 0.2f);
  std::vector<float> l = l0, r = r0, l2 = l0, r2 = r0;
  processAll(off, l, r, 200);
  processAll(on, l2, r2, 256);
  ASSERT_EQ(off.lookahead, 38);
  EXPECT_TRUE(off.bypassed);
  EXPECT_EQ(off.meanReduction, 0.0f);
  for (size_t i = 0; i < l.size(); ++i) {
    const float wantL = i < 38 ? 0.0f : l0[i - 38], wantR = i < 38 ? 0.0f : r0[i - 38];
    ASSERT_EQ(l[i], wantL) << i;
    ASSERT_EQ(r[i], wantR) << i;
  }
  float level = 0.0f, amount = 0.0f;
  for (size_t i = 0; i < l0.size(); ++i) probe.step((l0[i] + r0[i]) * 0.5f, level, amount);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(off.followers[static_cast<size_t>(k)], probe.followers[static_cast<size_t>(k)]);

  // Switched on, its readings are those of the stage that never bypassed.
  off.enabled = true;
  off.threshold = 100.0f;
  off.slope = 1.0f;
  off.range = 10.0f;
  std::vector<float> l3 = noise(4800, 3, 0.2f), r3 = noise(4800, 4, 0.2f), l4 = l3, r4 = r3;
  processAll(off, l3, r3);
  processAll(on, l4, r4);
  EXPECT_FALSE(off.bypassed);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(off.followers[static_cast<size_t>(k)], on.followers[static_cast<size_t>(k)]);
  EXPECT_EQ(off.bandFilter.z1, on.bandFilter.z1);
}

TEST(DeEsserStage, ReducesASibilantBurstAboveTheSplitAndLeavesTheLowTone) {
  ZD_REQUIRE_TOOL("sox");
  const std::vector<float> tone = soxMade("tone", "synth 1.2 sine 200 vol 0.25");
  const std::vector<float> burst = soxMade("burst", "synth 0.5 whitenoise sinc 6000-8000 vol 0.9 pad 0.5 0.2");
  ASSERT_EQ(tone.size(), burst.size());
  std::vector<float> mix(tone.size());
  for (size_t i = 0; i < mix.size(); ++i) mix[i] = tone[i] + burst[i];

  // The detector's reading over the burst, from a bare detector.
  zd::DeEsser probe;
  probe.prepare(1, kRate, 0.8);
  float level = 0.0f, amount = 0.0f;
  double sum = 0.0;
  int counted = 0;
  for (size_t i = 0; i < mix.size(); ++i) {
    probe.step(mix[i], level, amount);
    if (i >= 26400 && i < 45600) {
      sum += level;
      ++counted;
    }
  }
  const float burstLevel = static_cast<float>(sum / counted);

  zd::DeEsser stage;
  stage.prepare(1, kRate, 0.8);
  stage.enabled = true;
  stage.threshold = burstLevel - 10.0f;
  stage.slope = 1.0f;
  stage.range = 24.0f;
  std::vector<float> out = mix, unused(mix.size());
  processAll(stage, out, unused);
  EXPECT_GT(stage.reductionMeter, 6.0f);
  // Realign and measure a 0.2 s window inside the burst.
  const size_t from = 28800 + 38, n = 9600;
  const double hfIn = bandEnergyDb(mix, from - 38, n, 6000.0, 8000.0);
  const double hfOut = bandEnergyDb(out, from, n, 6000.0, 8000.0);
  EXPECT_LT(hfOut - hfIn, -6.0);  // about 10 dB of reduction is asked for
  const double toneIn = toneMagnitude(mix, from - 38, n, 200.0);
  const double toneOut = toneMagnitude(out, from, n, 200.0);
  EXPECT_LT(std::fabs(20.0 * std::log10(toneOut / toneIn)), 0.1);
  // All the unused second channel stayed untouched.
  for (float v : unused) ASSERT_EQ(v, 0.0f);
}

TEST(DeEsserStage, SwitchedOffItReleasesBeforeItBypasses) {
  zd::DeEsser stage;
  stage.prepare(2, kRate, 0.8);
  stage.enabled = true;
  stage.threshold = -60.0f;  // everything is sibilant
  stage.slope = 1.0f;
  stage.range = 12.0f;
  std::vector<float> l = noise(9600, 5, 0.3f), r = noise(9600, 6, 0.3f);
  processAll(stage, l, r);
  ASSERT_GT(stage.reduction, 6.0f);
  stage.enabled = false;
  float previous = stage.reduction;
  int releasingBlocks = 0;
  for (int k = 0; k < 400 && !stage.bypassed; ++k) {
    std::vector<float> a = noise(240, 10 + static_cast<unsigned>(k), 0.3f), b = a;
    stage.process({{a.data(), b.data()}}, 240);
    if (stage.bypassed) break;
    EXPECT_LT(stage.reduction, previous);
    EXPECT_GT(stage.meanReduction, 0.0f);
    previous = stage.reduction;
    ++releasingBlocks;
  }
  EXPECT_TRUE(stage.bypassed);
  EXPECT_EQ(stage.reduction, 0.0f);
  // 45 ms from 6..12 dB down to 1e-4 dB: about half a second of 5 ms blocks.
  EXPECT_GT(releasingBlocks, 80);
  EXPECT_LT(releasingBlocks, 140);

  // A new preparation starts the stage from rest, keeping the owner's parameters.
  stage.enabled = true;
  l = noise(4800, 7, 0.3f);
  r = l;
  processAll(stage, l, r);
  ASSERT_GT(stage.reduction, 1.0f);
  stage.prepare(2, kRate, 0.8);
  EXPECT_EQ(stage.reduction, 0.0f);
  EXPECT_EQ(stage.reductionMeter, 0.0f);
  EXPECT_EQ(stage.split.state1[0][1], 0.0);
  EXPECT_EQ(stage.threshold, -60.0f);
}

}  // namespace
