#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "dsp/filters/BesselI0.hpp"
#include "dsp/filters/Halfband.hpp"
#include "dsp/dynamics/Saturator.hpp"
#include "dsp/dynamics/SaturatorCurves.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<float> sine(double freq, double amplitude, double fs, std::size_t n, double phase = 0.0) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * freq * i / fs + phase));
  return x;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(to - from));
}

// Runs a stereo saturator over two copies of x in blocks of uneven length.
std::vector<float> run(zd::Saturator& s, std::vector<float> x) {
  std::vector<float> r = x;
  std::size_t at = 0;
  const std::size_t pieces[] = {1, 31, 64, 100, 512, 7};
  for (int k = 0; at < x.size(); ++k) {
    const std::size_t n = std::min(pieces[k % 6], x.size() - at);
    float* block[2] = {x.data() + at, r.data() + at};
    s.process(block, static_cast<std::int64_t>(n));
    at += n;
  }
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], r[i]) << "channels differ at " << i;
  return x;
}

TEST(SaturatorParts, BesselI0AgainstTheLibrary) {
  for (double x : {0.0, 0.5, 1.0, 7.0, 8.0, 12.0}) {
    EXPECT_NEAR(zd::besselI0(x), std::cyl_bessel_i(0.0, x), 1e-13 * std::cyl_bessel_i(0.0, x)) << x;
  }
}

// 2x up then 2x down gives the input back 31 samples later, across the pass
// band (unit sines up to 18 kHz at 48 kHz).
TEST(SaturatorParts, UpDownCascadeIsADelay) {
  for (double f : {50.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0}) {
    zd::Upsampler2x up;
    zd::Downsampler2x down;
    const auto x = sine(f, 1.0, 48000.0, 4000);
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      float a, b;
      up.process(x[i], a, b);
      const float y = down.process(a, b);
      if (i >= 200) worst = std::fmax(worst, std::fabs(y - x[i - 31]));
    }
    EXPECT_LE(worst, 2e-4) << f << " Hz";
  }
}

// Loud noise, full scale and past it, so that every tap of the filters matters.
std::vector<float> loudNoise(std::size_t n, std::uint32_t seed) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = 1.2f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

// The dot products of a block, four outputs a vector, are each output's own dot product to the
// last bit of the double: the filters' float outputs rarely show a change in how the sum is
// grouped, so it is held here before the rounding to float.
template <int N>
void expectDotsAsOne(const double* reversed) {
  const auto x = loudNoise(N + 40, 3);
  const std::vector<double> window(x.begin(), x.end());
  for (int count = 1; count <= 13; ++count) {
    std::vector<double> dots(static_cast<std::size_t>(count));
    zd::halfbandDots<N>(reversed, window.data(), count, dots.data());
    for (int k = 0; k < count; ++k)
      ASSERT_EQ(dots[static_cast<std::size_t>(k)], zd::halfbandDot<N>(reversed, x.data() + k + N - 1))
          << N << " taps, output " << k << " of " << count;
  }
}

TEST(SaturatorParts, BlockDotProductsAreEachOutputsOwn) {
  const zd::HalfbandTables& t = zd::halfbandTables();
  expectDotsAsOne<32>(t.reversed63);
  expectDotsAsOne<12>(t.reversedUp25);
  expectDotsAsOne<8>(t.reversedDown17);
}

// The block forms of the 2x stages give the bits of their per-sample calls, whatever the
// block's length (under, at and over a group of four outputs and the 256-sample history).
TEST(SaturatorParts, BlockFormsGiveThePerSampleBits) {
  const auto x = loudNoise(6000, 5);
  zd::Upsampler2x upOne, upBlock;
  zd::Downsampler2x downOne, downBlock;
  std::vector<float> up(2 * x.size()), upRef(2 * x.size()), down(x.size()), downRef(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    upOne.process(x[i], upRef[2 * i], upRef[2 * i + 1]);
    downRef[i] = downOne.process(x[i], x[(i * 7) % x.size()]);
  }
  std::vector<float> pairs(2 * x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    pairs[2 * i] = x[i];
    pairs[2 * i + 1] = x[(i * 7) % x.size()];
  }
  const int lengths[] = {1, 3, 4, 5, 31, 256, 300, 7, 600};
  std::size_t at = 0;
  for (int k = 0; at < x.size(); ++k) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(lengths[k % 9]), x.size() - at));
    upBlock.process(x.data() + at, up.data() + 2 * at, n);
    downBlock.process(pairs.data() + 2 * at, down.data() + at, n);
    at += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(std::memcmp(up.data(), upRef.data(), up.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(down.data(), downRef.data(), down.size() * sizeof(float)), 0);
}

// Its two halves, stretch by stretch, give the bits of process: the mix and air gliding, the
// dry delay and the filters' states carried across uneven stretches.
TEST(Saturator, TheTwoHalvesGiveTheBitsOfProcess) {
  for (int type : {0, 2}) {
    zd::Saturator whole, halves;
    for (zd::Saturator* s : {&whole, &halves}) {
      s->prepare(1, 48000.0);
      s->type = type;
      s->configure(3.0f);
      s->mixTarget = 1.0f;  // gliding up from 0
      s->airTarget = 0.5f;
    }
    const auto x = loudNoise(20000, 9);
    std::vector<float> a = x, b = x;
    std::vector<float> shaped(8 * 1000);
    const std::size_t lengths[] = {1, 33, 256, 1000, 5, 64};
    std::size_t at = 0;
    for (int k = 0; at < x.size(); ++k) {
      const std::size_t n = std::min(lengths[k % 6], x.size() - at);
      if (at > 10000) whole.mixTarget = halves.mixTarget = 0.2f;  // and down again
      float* block[1] = {a.data() + at};
      whole.process(block, static_cast<std::int64_t>(n));
      halves.shapeOversampled(b.data() + at, static_cast<std::int64_t>(n), shaped.data());
      halves.decimateShaped(b.data() + at, static_cast<std::int64_t>(n), shaped.data());
      at += n;
    }
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "type " << type;
    EXPECT_EQ(whole.mix, halves.mix);
    EXPECT_GT(rms(a, 0, a.size()), 0.0);
  }
}

// With mix and air at 0 nothing but the delayed dry signal comes out.
TEST(Saturator, DryPathIsAnExactDelay) {
  for (int type : {0, 1, 2}) {
    zd::Saturator s;
    s.prepare(2, 48000.0);
    s.type = type;
    s.configure(3.0f);
    const auto x = sine(1234.5, 0.9, 48000.0, 3000);
    const auto y = run(s, x);
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(y[i], i < 39 ? 0.0f : x[i - 39]) << "type " << type << " sample " << i;
    }
  }
}

// Small signals pass the shaped path at unity gain: a -40 dBFS 1 kHz sine at
// full mix keeps its level within 0.1 dB.
TEST(Saturator, SmallSignalsKeepTheirLevel) {
  for (int type : {0, 1, 2, 5}) {
    for (float drive : {0.5f, 1.0f, 4.0f}) {
      zd::Saturator s;
      s.prepare(2, 48000.0);
      s.type = type;
      s.configure(drive);
      s.mix = s.mixTarget = 1.0f;
      const auto x = sine(1000.0, 0.01, 48000.0, 48000);
      const auto y = run(s, x);
      const double db = 20.0 * std::log10(rms(y, 24000, 48000) / rms(x, 24000, 48000));
      EXPECT_NEAR(db, 0.0, 0.1) << "type " << type << " drive " << drive;
    }
  }
}

// A loud low sine at full mix comes out as the curve applied sample by sample
// at the base rate (the harmonics lie well inside the pass band), aligned with
// the dry signal 39 samples back; the difference goes through the 8 Hz DC
// blocker. The reference is computed here in double from the curve alone.
TEST(Saturator, LoudSineFollowsTheCurve) {
  const double fs = 48000.0;
  for (int type : {0, 1, 2}) {
    zd::Saturator s;
    s.prepare(2, fs);
    s.type = type;
    s.configure(1.5f);
    s.mix = s.mixTarget = 1.0f;
    const auto x = sine(150.0, 0.5, fs, 48000);
    const auto y = run(s, x);

    const double R = std::exp(-2.0 * kPi * 8.0 / fs);
    double prevOut = 0.0, prevIn = 0.0, worst = 0.0, harmonicEnergy = 0.0;
    for (std::size_t i = 39; i < x.size(); ++i) {
      const float xd = x[i - 39];
      const float h = (2.5f * xd + s.bias) * s.effectiveDrive;
      const float shaped = type == 2 ? zd::saturateGrit(h) : zd::saturateTube(h);
      const double e = 0.4 * s.normaliser * (shaped - s.curveOffset) - xd;
      const double out = R * prevOut + (e - prevIn);
      prevOut = out;
      prevIn = e;
      if (i > 24000) {
        worst = std::fmax(worst, std::fabs(y[i] - (out + xd)));
        harmonicEnergy += (y[i] - xd) * (y[i] - xd);
      }
    }
    std::printf("type %d: worst deviation from the curve %.2e\n", type, worst);
    EXPECT_LE(worst, 2e-4) << "type " << type;  // half-band ripple and aliasing of the harmonics
    EXPECT_GT(harmonicEnergy / 24000.0, 1e-4) << "type " << type;  // it does distort
  }
}

// The air path carries only the curvature of the shaped high band: a small
// high sine adds a difference that grows with the square of its amplitude,
// and a low sine (below the air high-passes) adds next to nothing.
TEST(Saturator, AirIsSecondOrder) {
  auto airDifference = [](double freq, double amplitude) {
    zd::Saturator s;
    s.prepare(2, 48000.0);
    s.air = s.airTarget = 1.0f;
    const auto x = sine(freq, amplitude, 48000.0, 24000);
    const auto y = run(s, x);
    std::vector<float> d(x.size());
    for (std::size_t i = 39; i < x.size(); ++i) d[i] = y[i] - x[i - 39];
    return rms(d, 12000, 24000);
  };
  const double big = airDifference(9000.0, 0.04);
  const double small = airDifference(9000.0, 0.02);
  EXPECT_GT(big, 1e-6);
  EXPECT_NEAR(big / small, 4.0, 0.4);
  EXPECT_LT(airDifference(100.0, 0.5), 0.01 * 0.5);
}

TEST(Saturator, Configure) {
  struct Row {
    int type;
    float drive;
    float effective;
    float bias;
  };
  const Row rows[] = {{0, 0.1f, 0.2f, 0.12f}, {1, 10.0f, 6.0f, 0.0f}, {2, 1.0f, 1.7f, 0.05f}, {9, 2.0f, 2.0f, 0.0f}};
  for (const Row& r : rows) {
    zd::Saturator s;
    s.prepare(1, 48000.0);
    s.type = r.type;
    s.configure(r.drive);
    EXPECT_FLOAT_EQ(s.effectiveDrive, r.effective) << r.type;
    EXPECT_EQ(s.bias, r.bias) << r.type;
    EXPECT_EQ(s.drive, r.drive) << r.type;
    // The normaliser is the inverse slope of the curve at the bias point,
    // taken with respect to the input before the drive.
    const double c = r.effective, b = r.bias;
    const double slope = r.type == 2 ? c * (1.0 / std::pow(1.0 + std::pow(c * b, 4.0), 1.25))
                                     : c * (1.0 - std::pow(std::tanh(c * b), 2.0));
    EXPECT_NEAR(s.normaliser, 1.0 / slope, 2e-3 / slope) << r.type;
  }
  // Switching the type alone keeps the old curve constants.
  zd::Saturator s;
  s.prepare(1, 48000.0);
  s.configure(2.0f);
  const float offset = s.curveOffset, norm = s.normaliser;
  s.type = 2;
  EXPECT_EQ(s.curveOffset, offset);
  EXPECT_EQ(s.normaliser, norm);
  s.configure(2.0f);
  EXPECT_NE(s.curveOffset, offset);
  // prepare's own state.
  zd::Saturator p;
  p.prepare(2, 48000.0);
  EXPECT_EQ(p.type, 0);
  EXPECT_EQ(p.drive, 1.0f);
  EXPECT_FLOAT_EQ(p.dcCoef, static_cast<float>(std::exp(-2.0 * kPi * 8.0 / 48000.0)));
  EXPECT_FLOAT_EQ(p.glideCoef, static_cast<float>(1.0 - std::exp(-640.0 / 48000.0)));
}

// configure leaves the running state alone, and the targets glide per 32
// frames until they snap.
TEST(Saturator, ConfigureMidStreamAndGlide) {
  zd::Saturator s;
  s.prepare(2, 48000.0);
  const auto x = sine(440.0, 0.7, 48000.0, 2000);
  std::vector<float> a(x.begin(), x.begin() + 1000), b(x.begin() + 1000, x.end());
  a = run(s, a);
  s.configure(5.0f);
  b = run(s, b);
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(b[i], x[1000 + i - 39]) << i;

  s.mixTarget = 1.0f;
  std::vector<float> block(32 * 2000, 0.0f);
  float* ptrs[2] = {block.data(), block.data()};
  s.process(ptrs, 32);
  EXPECT_FLOAT_EQ(s.mix, s.glideCoef);
  s.process(ptrs, static_cast<std::int64_t>(block.size()));
  EXPECT_EQ(s.mix, 1.0f);
}

TEST(SaturatorParts, Curves) {
  for (float x : {0.0f, 0.1f, 0.5f, 1.0f, 2.0f, 3.0f, -1.5f}) {
    EXPECT_NEAR(zd::saturateTube(x), std::tanh(x), 3e-5 + 1e-6) << x;
    EXPECT_NEAR(zd::saturateGrit(x), x / std::pow(1.0 + std::pow(x, 4.0), 0.25), 2e-7) << x;
  }
  EXPECT_EQ(zd::saturateTube(4.98f), 1.0f);
  EXPECT_EQ(zd::saturateTube(-40.0f), -1.0f);
}

// clearState empties the history and keeps the settings: after any signal, a cleared
// saturator renders a sound exactly as a fresh one configured the same way.
TEST(Saturator, ClearStateKeepsTheSettings) {
  auto configured = [](zd::Saturator& s) {
    s.prepare(2, 48000.0);
    s.type = 1;
    s.configure(3.0f);
    s.mix = s.mixTarget = 0.8f;
    s.air = s.airTarget = 0.6f;
  };
  zd::Saturator used;
  configured(used);
  (void)run(used, sine(3000.0, 0.9, 48000.0, 3000));
  used.clearState();
  EXPECT_EQ(used.type, 1);
  EXPECT_EQ(used.drive, 3.0f);
  EXPECT_EQ(used.mix, 0.8f);
  EXPECT_EQ(used.air, 0.6f);
  zd::Saturator fresh;
  configured(fresh);
  const auto x = sine(5000.0, 0.7, 48000.0, 2000);
  const auto a = run(used, x);
  const auto b = run(fresh, x);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;
}

}  // namespace
