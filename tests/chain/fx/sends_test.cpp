// The FX sends: what they leave alone, the gate, the mono fold-down, the amount ramp and the
// effects that do not run.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "chain/fx/FxSends.hpp"
#include "dsp/filters/Biquad.hpp"

namespace {

constexpr double kRate = 48000.0;

std::vector<float> noise(size_t n, unsigned seed, float sd) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, sd);
  std::vector<float> x(n);
  for (float& v : x) v = dist(gen);
  return x;
}

void run(zd::chain::FxSends& fx, std::vector<float>& l, std::vector<float>* r, int block = 256) {
  for (size_t at = 0; at < l.size(); at += static_cast<size_t>(block)) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), l.size() - at));
    zd::AudioBlock b;
    b.channels[0] = l.data() + at;
    b.channels[1] = r != nullptr ? r->data() + at : nullptr;
    fx.process(b, r != nullptr ? 2 : 1, n);
  }
}

void allOn(zd::chain::FxSends& fx) {
  fx.setSends(0.5f, 0.4f, 0.3f, true);
  fx.setDuckDepths(6.0f, 4.0f);
  fx.setLevelOffset(0.0f);
  fx.setAdtWidth(0.7f);
  fx.echo.setTimes(7000.3f, 9000.6f, 0.4f, 0.3f, 0.5f, true);
}

TEST(FxSends, WithEverySendAtZeroTheBlockIsUntouched) {
  zd::chain::FxSends fx;
  fx.prepare(kRate);
  std::vector<float> l = noise(9600, 1, 0.5f), r = noise(9600, 2, 0.5f);
  l[10] = -0.0f;
  r[11] = -0.0f;
  const std::vector<float> l0 = l, r0 = r;
  run(fx, l, &r);
  std::vector<float> m = l0;
  run(fx, m, nullptr);
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(std::signbit(l[i]), std::signbit(l0[i])) << i;
    ASSERT_EQ(l[i], l0[i]) << i;
    ASSERT_EQ(r[i], r0[i]) << i;
    ASSERT_EQ(m[i], l0[i]) << i;
  }
}

// A voice whose envelope stays under offset - 40 dB sends nothing: the block comes back as it
// went in, and a ringing tail decays exactly as it does in silence.
TEST(FxSends, AQuietVoiceSendsNothing) {
  const float offset = -10.0f;
  std::vector<float> quiet(96000);
  for (size_t i = 0; i < quiet.size(); ++i)
    quiet[i] = 0.0009f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)) + 0.1);  // under -60 dBFS
  {
    zd::chain::FxSends fx;
    fx.prepare(kRate);
    allOn(fx);
    fx.setLevelOffset(offset);
    std::vector<float> l = quiet, r = quiet;
    run(fx, l, &r);
    EXPECT_EQ(l, quiet);
    EXPECT_EQ(r, quiet);
  }
  zd::chain::FxSends a, b;
  for (auto* fx : {&a, &b}) {
    fx->prepare(kRate);
    allOn(*fx);
    fx->setLevelOffset(offset);
    std::vector<float> l = noise(9600, 3, 0.3f), r = l;
    l.resize(96000, 0.0f);  // then 1.8 s of silence: the envelope falls far under the gate
    r.resize(96000, 0.0f);
    run(*fx, l, &r);
  }
  std::vector<float> la = quiet, ra = quiet, lb(quiet.size(), 0.0f), rb(quiet.size(), 0.0f);
  run(a, la, &ra);
  run(b, lb, &rb);
  double tail = 0.0;
  for (size_t i = 0; i < quiet.size(); ++i) {
    ASSERT_NEAR(la[i] - quiet[i], lb[i], 1e-7) << i;
    ASSERT_NEAR(ra[i] - quiet[i], rb[i], 1e-7) << i;
    tail += std::fabs(lb[i]);
  }
  EXPECT_GT(tail, 1e-3);  // there was a tail to disturb
}

TEST(FxSends, AMonoBlockGetsTheMeanOfBothReturns) {
  zd::chain::FxSends stereo, mono;
  for (auto* fx : {&stereo, &mono}) {
    fx->prepare(kRate);
    allOn(*fx);
  }
  const std::vector<float> x = noise(24000, 4, 0.3f);
  std::vector<float> l = x, r = x, m = x;
  run(stereo, l, &r);
  run(mono, m, nullptr);
  double returned = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double mean = 0.5 * ((static_cast<double>(l[i]) - x[i]) + (static_cast<double>(r[i]) - x[i]));
    ASSERT_NEAR(m[i] - x[i], mean, 2e-7) << i;
    returned += std::fabs(mean);
  }
  EXPECT_GT(returned, 1.0);
}

// The amount falls from 1 to 0 in per-chunk steps of about 28 % and ramps linearly inside
// each chunk. The echo at a one-sample time with no feedback shows the send itself.
TEST(FxSends, AnAmountJumpRampsWithoutSteps) {
  zd::chain::FxSends fx;
  fx.prepare(kRate);
  fx.setSends(0.0f, 1.0f, 0.0f, true);
  fx.setLevelOffset(-400.0f);  // the gate is always open
  fx.echo.setTimes(1.0f, 1.0f, 0.0f, 0.0f, 0.5f, true);
  std::vector<float> l(64, 0.5f), r = l;
  run(fx, l, &r);
  fx.setAmount(0.0f);
  l.assign(512, 0.5f);
  r = l;
  run(fx, l, &r, 512);
  std::vector<double> sent(l.size());
  for (size_t i = 0; i < l.size(); ++i) sent[i] = (l[i] - 0.5) / 0.5;  // the amount one sample earlier
  const double perChunk = 1.0 - std::exp(-16000.0 / kRate);
  EXPECT_NEAR(sent[1], 1.0 - perChunk / 32.0, 1e-4);
  for (size_t i = 2; i < sent.size(); ++i) {
    const double change = sent[i] - sent[i - 1];
    EXPECT_LE(change, 1e-6) << i;                     // never rises
    EXPECT_GE(change, -perChunk / 32.0 - 1e-4) << i;  // never steps
    if ((i - 1) % 32 != 0) {
      EXPECT_NEAR(change, sent[i - 1] - sent[i - 2], 2e-6) << i;  // straight inside a chunk
    }
  }
  EXPECT_LT(sent[10 * 32], 0.04);  // ten chunks: (1 - 0.2835)^10
}

// Sends move once per 32-frame chunk by 1 - exp(-533.3333/fs) of the way (60 ms) and land on
// the target once within 1e-6 of it.
TEST(FxSends, SendsGlidePerChunkAndSnap) {
  zd::chain::FxSends fx;
  fx.prepare(kRate);
  fx.setSends(1.0f, 0.5f, 0.0f, false);
  std::vector<float> l(64, 0.0f), r = l;
  run(fx, l, &r);  // two chunks
  const double k = 1.0 - std::exp(-533.3333 / kRate);
  EXPECT_NEAR(fx.plateSend, 1.0 - (1.0 - k) * (1.0 - k), 1e-6);
  EXPECT_NEAR(fx.echoSend, 0.5 * (1.0 - (1.0 - k) * (1.0 - k)), 1e-6);
  fx.plateSend = 1.0f - 9e-7f;
  fx.echoSend = 0.5f - 2e-6f;
  l.assign(32, 0.0f);
  r = l;
  run(fx, l, &r);
  EXPECT_EQ(fx.plateSend, 1.0f);
  EXPECT_NE(fx.echoSend, 0.5f);
  fx.setSends(0.2f, 0.2f, 0.2f, true);
  EXPECT_EQ(fx.adtLevel, 0.2f);
}

// An effect whose send is 0 is not run: its lines and its modulation stand still.
TEST(FxSends, AZeroSendLeavesItsEffectAsItIs) {
  for (int off = 0; off < 3; ++off) {
    // Two sends brought to the same state; only fx hears the second stretch.
    zd::chain::FxSends fx, before;
    for (zd::chain::FxSends* sends : {&fx, &before}) {
      sends->prepare(kRate);
      allOn(*sends);
      std::vector<float> l = noise(9600, 5, 0.3f), r = l;
      run(*sends, l, &r);
      sends->setSends(off == 0 ? 0.0f : 0.5f, off == 1 ? 0.0f : 0.4f, off == 2 ? 0.0f : 0.3f, true);
    }
    std::vector<float> l = noise(9600, 6, 0.3f), r = l;
    run(fx, l, &r);
    EXPECT_EQ(fx.plate.lines[0] == before.plate.lines[0], off == 0) << off;
    EXPECT_EQ(fx.plate.lines[zd::chain::Plate::rightDelay2] == before.plate.lines[zd::chain::Plate::rightDelay2],
              off == 0) << off;
    EXPECT_EQ(fx.plate.lfoPhase == before.plate.lfoPhase, off == 0) << off;
    EXPECT_EQ(fx.echo.lines[0] == before.echo.lines[0], off == 1) << off;
    EXPECT_EQ(fx.echo.lines[1].position() == before.echo.lines[1].position(), off == 1) << off;
    EXPECT_EQ(fx.adt.lines[1] == before.adt.lines[1], off == 2) << off;
    EXPECT_EQ(fx.adt.phase[0] == before.adt.phase[0], off == 2) << off;
  }
}

TEST(FxSends, PrepareSetsTheDefaultPlateAndFilters) {
  zd::chain::FxSends fx;
  fx.prepare(kRate);
  EXPECT_EQ(fx.plate.size, 1.0f);
  EXPECT_EQ(fx.plate.decayTime, 1.5f);
  EXPECT_EQ(fx.plate.preDelay, 1200);
  EXPECT_EQ(fx.amount, 1.0f);
  EXPECT_FLOAT_EQ(fx.sendGlide, static_cast<float>(1.0 - std::exp(-533.3333 / kRate)));
  // The plate input cascade against closed forms: the high-pass at 300 Hz and the low-pass
  // at 8 kHz each -3 dB (Q 0.7071), the shelf -4 dB far above 5 kHz.
  auto gainDb = [&](const zd::BiquadCoeffs& c, double f) {
    const double w = 2.0 * M_PI * f / kRate;
    const double nr = c.b0 + c.b1 * std::cos(w) + c.b2 * std::cos(2 * w), ni = -c.b1 * std::sin(w) - c.b2 * std::sin(2 * w);
    const double dr = 1.0 + c.a1 * std::cos(w) + c.a2 * std::cos(2 * w), di = -c.a1 * std::sin(w) - c.a2 * std::sin(2 * w);
    return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di));
  };
  EXPECT_NEAR(gainDb(fx.plateInput[0].coeffs, 300.0), -3.0103, 0.01);
  EXPECT_NEAR(gainDb(fx.plateInput[1].coeffs, 8000.0), -3.0103, 0.01);
  EXPECT_NEAR(gainDb(fx.plateInput[2].coeffs, 20000.0), -4.0, 0.2);
  EXPECT_NEAR(gainDb(fx.plateInput[2].coeffs, 100.0), 0.0, 0.05);
  // With a rate too low for the corners they are held: low-pass at 0.45 fs, shelf at 0.4 fs.
  fx.prepare(8000.0);
  const zd::BiquadCoeffs lp = fx.plateInput[1].coeffs;
  zd::BiquadCoeffs want;
  zd::designCookbookBiquad(want, zd::BiquadType::lowPass, 8000.0, 3600.0, 0.7071, 0.0);
  EXPECT_EQ(lp.b0, want.b0);
  EXPECT_EQ(lp.a1, want.a1);
}

}  // namespace
