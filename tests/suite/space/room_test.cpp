// The room: decay times measured on impulse responses against the decay-gain formula, the seeded
// reflections, ducking, width, mix, and a size change gliding under the tail's level.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

#include "SpaceTesting.hpp"
#include "suite/space/Room.hpp"

namespace {

using namespace spacetest;
namespace ri = zd::suite::roomIdx;
constexpr double kFs = 48000.0;
constexpr std::size_t kFadeDone = 1536;  // past the 25 ms switch-on fade

zd::suite::ParamBlock room() {
  zd::suite::ParamBlock b = racktest::allOff();
  b[zd::suite::idx::roomOn] = 1.0f;
  b[ri::type] = 5.0f;
  b[ri::early] = 0.0f;
  b[ri::mix] = 100.0f;
  b[ri::lowCut] = 20.0f;
  b[ri::highCut] = 20000.0f;
  b[ri::duck] = 0.0f;
  return b;
}

// Runs the room over a stereo room input and a block (both of the same length) in 256-frame calls.
void runRoom(zd::suite::Room& r, Stereo& input, Stereo& block, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; at += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, to - at));
    const zd::AudioBlock in = racktest::blockAt(input.left, input.right, at);
    zd::AudioBlock out = racktest::blockAt(block.left, block.right, at);
    r.process(in, out, n);
  }
}

// The left output for a unit impulse at kFadeDone into a silent block, from the impulse on.
std::vector<float> impulseResponse(zd::suite::Room& r, double seconds) {
  const std::size_t n = kFadeDone + static_cast<std::size_t>(seconds * kFs);
  Stereo input(n), block(n);
  input.left[kFadeDone] = input.right[kFadeDone] = 1.0f;
  runRoom(r, input, block, 0, n);
  return std::vector<float>(block.left.begin() + kFadeDone, block.left.end());
}

// The decay time at frequency f that the per-line loop gains give: each pass of line j scales by
// gHigh + (gMid - gHigh) D(f) + (gLow - gMid) B(f), with D and B the damping and bass one-poles;
// the lines' decay rates in dB per sample are averaged (the mixing matrix is orthogonal).
double expectedT60(const zd::suite::Room& r, double decay, double damping, double dampHz, double bass, double f) {
  auto onePole = [&](double fc) {
    const double c = 1.0 - std::exp(-2.0 * M_PI * fc / kFs);
    return c / (1.0 - (1.0 - c) * std::polar(1.0, -2.0 * M_PI * f / kFs));
  };
  auto gain = [&](double length, double seconds) { return std::min(0.9995, std::pow(10.0, -3.0 * length / (kFs * seconds))); };
  double rate = 0.0;
  for (int j = 0; j < 8; ++j) {
    const double length = r.lineLength[j];
    const double mid = gain(length, decay), high = gain(length, decay * (1.0 - 0.9 * damping)),
                 low = gain(length, decay * bass);
    const std::complex<double> g = high + (mid - high) * onePole(dampHz) + (low - mid) * onePole(250.0);
    rate += 20.0 * std::log10(std::abs(g)) / length / 8.0;
  }
  return -60.0 / (rate * kFs);
}

TEST(Room, DecayTimeInEachOctaveBandFollowsTheDecaySettings) {
  const struct {
    float decay, damping, dampHz, bass;
    std::vector<double> bands;
  } cases[] = {
      {0.7f, 0.0f, 6000.0f, 1.0f, {500.0, 1000.0, 2000.0, 4000.0}},
      {2.0f, 0.0f, 6000.0f, 1.0f, {500.0, 1000.0, 2000.0, 4000.0}},
      {8.0f, 0.0f, 6000.0f, 1.0f, {500.0, 1000.0, 2000.0, 4000.0}},
      {2.0f, 1.0f, 1000.0f, 1.0f, {8000.0}},  // damping 100 %: a tenth above the damping frequency
      {1.0f, 0.0f, 6000.0f, 2.0f, {125.0}},   // bass decay 2: twice below 250 Hz
  };
  for (const auto& k : cases) {
    zd::suite::ParamBlock b = room();
    b[ri::decay] = k.decay;
    b[ri::damping] = k.damping * 100.0f;
    b[ri::dampFreq] = k.dampHz;
    b[ri::bass] = k.bass;
    zd::suite::Room r;
    r.prepare(kFs);
    r.setParameters(b, true);
    const std::vector<float> h = impulseResponse(r, 0.75 * k.decay * std::max(1.0f, k.bass) + 0.5);
    for (double centre : k.bands) {
      const double expected = expectedT60(r, k.decay, k.damping, k.dampHz, k.bass, centre);
      if (k.damping == 0.0f && k.bass == 1.0f) {
        EXPECT_NEAR(expected, k.decay, 1e-3 * k.decay);
      }
      const double measured = schroederT60(octaveBand(h, centre, kFs), kFs);
      EXPECT_NEAR(measured, expected, 0.15 * expected) << "decay " << k.decay << " band " << centre;
    }
  }
}

TEST(Room, TheSameTypeAndSizeGiveTheSameReflections) {
  zd::suite::ParamBlock b = room();
  b[ri::type] = 3.0f;
  b[ri::size] = 60.0f;
  zd::suite::Room direct, detour;
  direct.prepare(kFs);
  direct.setParameters(b, true);
  detour.prepare(kFs);
  zd::suite::ParamBlock other = b;
  other[ri::type] = 1.0f;
  other[ri::size] = 20.0f;
  detour.setParameters(other, true);
  EXPECT_NE(std::memcmp(direct.reflectionMs, detour.reflectionMs, sizeof direct.reflectionMs), 0);
  detour.setParameters(b, true);
  EXPECT_EQ(std::memcmp(direct.reflectionMs, detour.reflectionMs, sizeof direct.reflectionMs), 0);
  EXPECT_EQ(std::memcmp(direct.reflectionGainLeft, detour.reflectionGainLeft, sizeof direct.reflectionGainLeft), 0);
  EXPECT_EQ(std::memcmp(direct.reflectionGainRight, detour.reflectionGainRight, sizeof direct.reflectionGainRight), 0);
  // Live Room at size 60 %: 8..70 ms scaled by 1.16, rising, alternating in sign, √2 in power.
  double power = 0.0;
  for (int i = 0; i < 14; ++i) {
    EXPECT_GE(direct.reflectionMs[i], 8.0f * 1.16f);
    EXPECT_LE(direct.reflectionMs[i], 70.0f * 1.16f);
    if (i > 0) {
      EXPECT_GT(direct.reflectionMs[i], direct.reflectionMs[i - 1]);
    }
    const float sum = direct.reflectionGainLeft[i] + direct.reflectionGainRight[i];
    EXPECT_EQ(sum < 0.0f, i % 2 == 1) << i;
    power += direct.reflectionGainLeft[i] * direct.reflectionGainLeft[i] +
             direct.reflectionGainRight[i] * direct.reflectionGainRight[i];
  }
  EXPECT_NEAR(power, 2.0, 1e-5);
}

TEST(Room, DuckingFollowsTheBlocksLevel) {
  // The reverb added over a steady block, with and without 18 dB of ducking.
  const struct {
    float blockLevel;
    double expectedDb;
  } cases[] = {{0.1f, -18.0}, {0.02f, -18.0}, {0.001f, 0.0}};  // -20, -34 and -60 dBFS
  for (const auto& k : cases) {
    double rms[2] = {};
    for (int duck = 0; duck < 2; ++duck) {
      zd::suite::ParamBlock b = room();
      b[ri::duck] = duck == 0 ? 0.0f : 18.0f;
      zd::suite::Room r;
      r.prepare(kFs);
      r.setParameters(b, true);
      Stereo input(noise(48000, 41), noise(48000, 42));
      Stereo block(std::vector<float>(48000, k.blockLevel), std::vector<float>(48000, k.blockLevel));
      runRoom(r, input, block, 0, 48000);
      double sum = 0.0;
      for (std::size_t i = 24000; i < 48000; ++i) sum += (block.left[i] - k.blockLevel) * (block.left[i] - k.blockLevel);
      rms[duck] = std::sqrt(sum);
    }
    EXPECT_NEAR(20.0 * std::log10(rms[1] / rms[0]), k.expectedDb, 0.05) << k.blockLevel;
  }
}

TEST(Room, WidthZeroIsMonoAndMixZeroAddsNothing) {
  for (float width : {0.0f, 150.0f}) {
    for (float mix : {0.0f, 100.0f}) {
      zd::suite::ParamBlock b = room();
      b[ri::early] = 45.0f;
      b[ri::width] = width;
      b[ri::mix] = mix;
      zd::suite::Room r;
      r.prepare(kFs);
      r.setParameters(b, true);
      Stereo input(noise(24000, 43), noise(24000, 44));
      const std::vector<float> dry = noise(24000, 45);
      Stereo block(dry, dry);
      runRoom(r, input, block, 0, 24000);
      const bool mono = racktest::sameBits(block.left.data(), block.right.data(), 24000);
      if (mix == 0.0f) {
        EXPECT_TRUE(racktest::sameBits(block.left.data(), dry.data(), 24000)) << width;
        EXPECT_TRUE(mono);
      } else {
        EXPECT_EQ(mono, width == 0.0f) << width;
      }
    }
  }
}

TEST(Room, SizeChangeWhileTheTailRingsGlidesUnderTheTailsLevel) {
  // A burst, then a silent room input: the tail goes on; halfway through it the size changes.
  zd::suite::ParamBlock b = room();
  b[ri::decay] = 2.0f;
  b[ri::early] = 45.0f;
  zd::suite::Room r;
  r.prepare(kFs);
  r.setParameters(b, true);
  const std::size_t n = 48000;
  Stereo input(n), block(n);
  const std::vector<float> burst = noise(4800, 46, 0.5f);
  std::copy(burst.begin(), burst.end(), input.left.begin() + kFadeDone);
  std::copy(burst.begin(), burst.end(), input.right.begin() + kFadeDone);
  const std::size_t change = 24064;
  runRoom(r, input, block, 0, change);
  b[ri::size] = 90.0f;
  r.setParameters(b, true);
  runRoom(r, input, block, change, n);
  auto peakAndStep = [&](std::size_t from, std::size_t to) {
    float peak = 0.0f, step = 0.0f;
    for (std::size_t i = from; i < to; ++i) {
      peak = std::max(peak, std::fabs(block.left[i]));
      step = std::max(step, std::fabs(block.left[i] - block.left[i - 1]));
    }
    return std::make_pair(peak, step);
  };
  const auto before = peakAndStep(change - 4800, change);
  const auto after = peakAndStep(change, change + 4800);
  EXPECT_GT(before.first, 1e-3f) << "the tail is there with a silent input";
  EXPECT_LE(after.first, before.first);
  EXPECT_LE(after.second, before.second);
  EXPECT_NE(r.lineLength[7], r.lineLengthTarget[7]) << "still gliding 100 ms on";
}

}  // namespace
