// The softener: transparent at zero settings, the quiet-signal rule, the cap of its reduction,
// and the warmth stage's shelf and second harmonic against closed-form figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "suite/RackTesting.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/Xorshift.hpp"
#include "suite/tone/Softener.hpp"

namespace {

using namespace racktest;
using zd::suite::ParamBlock;
using zd::suite::Softener;

constexpr double kFs = 48000.0;

ParamBlock softRows(float amount, float attacks, float warmth, float air) {
  ParamBlock b = allOff();
  b[idx::softOn] = 1.0f;
  b[idx::softAmount] = amount;
  b[idx::softTrans] = attacks;
  b[idx::softWarm] = warmth;
  b[idx::softAir] = air;
  return b;
}

std::unique_ptr<Softener> enabled(const ParamBlock& rows) {
  auto s = std::make_unique<Softener>();
  s->prepare(kFs);
  s->setParameters(rows, true);
  return s;
}

// Runs a mono signal as both channels in blocks of `frames`; `each` sees the record after
// every block.
template <typename Each>
std::vector<float> run(Softener& s, std::vector<float> x, int frames, Each each) {
  std::vector<float> r = x;
  for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(frames)) {
    zd::AudioBlock block = blockAt(x, r, at);
    s.process(block, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frames), x.size() - at)));
    each(s);
  }
  return x;
}
std::vector<float> run(Softener& s, std::vector<float> x) {
  return run(s, std::move(x), 256, [](const Softener&) {});
}

// Loud noise bursts with sharp onsets over a quiet bed: harsh and full of attacks.
std::vector<float> harshBursts() {
  uint32_t seed = 3;
  std::vector<float> x(48000 * 2);
  for (std::size_t i = 0; i < x.size(); ++i) {
    zd::xorshift32(seed);
    const float white = static_cast<float>(seed) / 4294967296.0f * 2.0f - 1.0f;
    const bool loud = (i / 2400) % 4 == 3;
    x[i] = white * (loud ? 0.9f : 0.001f);
  }
  return x;
}

// The magnitude at one frequency of a sine through the record, by correlation over whole
// periods after it settled.
double amplitudeAt(const std::vector<float>& x, double hz, std::size_t from) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * M_PI * hz * i / kFs);
  return 2.0 * std::abs(sum) / static_cast<double>(x.size() - from);
}

TEST(Softener, ZeroSettingsGiveTheInputBack) {
  const auto s = enabled(softRows(0.0f, 0.0f, 0.0f, 0.0f));
  const std::vector<float> in = harshBursts();
  const std::vector<float> out = run(*s, in);
  float worst = 0.0f;
  for (std::size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::fabs(out[i] - in[i]));
  EXPECT_LT(worst, 1e-4f);
  EXPECT_EQ(s->reduction, 0.0f);
}

// Under -65 dB the upper range is lowered by the fixed 1.5 × amount dB: 0.6 dB at the default
// 40 %. At 8 kHz the one-pole split at 3.5 kHz still passes part of the tone below the focus,
// so the tone drops by |H + g (1 - H)| of the split's closed-form response H.
TEST(Softener, QuietHighToneAtTheDefaults) {
  const ParamBlock d = ParamBlock::defaults();
  const auto s = enabled(softRows(d[idx::softAmount], d[idx::softTrans], d[idx::softWarm], d[idx::softAir]));
  const std::vector<float> in = sine(8000.0, std::pow(10.0, -70.0 / 20.0) * std::sqrt(2.0), 48000);
  const std::vector<float> out = run(*s, in);
  EXPECT_NEAR(s->reduction, 0.6f, 1e-4f);
  const double c = 1.0 - std::exp(-2.0 * M_PI * 3500.0 / kFs);
  const std::complex<double> h = c / (1.0 - (1.0 - c) * std::polar(1.0, -2.0 * M_PI * 8000.0 / kFs));
  const double expected = 20.0 * std::log10(std::abs(h + std::pow(10.0, -0.6 / 20.0) * (1.0 - h)));
  EXPECT_NEAR(expected, -0.40, 0.01);
  const double change = rmsDb(out.data() + 9600, out.size() - 9600) - rmsDb(in.data() + 9600, in.size() - 9600);
  EXPECT_NEAR(change, expected, 0.02);
}

// The harshness term stops at 8 dB and the attack term at 7.2 dB: with Soften and Attacks at
// 100 % the reduction never exceeds 1.5 + 8 + 7.2 = 16.7 dB, and a harsh take reaches it.
TEST(Softener, ReductionNeverExceedsItsCap) {
  float largest = 0.0f;
  for (float full = -64.0f; full <= 0.0f; full += 2.0f) {
    for (float slow = -100.0f; slow <= 0.0f; slow += 2.0f) {
      for (float fast = -100.0f; fast <= 0.0f; fast += 2.0f) {
        largest = std::max(largest, Softener::targetReduction(full, fast, slow, 1.0f, 1.0f));
      }
    }
  }
  EXPECT_NEAR(largest, 16.7f, 1e-4f);
  EXPECT_EQ(Softener::targetReduction(-70.0f, 0.0f, 0.0f, 0.4f, 1.0f), 1.5f * 0.4f);

  const auto s = enabled(softRows(100.0f, 100.0f, 0.0f, 0.0f));
  float seen = 0.0f;
  (void)run(*s, harshBursts(), 1, [&](const Softener& r) { seen = std::max(seen, r.reduction); });
  EXPECT_LE(seen, 16.7f + 1e-4f);
  EXPECT_GT(seen, 9.5f);
}

// Warmth 100 %: the low shelf at 220 Hz with +2 dB (the closed-form cookbook response: +2 dB
// well below, about half of it at 220 Hz) and the polynomial's second harmonic.
TEST(Softener, WarmthShelfAndSecondHarmonic) {
  const zd::BiquadCoeffs shelf = zd::designBiquad(zd::BiquadType::lowShelf, kFs, 220.0, 0.7, 2.0);
  auto shelfDb = [&](double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / kFs);
    return 20.0 * std::log10(std::abs((shelf.b0 + shelf.b1 * z1 + shelf.b2 * z1 * z1) /
                                      (1.0 + shelf.a1 * z1 + shelf.a2 * z1 * z1)));
  };
  EXPECT_NEAR(shelfDb(30.0), 2.0, 0.05);
  const struct {
    double hz;
    double expectedDb;
  } cases[] = {{60.0, shelfDb(60.0)}, {220.0, shelfDb(220.0)}};
  for (const auto& c : cases) {
    const auto s = enabled(softRows(0.0f, 0.0f, 100.0f, 0.0f));
    const double amplitude = 0.01;  // -40 dBFS: the polynomial adds nearly nothing at the fundamental
    const std::vector<float> in = sine(c.hz, amplitude, 48000 * 2);
    const std::vector<float> out = run(*s, in);
    EXPECT_NEAR(20.0 * std::log10(amplitudeAt(out, c.hz, 48000) / amplitude), c.expectedDb, 0.05) << c.hz;
  }
  // A -12 dBFS 220 Hz tone: 0.25 w² gives a second harmonic of 0.125 a² × 2 (the weight) under
  // the 1200 Hz low-pass (about unity at 220 Hz) and the shelf at 440 Hz.
  const auto s = enabled(softRows(0.0f, 0.0f, 100.0f, 0.0f));
  const double a = std::pow(10.0, -12.0 / 20.0);
  const std::vector<float> out = run(*s, sine(220.0, a, 48000 * 2));
  const double expected = 0.25 * a * a * std::pow(10.0, shelfDb(440.0) / 20.0);
  EXPECT_NEAR(20.0 * std::log10(amplitudeAt(out, 440.0, 48000) / expected), 0.0, 0.5);

  const auto cold = enabled(softRows(0.0f, 0.0f, 0.04f, 0.0f));  // 0.05 % or less: no warmth stage
  const std::vector<float> in = sine(220.0, a, 4800);
  const std::vector<float> same = run(*cold, in);
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(same[i], in[i], 1e-6f) << i;
}

// The air shelf runs only above ±0.01 dB.
TEST(Softener, AirShelf) {
  const std::vector<float> in = sine(16000.0, 0.1, 48000);
  const auto flat = enabled(softRows(0.0f, 0.0f, 0.0f, 0.01f));
  EXPECT_FALSE(flat->airActive);
  const std::vector<float> same = run(*flat, in);
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(same[i], in[i], 1e-4f) << i;

  const auto bright = enabled(softRows(0.0f, 0.0f, 0.0f, 6.0f));
  EXPECT_TRUE(bright->airActive);
  const zd::BiquadCoeffs shelf = zd::designBiquad(zd::BiquadType::highShelf, kFs, 12000.0, 0.7, 6.0);
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * 16000.0 / kFs);
  const double expected = 20.0 * std::log10(std::abs((shelf.b0 + shelf.b1 * z1 + shelf.b2 * z1 * z1) /
                                                     (1.0 + shelf.a1 * z1 + shelf.a2 * z1 * z1)));
  EXPECT_GT(expected, 3.0);
  const std::vector<float> out = run(*bright, in);
  EXPECT_NEAR(20.0 * std::log10(amplitudeAt(out, 16000.0, 24000) / 0.1), expected, 0.05);
}

TEST(Softener, FocusIsHeldWithinItsLimits) {
  for (float focus : {0.0f, -5.0f, 0.001f}) {
    ParamBlock rows = softRows(40.0f, 40.0f, 0.0f, 0.0f);
    rows[idx::softFocus] = focus;
    const auto s = enabled(rows);
    EXPECT_FLOAT_EQ(s->focusCoeffL, static_cast<float>(1.0 - std::exp(-2.0 * M_PI * 0.01 / kFs))) << focus;
    const std::vector<float> out = run(*s, harshBursts());
    for (float v : out) ASSERT_TRUE(std::isfinite(v)) << focus;
  }
  ParamBlock rows = softRows(40.0f, 40.0f, 0.0f, 0.0f);
  rows[idx::softFocus] = 40000.0f;
  const auto s = enabled(rows);
  EXPECT_FLOAT_EQ(s->focusCoeffL, static_cast<float>(1.0 - std::exp(-2.0 * M_PI * 0.49)));
}

}  // namespace
