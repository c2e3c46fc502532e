// The resonance smoother: band layout per rate, the cut of a resonance against the closed-form
// band levels of bell-boosted noise, the knee, the level gate, depth 0 and the Delta output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "suite/RackTesting.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/Xorshift.hpp"
#include "suite/tone/Smoother.hpp"

namespace {

using namespace racktest;
using zd::suite::ParamBlock;
using zd::suite::Smoother;

constexpr double kFs = 48000.0;
constexpr int kResonantBand = 13;  // 200 × 2^(13/4) = 1902.7 Hz

ParamBlock smoothRows(float depth = 40.0f) {
  ParamBlock b = allOff();
  b[idx::smoothOn] = 1.0f;
  b[idx::smoothDepth] = depth;
  return b;
}

std::unique_ptr<Smoother> enabled(const ParamBlock& rows, double fs = kFs) {
  auto s = std::make_unique<Smoother>();
  s->prepare(fs);
  s->setParameters(rows, true);
  return s;
}

// Uniform white noise of the given amplitude.
std::vector<float> noise(std::size_t n, float amplitude, uint32_t seed = 7) {
  std::vector<float> x(n);
  for (float& v : x) {
    zd::xorshift32(seed);
    v = amplitude * (static_cast<float>(seed) / 4294967296.0f * 2.0f - 1.0f);
  }
  return x;
}

// White noise through a +15 dB bell at the resonant band's centre.
zd::BiquadCoeffs resonance() { return zd::designBiquad(zd::BiquadType::bell, kFs, Smoother::centre(kResonantBand), 5.0, 15.0); }

std::vector<float> bellNoise(std::size_t n, float amplitude) {
  std::vector<float> x = noise(n, amplitude);
  zd::BiquadSection bell{resonance()};
  for (float& v : x) v = static_cast<float>(bell.process(v));
  return x;
}

// Runs left and right through process in 256-frame blocks (the same signal unless given two).
void run(Smoother& s, std::vector<float>& left, std::vector<float>& right) {
  for (std::size_t at = 0; at < left.size(); at += 256) {
    zd::AudioBlock block = blockAt(left, right, at);
    s.process(block, static_cast<int>(std::min<std::size_t>(256, left.size() - at)));
  }
}

std::complex<double> biquadAt(const zd::BiquadCoeffs& c, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w);
  return (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
}

// The unity-peak state-variable band-pass is the bilinear image of k s / (s² + k s + 1)
// prewarped to its centre.
std::complex<double> bandAt(double centreHz, double w) {
  const double g = std::tan(M_PI * centreHz / kFs);
  const double k = 0.21739131;
  const std::complex<double> z1 = std::polar(1.0, -w);
  return k * g * (1.0 - z1 * z1) / ((1.0 + g * k + g * g) + 2.0 * (g * g - 1.0) * z1 + (1.0 - g * k + g * g) * z1 * z1);
}

TEST(Smoother, BandsPerRate) {
  const struct {
    double fs;
    int bands;
  } cases[] = {{48000.0, 26}, {44100.0, 26}, {22050.0, 23}, {8000.0, 17}};
  for (const auto& c : cases) {
    const auto s = enabled(smoothRows(), c.fs);
    EXPECT_EQ(s->bandCount, c.bands) << c.fs;
    for (int j = 0; j < Smoother::kBands; ++j) {
      if (j >= c.bands) {
        EXPECT_EQ(s->bandWeight[j], 0.0f) << c.fs << " band " << j;
      }
    }
  }
  EXPECT_NEAR(Smoother::centre(25), 15221.85f, 0.01f);
}

TEST(Smoother, CutOfAnExcessBeforeGateAndWeight) {
  const struct {
    float depth, excess, cut;
  } cases[] = {
      {40.0f, 1.0f, 0.0f},   // threshold 2.6 dB: under the knee
      {100.0f, 1.0f, 2.0f},  // threshold -1 dB, slope 1: 2 dB over, past the knee
      {100.0f, -1.0f, 0.375f},  // at the threshold: the knee's 1.5² / 6 × slope 1
      {100.0f, 40.0f, 16.0f},  // the cut is capped at 3 + 0.13 × depth
      {0.0f, 40.0f, 0.0f},     // depth 0 cuts nothing
  };
  for (const auto& c : cases) {
    const auto s = enabled(smoothRows(c.depth));
    EXPECT_NEAR(s->cutForExcess(c.excess), c.cut, 1e-5f) << c.depth << " % at " << c.excess << " dB";
  }
}

// Bell-boosted noise: the resonant band's cut is what the rules give for the band levels of
// the closed-form responses, and the band really is that much lower at its centre.
TEST(Smoother, CutsAResonanceByItsExcess) {
  const ParamBlock rows = smoothRows(40.0f);
  const auto s = enabled(rows);
  // Band powers of the bell over white noise: the mean of |bell × band|² across the spectrum.
  const zd::BiquadCoeffs bell = resonance();
  double levelDb[Smoother::kBands];
  for (int j = 0; j < Smoother::kBands; ++j) {
    double sum = 0.0;
    const int points = 20000;
    for (int k = 0; k < points; ++k) {
      const double w = M_PI * (k + 0.5) / points;
      sum += std::norm(biquadAt(bell, w) * bandAt(Smoother::centre(j), w));
    }
    levelDb[j] = 10.0 * std::log10(sum / points);
  }
  // The neighbour mean over 5 pairs (sharpness 50 %), the first pair at half weight.
  const int j = kResonantBand;
  const double width = 5.0;
  double mean = 0.0, weights = 0.0;
  for (int d = 1; d <= 5; ++d) {
    const double w = (d == 1 ? 0.5 : 1.0) * (1.0 - d / (width + 1.0));
    mean += w * (levelDb[j - d] + levelDb[j + d]);
    weights += 2.0 * w;
  }
  const double excess = levelDb[j] - mean / weights;
  const double expectedCut = s->cutForExcess(static_cast<float>(excess)) * s->bandWeight[j];
  ASSERT_GT(expectedCut, 2.0);

  const std::size_t n = 48000 * 4;
  std::vector<float> in = bellNoise(n, 0.3f);
  std::vector<float> l = in, r = in;
  run(*s, l, r);
  // Measure at the centre through a narrow band-pass of both signals over the last 2 s.
  auto centreDb = [](const std::vector<float>& x) {
    zd::BiquadSection narrow;
    zd::designCookbookBiquad(narrow.coeffs, zd::BiquadType::bandPass, kFs, Smoother::centre(kResonantBand), 20.0, 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double y = narrow.process(x[i]);
      if (i >= x.size() / 2) sum += y * y;
    }
    return 10.0 * std::log10(sum);
  };
  EXPECT_NEAR(centreDb(in) - centreDb(l), expectedCut, 1.0) << "excess " << excess;
}

// Depth 0 while running: every subtraction factor is back at 0 within 32 samples.
TEST(Smoother, DepthZeroGivesTheInputBack) {
  const auto s = enabled(smoothRows(100.0f));
  std::vector<float> warm = bellNoise(48000, 0.3f), warmR = warm;
  run(*s, warm, warmR);
  ASSERT_GT(*std::max_element(std::begin(s->bandGain), std::end(s->bandGain)), 0.1f);
  s->setParameters(smoothRows(0.0f), true);
  std::vector<float> in = bellNoise(4800, 0.3f), l = in, r = in;
  run(*s, l, r);
  EXPECT_TRUE(sameBits(l.data() + 32, in.data() + 32, in.size() - 32));
}

// Delta: with the fade and the mix at 1 the normal and the Delta outputs add up to the input;
// with the mix at 0 the normal output is the input and the Delta output is still the removed
// part. Switched on with Delta already on, the Delta output starts at once.
TEST(Smoother, DeltaIsTheRemovedPart) {
  auto render = [](float mix, float delta) {
    ParamBlock rows = smoothRows(100.0f);
    rows[idx::smoothMix] = mix;
    rows[idx::smoothDelta] = delta;
    const auto s = enabled(rows);
    EXPECT_EQ(s->deltaCurrent, delta);
    std::vector<float> l = bellNoise(48000, 0.3f), r = l;
    run(*s, l, r);
    return l;
  };
  const std::vector<float> in = bellNoise(48000, 0.3f);
  const std::vector<float> normal = render(100.0f, 0.0f), delta = render(100.0f, 1.0f);
  const std::vector<float> dry = render(0.0f, 0.0f), dryDelta = render(0.0f, 1.0f);
  const std::size_t faded = 1024;  // the 15 ms fade's last block is over
  double worst = 0.0;
  for (std::size_t i = faded; i < in.size(); ++i) {
    worst = std::max(worst, std::fabs(static_cast<double>(normal[i]) + delta[i] - in[i]));
  }
  EXPECT_LT(worst, 1e-6);
  EXPECT_TRUE(sameBits(dry.data(), in.data(), in.size()));
  EXPECT_TRUE(sameBits(dryDelta.data() + faded, delta.data() + faded, in.size() - faded));
  EXPECT_GT(rmsDb(delta.data() + faded, in.size() - faded), -40.0);
}

// A band under -78 dB is never cut, however far it stands out.
TEST(Smoother, QuietBandsAreNotCut) {
  const auto s = enabled(smoothRows(100.0f));
  std::vector<float> in = sine(Smoother::centre(kResonantBand), std::pow(10.0, -82.0 / 20.0), 48000);
  std::vector<float> l = in, r = in;
  run(*s, l, r);
  ASSERT_GT(s->bandLevel[kResonantBand], 0.0f);
  EXPECT_EQ(*std::max_element(std::begin(s->bandGain), std::end(s->bandGain)), 0.0f);
  EXPECT_TRUE(sameBits(l.data(), in.data(), in.size()));
}

}  // namespace
