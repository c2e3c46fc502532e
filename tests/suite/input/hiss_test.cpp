// Hiss reduction: the bands sum to the input, the white-noise share of each band, the noise
// passages lowered under bursts through the driver while a tone passes, hiss_from, and floors
// learnt while the module is off.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "GateHissTesting.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "suite/input/Hiss.hpp"

namespace {

using namespace racktest;
using zd::suite::Hiss;
using zd::suite::ParamBlock;
constexpr double kFs = 48000.0;

ParamBlock hissOn() {
  ParamBlock b = allOff();
  b[idx::hissOn] = 1.0f;
  return b;
}

TEST(Hiss, WithEveryGainAtOneTheOutputIsTheInput) {
  Hiss hiss;
  hiss.prepare(kFs, 0);
  hiss.applySettings(hissOn(), true);
  hiss.fade.current = 1.0f;
  std::mt19937 gen(3);
  std::normal_distribution<float> dist(0.0f, 0.3f);
  std::vector<float> in(48000);
  for (float& v : in) v = dist(gen);
  std::vector<float> l = in, r = in;
  for (std::size_t at = 0; at < l.size(); at += 256) {
    zd::AudioBlock blk = blockAt(l, r, at);
    hiss.process(blk, static_cast<int>(std::min<std::size_t>(256, l.size() - at)));
  }
  for (std::size_t n = 0; n < in.size(); ++n) ASSERT_NEAR(l[n], in[n], 1e-6f) << n;
}

TEST(Hiss, BandNoiseSharesAt48kHz) {
  const double expected[8] = {-21.6, -20.4, -17.0, -15.0, -12.8, -10.4, -9.4, 0.05};
  Hiss hiss;
  hiss.prepare(kFs, 0);
  for (int b = 0; b < 8; ++b) EXPECT_NEAR(hiss.bandNoiseShare[b], expected[b], 0.1) << b;
}

// The tone's level (dB) at 1 kHz over [at, at + n), by a Goertzel sum.
double toneDb(const float* x, std::size_t n) {
  const double w = 2.0 * M_PI * 1000.0 / kFs;
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * std::polar(1.0, -w * static_cast<double>(i));
  return 20.0 * std::log10(std::abs(sum) / static_cast<double>(n));
}

TEST(HissDriven, LowersNoisePassagesUnderBurstsAndLetsAToneThrough) {
  zd::DenormalGuard guard;
  LookaheadRack d(hissOn(), 1349);
  const std::size_t delay = static_cast<std::size_t>(d.driver.totalDelay());
  // -60 dBFS white noise, 200 ms bursts 30 dB louder every second from 0; then a -20 dBFS tone
  // from 4.3 s for 0.4 s over the noise.
  std::vector<float> in = noiseWithBursts(5.0, -60.0, 30.0, 0.2, 0.0, 21);
  std::vector<float> noiseOnly = in;
  const std::size_t toneAt = static_cast<std::size_t>(4.3 * kFs), toneLength = static_cast<std::size_t>(0.4 * kFs);
  for (std::size_t i = 0; i < toneLength; ++i) {
    in[toneAt + i] += static_cast<float>(0.1 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / kFs));
  }
  const std::vector<float> out = d.render(in);
  // The noise passages of the third second on: at least 10 dB down.
  for (int s = 2; s < 4; ++s) {
    SCOPED_TRACE(s);
    EXPECT_LT(gainDb(out, in, static_cast<std::size_t>((s + 0.4) * kFs), static_cast<std::size_t>(0.55 * kFs), delay),
              -10.0);
  }
  // The tone after its first 10 ms, against the tone put in.
  const std::size_t from = toneAt + 480, n = toneLength - 480;
  const double inTone = toneDb(in.data() + from, n);
  EXPECT_NEAR(toneDb(out.data() + from + delay, n), inTone, 0.5);
  EXPECT_NEAR(inTone, -26.02, 0.1);  // a peak of 0.1 is -26 dB as a Goertzel amplitude over 2
}

TEST(Hiss, FromFrequencyLeavesTheBandsUnderItAlone) {
  // Noise around 500 Hz 20 dB under the manual threshold of its bands: attenuated by the full
  // depth with hiss_from at 150 Hz, left as it is with hiss_from at 2000 Hz.
  std::mt19937 gen(5);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  zd::BiquadSection bandPass;
  zd::designCookbookBiquad(bandPass.coeffs, zd::BiquadType::bandPass, kFs, 500.0, 4.0, 0.0);
  std::vector<float> in(4 * 48000);
  for (float& v : in) v = static_cast<float>(bandPass.process(dist(gen))) * 3e-5f;  // about -96 dBFS
  const struct {
    float fromHz;
    double low, high;
  } cases[] = {{150.0f, -16.0, -10.0}, {2000.0f, -1.0, 1.0}};  // 500 Hz leaks a little into the bands above
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fromHz);
    ParamBlock b = hissOn();
    b[idx::hissAuto] = 0.0f;  // thresholds from hiss_floor -70 dB and each band's noise share
    b[idx::hissFrom] = c.fromHz;
    LookaheadRack d(b, 0);
    const std::vector<float> out = d.render(in);
    const double g = gainDb(out, in, 96000, 48000, static_cast<std::size_t>(d.driver.totalDelay()));
    EXPECT_GT(g, c.low);
    EXPECT_LT(g, c.high);
  }
}

TEST(Hiss, FloorsLearntWhileOffActAtOnceWhenSwitchedOn) {
  zd::DenormalGuard guard;
  zd::suite::Rack rack;
  rack.prepare(kFs, 0, 48);
  rack.setParameters(allOff());
  const std::vector<float> in = noiseWithBursts(3.0, -60.0, 30.0, 0.2, 0.0, 8);
  std::vector<float> l = in, r = in;
  const std::size_t switchAt = 120000 / 256 * 256;  // 2.5 s, in a noise passage
  for (std::size_t at = 0; at < in.size(); at += 256) {
    if (at == switchAt) {
      for (int b = 0; b < 8; ++b) ASSERT_TRUE(rack.hiss().floorKnown(b)) << b;
      rack.setParameters(hissOn());
    }
    const int n = static_cast<int>(std::min<std::size_t>(256, in.size() - at));
    rack.analyse(l.data() + at, r.data() + at, n);
    zd::AudioBlock blk = blockAt(l, r, at);
    rack.processPre(blk, n);
  }
  // 20 ms of fade in, then the noise is down by the depth.
  const std::size_t from = switchAt + 1920;
  EXPECT_LT(rmsDb(l.data() + from, 9600) - rmsDb(in.data() + from, 9600), -10.0);
  EXPECT_TRUE(sameBits(l.data(), in.data(), switchAt));  // untouched while off
}

TEST(Hiss, PrepareForgetsTheFloorsAndResetKeepsThem) {
  zd::suite::Rack rack;
  rack.prepare(kFs, 0, 48);
  rack.setParameters(hissOn());
  const std::vector<float> in = noiseWithBursts(1.5, -60.0, 30.0, 0.2, 0.0, 9);
  for (std::size_t at = 0; at < in.size(); at += 256) {
    rack.analyse(in.data() + at, in.data() + at, static_cast<int>(std::min<std::size_t>(256, in.size() - at)));
  }
  ASSERT_TRUE(rack.hiss().floorKnown(7));
  const float floor = rack.hiss().floorEstimate(7);
  rack.reset();
  EXPECT_TRUE(rack.hiss().floorKnown(7));
  EXPECT_EQ(rack.hiss().floorEstimate(7), floor);
  rack.prepare(kFs, 0, 48);
  EXPECT_FALSE(rack.hiss().floorKnown(7));
  EXPECT_EQ(rack.hiss().floorEstimate(7), -120.0f);
}

}  // namespace
