// The doubler: per-voice pitch, pans and gains, the capped base delay, and the control grid kept
// across calls of any length.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "SpaceTesting.hpp"
#include "suite/space/Doubler.hpp"

namespace {

using namespace spacetest;
namespace di = zd::suite::dblIdx;
constexpr double kFs = 48000.0;

zd::suite::ParamBlock doubler(float voices, float detune, float delay, float variation) {
  zd::suite::ParamBlock b = racktest::allOff();
  b[zd::suite::idx::dblOn] = 1.0f;
  b[di::voices] = voices;
  b[di::detune] = detune;
  b[di::delay] = delay;
  b[di::variation] = variation;
  b[di::width] = 100.0f;
  b[di::lowCut] = 20.0f;
  b[di::highCut] = 20000.0f;
  b[di::mix] = 100.0f;
  return b;
}

TEST(Doubler, WithoutVariationVoiceZeroIsLowerAndVoiceOneHigherByTheDetune) {
  // Two voices at full width: voice 0 alone on the left, voice 1 alone on the right.
  const double cent = std::pow(2.0, 1.0 / 1200.0) - 1.0;
  for (float detune : {9.0f, 30.0f}) {
    zd::suite::Doubler d;
    d.prepare(kFs);
    d.setParameters(doubler(2.0f, detune, 22.0f, 0.0f), true);
    const std::vector<float> tone = racktest::sine(1000.0, 0.3, 96000);
    Stereo s(tone, tone);
    run(d, s, 0, s.size());
    std::vector<float> wetL(s.size()), wetR(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      wetL[i] = s.left[i] - tone[i];
      wetR[i] = s.right[i] - tone[i];
    }
    const std::size_t from = 9600;  // past the first delay
    EXPECT_NEAR(zeroCrossingHz(wetL.data() + from, s.size() - from, kFs), 1000.0 * (1.0 - detune * cent), 0.05) << detune;
    EXPECT_NEAR(zeroCrossingHz(wetR.data() + from, s.size() - from, kFs), 1000.0 * (1.0 + detune * cent), 0.05) << detune;
  }
}

// The input through the doubler's band (20 Hz .. 20 kHz, second-order Butterworth each).
std::vector<double> banded(const std::vector<float>& x) {
  const zd::BiquadCoeffs sections[2] = {butterworth(true, 20.0, kFs), butterworth(false, 20000.0, kFs)};
  std::vector<double> y(x.begin(), x.end());
  for (const zd::BiquadCoeffs& q : sections) {
    double s1 = 0.0, s2 = 0.0;
    for (double& v : y) {
      const double out = q.b0 * v + s1;
      s1 = q.b1 * v - q.a1 * out + s2;
      s2 = q.b2 * v - q.a2 * out;
      v = out;
    }
  }
  return y;
}

// Cross-correlation of what the doubler adds with the band-limited input at a lag, over that
// input's energy: the gain of whatever voices sit at that lag (white noise, ratio 1).
double gainAtLag(const std::vector<float>& wet, const std::vector<float>& x, std::size_t lag) {
  const std::vector<double> xb = banded(x);
  double cross = 0.0, energy = 0.0;
  for (std::size_t i = lag; i < x.size(); ++i) {
    cross += wet[i] * xb[i - lag];
    energy += xb[i - lag] * xb[i - lag];
  }
  return cross / energy;
}

TEST(Doubler, FourVoicesSitAtTheirPansGainsAndCappedDelays) {
  // Detune 0 keeps each line's window phase at 0.5: a voice is its input delayed by its base
  // delay plus half the 20 ms window. Base: max(0, min(125, (1 + 0.31 i) × delay) - 10) ms;
  // both delays put every voice on a whole sample, and at 87.5 ms voices 2 and 3 are capped.
  const double pans[4] = {-1.0, 1.0, -0.45, 0.45};
  for (float delay : {12.5f, 87.5f}) {
    zd::suite::Doubler d;
    d.prepare(kFs);
    d.setParameters(doubler(4.0f, 0.0f, delay, 0.0f), true);
    const std::vector<float> x = noise(96000, 7);
    Stereo s(x, x);
    run(d, s, 0, s.size());
    std::vector<float> wetL(x.size()), wetR(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      wetL[i] = s.left[i] - x[i];
      wetR[i] = s.right[i] - x[i];
    }
    std::map<long, std::pair<double, double>> expected;  // lag: left and right gain
    for (int i = 0; i < 4; ++i) {
      const double baseMs = std::max(0.0, std::min(125.0, (1.0 + 0.31 * i) * delay) - 10.0);
      const long lag = std::lround(baseMs * 48.0) + 480;
      const double theta = (pans[i] + 1.0) * M_PI / 4.0;
      expected[lag].first += 0.575 * std::cos(theta);
      expected[lag].second += 0.575 * std::sin(theta);
    }
    if (delay == 87.5f) {
      EXPECT_EQ(expected.count(115 * 48 + 480), 1u) << "voices 2 and 3 at the 115 ms base";
    }
    for (const auto& [lag, gains] : expected) {
      EXPECT_NEAR(gainAtLag(wetL, x, static_cast<std::size_t>(lag)), gains.first, 0.02) << delay << " lag " << lag;
      EXPECT_NEAR(gainAtLag(wetR, x, static_cast<std::size_t>(lag)), gains.second, 0.02) << delay << " lag " << lag;
    }
    EXPECT_NEAR(gainAtLag(wetL, x, 300), 0.0, 0.02) << "nothing between the voices";
  }
}

TEST(Doubler, OneVoiceIsCentredWhateverTheWidth) {
  zd::suite::Doubler d;
  d.prepare(kFs);
  d.setParameters(doubler(1.0f, 0.0f, 22.0f, 0.0f), true);
  const std::vector<float> x = noise(48000, 9);
  Stereo s(x, x);
  run(d, s, 0, s.size());
  std::vector<float> wetL(x.size()), wetR(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    wetL[i] = s.left[i] - x[i];
    wetR[i] = s.right[i] - x[i];
  }
  const std::size_t lag = 12 * 48 + 480;
  EXPECT_NEAR(gainAtLag(wetL, x, lag), 1.15 * M_SQRT1_2, 0.02);
  EXPECT_NEAR(gainAtLag(wetR, x, lag), 1.15 * M_SQRT1_2, 0.02);
}

TEST(Doubler, AVoiceAddedWhileRunningStartsFromAClearedLine) {
  // Voices 2 and 3 fade out and stop reading, their lines still holding noise; after the input
  // has been silent longer than the lines, adding them back must bring nothing of it.
  zd::suite::Doubler d;
  d.prepare(kFs);
  zd::suite::ParamBlock b = doubler(4.0f, 9.0f, 60.0f, 35.0f);
  d.setParameters(b, true);
  Stereo s(96000);
  const std::vector<float> x = noise(24000, 13);
  std::copy(x.begin(), x.end(), s.left.begin());
  std::copy(x.begin(), x.end(), s.right.begin());
  run(d, s, 0, 12032);
  b[di::voices] = 2.0f;
  d.setParameters(b, true);
  run(d, s, 12032, 48128);  // the noise stops at 24000
  ASSERT_FALSE(d.voiceActive[2]);
  b[di::voices] = 4.0f;
  d.setParameters(b, true);
  run(d, s, 48128, s.size());
  float worst = 0.0f;
  for (std::size_t i = 48128; i < s.size(); ++i) worst = std::max({worst, std::fabs(s.left[i]), std::fabs(s.right[i])});
  EXPECT_LE(worst, 1e-6f);
}

TEST(Doubler, CallsOfAnyLengthKeepTheControlGrid) {
  // Drifts, four voices and a parameter change halfway: 256-frame calls and a seeded random
  // split into calls of 1..256 frames give the same bits. Both take the switch-on fade in the
  // same calls (its ramp is per call), then split differently.
  const zd::suite::ParamBlock first = doubler(4.0f, 12.0f, 30.0f, 80.0f);
  zd::suite::ParamBlock second = first;
  second[di::voices] = 2.0f;
  second[di::lowCut] = 400.0f;
  zd::suite::Doubler whole, split;
  Stereo a(noise(48000, 11), noise(48000, 12));
  Stereo b = a;
  for (zd::suite::Doubler* d : {&whole, &split}) {
    d->prepare(kFs);
    d->setParameters(first, true);
  }
  run(whole, a, 0, 24064);
  whole.setParameters(second, true);
  run(whole, a, 24064, a.size());
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> length(1, 256);
  run(split, b, 0, 4864);
  std::size_t at = 4864;
  bool changed = false;
  while (at < b.size()) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length(gen)), b.size() - at);
    const std::size_t end = !changed && at < 24064 ? std::min<std::size_t>(at + n, 24064) : at + n;
    zd::AudioBlock block = racktest::blockAt(b.left, b.right, at);
    split.process(block, static_cast<int>(end - at));
    at = end;
    if (at == 24064 && !changed) {
      split.setParameters(second, true);
      changed = true;
    }
  }
  EXPECT_TRUE(racktest::sameBits(a.left.data(), b.left.data(), a.size()));
  EXPECT_TRUE(racktest::sameBits(a.right.data(), b.right.data(), a.size()));
}

}  // namespace
