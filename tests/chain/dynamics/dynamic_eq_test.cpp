// The chain's dynamic EQ family (corrective EQ, tone EQ, dynamic band): clamping of band
// requests, detector designs, the jump-or-glide rule, the dynamic cut's knee, the notch, a band
// switching off, and a settled band against the closed-form response of its section.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DynamicsTesting.hpp"
#include "chain/dynamics/DynamicEq.hpp"

namespace {

using namespace dyntest;
using zd::chain::CorrectiveEq;
using zd::chain::DynamicBand;
using zd::chain::ToneEq;

using PlanBand = float[8];

// Range and threshold default to 0, which makes a band with a fixed gain and no dynamic cut.
void planBand(PlanBand& b, float on, float type, float hz, float gain, float q, float range = 0.0f,
              float threshold = 0.0f) {
  const float v[8] = {on, type, hz, gain, q, 0.0f, range, threshold};
  for (int i = 0; i < 8; ++i) b[i] = v[i];
}

// Works in place and keeps the stage's state, so one call carries on where the last ended. A full
// block of 256 holds eight of the 32-frame chunks in which the bands glide.
template <typename Stage>
void run(Stage& stage, std::vector<float>& l, std::vector<float>& r) {
  for (std::size_t done = 0; done < l.size(); done += 256) {
    const int n = static_cast<int>(std::min<std::size_t>(256, l.size() - done));
    stage.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, n);
  }
}

// A linear value, not dB; the start must lie before the end of the signal.
double rms(const std::vector<float>& x, std::size_t from) {
  double s = 0.0;
  for (std::size_t i = from; i < x.size(); ++i) s += static_cast<double>(x[i]) * x[i];
  return std::sqrt(s / static_cast<double>(x.size() - from));
}

TEST(DynamicEq, ConstructionAndPrepare) {
  CorrectiveEq eq;
  EXPECT_EQ(eq.core.bands, 6);
  EXPECT_EQ(ToneEq{}.core.bands, 3);
  EXPECT_EQ(DynamicBand{}.core.bands, 1);
  EXPECT_EQ(eq.core.sampleRate, 48000.0);
  EXPECT_EQ(eq.core.channels, 2);
  EXPECT_EQ(eq.core.glide, 0.1f);
  EXPECT_TRUE(sameCoeffs(eq.core.section[5].c, zd::BiquadCoeffs{}));
  EXPECT_TRUE(sameCoeffs(eq.core.detector[5].c, zd::BiquadCoeffs{}));

  eq.prepare(2, 48000.0);
  for (double rate : {32000.0, 44100.0, 96000.0}) {
    // Leave running state behind, then prepare again.
    PlanBand b;
    planBand(b, 1, 0, 2000, 6, 1, 6, -20);
    eq.setBand(1, b, true);
    // 1000 frames is 31 chunks and 8 frames, so the run stops inside a chunk and prepare has a
    // partly filled one to reset.
    std::vector<float> l = sine(2000, 0.5, 1000), r = l;
    run(eq, l, r);
    // Without a reduction in progress, the zero checks after prepare would prove nothing.
    ASSERT_GT(eq.core.reduction[1], 0.0f);
    eq.prepare(1, rate);
    EXPECT_EQ(eq.core.channels, 1);
    // The glide is applied once per 32-frame chunk with a time constant of 40 ms: 32 / (0.04 *
    // rate) is 800 / rate, about 0.0165 at 48 kHz.
    EXPECT_NEAR(eq.core.glide, 1.0 - std::exp(-800.0 / rate), 1e-7);
    // The envelope times are 2 ms up and 50 ms down, written as the share kept per sample. The
    // reduction times below, 6 ms and 110 ms, are written as the share covered.
    EXPECT_NEAR(eq.core.envelopeAttack, std::exp(-500.0 / rate), 1e-7);
    EXPECT_NEAR(eq.core.envelopeRelease, std::exp(-20.0 / rate), 1e-7);
    EXPECT_NEAR(eq.core.reductionAttack, 1.0 - std::exp(-1.0 / (0.006 * rate)), 1e-7);
    EXPECT_NEAR(eq.core.reductionRelease, 1.0 - std::exp(-1.0 / (0.11 * rate)), 1e-7);
    for (int k = 0; k < 6; ++k) {
      const zd::DynamicBandParams& c = eq.core.current[k];
      const zd::DynamicBandParams& t = eq.core.target[k];
      EXPECT_TRUE(c.type == 0 && c.frequency == 1000.0f && c.gain == 0.0f && c.q == 1.0f && !c.on &&
                  c.range == 0.0f && c.threshold == 0.0f);
      EXPECT_TRUE(t.type == 0 && t.frequency == 1000.0f && t.gain == 0.0f && t.q == 1.0f && !t.on &&
                  t.range == 0.0f && t.threshold == 0.0f);
      EXPECT_FALSE(eq.core.active[k]);
      EXPECT_EQ(eq.core.reduction[k], 0.0f);
      EXPECT_EQ(eq.core.reductionMeter[k], 0.0f);
      EXPECT_EQ(eq.core.bandEnvelope[k], 0.0f);
      EXPECT_EQ(eq.core.section[k].z1[0], 0.0);
      EXPECT_EQ(eq.core.detector[k].z1, 0.0);
    }
    EXPECT_EQ(eq.core.chunkPhase, 0);
    EXPECT_EQ(eq.core.widebandEnvelope, 0.0f);
  }
}

TEST(DynamicEq, BandRequestsAreClamped) {
  struct Case {
    const char* what;
    float on, type, hz, gain, q, range, threshold;
    int wantType;
    float wantHz, wantGain, wantQ, wantRange;
    bool wantOn;
  };
  // The switched-off band loses its gain and range but keeps its frequency and Q, so it can fade
  // out where it stands. An on value of 0.5 still counts as off.
  const Case cases[] = {
      {"plain bell", 1, 0, 1000, 4, 2, 3, -10, 0, 1000, 4, 2, 3, true},
      {"type truncated", 1, 2.9f, 1000, 4, 2, 3, -10, 2, 1000, 4, 2, 3, true},
      {"below 20 Hz", 1, 0, 10, 4, 2, 3, -10, 0, 20, 4, 2, 3, true},
      {"above 0.45 fs", 1, 0, 30000, 4, 2, 3, -10, 0, 21600, 4, 2, 3, true},
      {"Q floor", 1, 0, 1000, 4, 0.01f, 3, -10, 0, 1000, 4, 0.1f, 3, true},
      {"Q ceiling", 1, 0, 1000, 4, 40, 3, -10, 0, 1000, 4, 18, 3, true},
      {"off: no gain, no range", 0.5f, 0, 1000, 4, 2, 3, -10, 0, 1000, 0, 2, 0, false},
      {"notch: no range", 1, 5, 1000, 4, 2, 3, -10, 5, 1000, 4, 2, 0, true},
      {"negative range", 1, 1, 1000, 4, 2, -3, -10, 1, 1000, 4, 2, 0, true},
  };
  for (const Case& c : cases) {
    CorrectiveEq eq;
    eq.prepare(2, 48000.0);
    PlanBand b;
    planBand(b, c.on, c.type, c.hz, c.gain, c.q, c.range, c.threshold);
    // Not forced, so the clamped values are read from the target; the running values have not
    // moved yet.
    eq.setBand(3, b, false);
    const zd::DynamicBandParams& t = eq.core.target[3];
    EXPECT_EQ(t.type, c.wantType) << c.what;
    EXPECT_EQ(t.frequency, c.wantHz) << c.what;
    EXPECT_EQ(t.gain, c.wantGain) << c.what;
    EXPECT_EQ(t.q, c.wantQ) << c.what;
    EXPECT_EQ(t.range, c.wantRange) << c.what;
    EXPECT_EQ(t.on, c.wantOn) << c.what;
    // The threshold is passed on without a clamp.
    EXPECT_EQ(t.threshold, c.threshold) << c.what;
  }
  // A 20 kHz band at 32 kHz sits at 0.45 fs.
  ToneEq tone;
  tone.prepare(2, 32000.0);
  PlanBand b;
  planBand(b, 1, 0, 20000, 3, 1, 4, 0);
  // Forced, so the clamp must show in the running band as well as in the target.
  tone.setBand(0, b, true);
  EXPECT_EQ(tone.core.target[0].frequency, 14400.0f);
  EXPECT_EQ(tone.core.current[0].frequency, 14400.0f);
  expectCoeffsNear(tone.core.detector[0].c, bandPass(32000.0, 14400.0, 1.0));
}

TEST(DynamicEq, ForceOrANewTypeJumpsOtherwiseTheBandGlides) {
  ToneEq eq;
  eq.prepare(2, 48000.0);
  PlanBand b;
  // Type 0 is also the type after prepare, so this request gives no reason to jump.
  planBand(b, 1, 0, 2000, 6, 2);
  eq.setBand(1, b, false);
  EXPECT_EQ(eq.core.current[1].frequency, 1000.0f);  // still where it was
  EXPECT_EQ(eq.core.current[1].gain, 0.0f);
  // Exactly one chunk, hence exactly one glide step.
  std::vector<float> l(32, 0.0f), r = l;
  eq.process(zd::AudioBlock{{l.data(), r.data()}}, 32);
  const float g = eq.core.glide;
  // Gain and Q move in a straight line, frequency by ratio: with a glide of about 0.0165, the gain
  // reaches 0.099 dB, Q 1.0165 and the frequency about 1011.5 Hz on its way to 2000.
  EXPECT_FLOAT_EQ(eq.core.current[1].gain, 6.0f * g);
  EXPECT_NEAR(eq.core.current[1].frequency, 1000.0 * std::pow(2.0, g), 1e-2);
  EXPECT_FLOAT_EQ(eq.core.current[1].q, 1.0f + 1.0f * g);
  // The section is designed from the values the band has reached, not from those it is heading
  // for.
  EXPECT_TRUE(sameCoeffs(eq.core.section[1].c, zd::designBiquad(0, 48000.0, eq.core.current[1].frequency,
                                                                eq.core.current[1].q, eq.core.current[1].gain)));

  planBand(b, 1, 1, 300, -4, 0.7f);  // a new type: at once
  eq.setBand(1, b, false);
  EXPECT_EQ(eq.core.current[1].type, 1);
  EXPECT_EQ(eq.core.current[1].frequency, 300.0f);
  // The gain the section was designed with must follow the jump too, or it would not match the new
  // coefficients.
  EXPECT_EQ(eq.core.gainInUse[1], -4.0f);
  EXPECT_TRUE(sameCoeffs(eq.core.section[1].c, zd::designBiquad(1, 48000.0, 300.0, 0.7f, -4.0)));

  planBand(b, 1, 1, 500, 2, 0.7f);  // forced: at once
  eq.setBand(1, b, true);
  EXPECT_EQ(eq.core.current[1].frequency, 500.0f);
  EXPECT_TRUE(sameCoeffs(eq.core.section[1].c, zd::designBiquad(1, 48000.0, 500.0, 0.7f, 2.0)));
}

TEST(DynamicEq, DetectorDesignsAndRedesigns) {
  struct Case {
    const char* what;
    float type, hz, q;
    zd::BiquadCoeffs want;
  };
  const double fs = 48000.0;
  // The detector listens where the band works. A bell or notch uses a band-pass with its Q held to
  // 0.7..4, a high shelf a high-pass at its frequency divided by 1.2, and a low shelf a low-pass
  // at 1.2 times its frequency: 200 Hz gives 240, while 20 kHz would give 24 kHz and is held to
  // 21600.
  const Case cases[] = {
      {"bell: band-pass at the band", 0, 1000, 2, bandPass(fs, 1000, 2)},
      {"bell: Q at least 0.7", 0, 1000, 0.3f, bandPass(fs, 1000, 0.7)},
      {"bell: Q at most 4", 0, 1000, 9, bandPass(fs, 1000, 4)},
      {"type 3 is a bell", 3, 1000, 2, bandPass(fs, 1000, 2)},
      {"notch", 5, 3000, 2, bandPass(fs, 3000, 2)},
      {"high shelf: high-pass below it", 2, 6000, 1, highPass(fs, 6000 * 0.8333333, 0.7071)},
      {"low shelf: low-pass above it", 1, 200, 1, lowPass(fs, 240, 0.7071)},
      {"low shelf: low-pass at most 0.45 fs", 1, 20000, 1, lowPass(fs, 21600, 0.7071)},
  };
  for (const Case& c : cases) {
    DynamicBand band;
    band.prepare(2, fs);
    PlanBand b;
    planBand(b, 1, c.type, c.hz, 3, c.q, 6, 0);
    // Even without force the detector is designed at once; only the section glides.
    band.set(0, b, false);
    SCOPED_TRACE(c.what);
    expectCoeffsNear(band.core.detector[0].c, c.want);
  }

  // A frequency move of 0.4 Hz keeps the detector; 0.6 Hz redesigns it. Its state is kept.
  DynamicBand band;
  band.prepare(2, fs);
  PlanBand b;
  planBand(b, 1, 0, 1000, 0, 1, 6, 0);
  band.set(0, b, true);
  // A marker in the filter's memory: a redesign that cleared the state would lose it.
  band.core.detector[0].z1 = 0.25;
  const zd::BiquadCoeffs before = band.core.detector[0].c;
  planBand(b, 1, 0, 1000.4f, 0, 1, 6, 0);
  band.set(0, b, false);
  EXPECT_TRUE(sameCoeffs(band.core.detector[0].c, before));
  // Going back to 1000 Hz makes the next move 0.6 Hz. Straight from 1000.4 it would be only 0.2 Hz
  // and keep the detector.
  planBand(b, 1, 0, 1000, 0, 1, 6, 0);  // the move is measured against the last request
  band.set(0, b, false);
  EXPECT_TRUE(sameCoeffs(band.core.detector[0].c, before));
  planBand(b, 1, 0, 1000.6f, 0, 1, 6, 0);
  band.set(0, b, false);
  expectCoeffsNear(band.core.detector[0].c, bandPass(fs, 1000.6f, 1));
  EXPECT_EQ(band.core.detector[0].z1, 0.25);
}

TEST(DynamicEq, DynamicCutFollowsAFourToOneKnee) {
  // A steady 1 kHz tone: the band's detector passes it at 0 dB, so the band stands 0 dB over
  // the wideband level and sits -threshold dB over its threshold.
  struct Case {
    float threshold;
    double wantCut;
  };
  // Above the knee the cut is three quarters of the overshoot: 5 dB over gives 3.75. Within 3 dB
  // of the threshold it is 0.75 * (over + 3)^2 / 12, so 1 dB over gives 1.0 and 3 dB under gives
  // 0.
  const Case cases[] = {{-5, 3.75}, {-1, 1.0}, {3, 0.0}, {-12, 6.0} /* range 6 caps 9 */};
  for (const Case& c : cases) {
    DynamicBand band;
    band.prepare(2, 48000.0);
    PlanBand b;
    planBand(b, 1, 0, 1000, 0, 1, 6, c.threshold);
    band.set(0, b, true);
    std::vector<float> l = sine(1000, 0.3, 96000), r = l;
    run(band, l, r);
    EXPECT_NEAR(band.reductionNow(0), c.wantCut, 0.01) << c.threshold;
    // The meter may hold an earlier, larger cut, so it is only required not to read lower.
    EXPECT_GE(band.reductionMeter(0), band.reductionNow(0));
    if (c.wantCut > 0.0) {
      // The cut acts on the section: the tone comes out about wantCut dB lower.
      EXPECT_NEAR(20.0 * std::log10(rms(l, 86400) / (0.3 / std::sqrt(2.0))), -c.wantCut, 0.05) << c.threshold;
    }
    band.clearMeters();
    EXPECT_EQ(band.reductionMeter(0), 0.0f);
  }
}

TEST(DynamicEq, NotchIsAFixedDeepCutThatNeverReduces) {
  CorrectiveEq eq;
  eq.prepare(2, 48000.0);
  PlanBand b;
  // The gain of 6 and the Q of 0.5 must not reach the design, and the range and threshold would
  // cause a cut if the notch were dynamic.
  planBand(b, 1, 5, 1000, 6, 0.5f, 6, -30);
  eq.setBand(2, b, true);
  const zd::BiquadCoeffs want = zd::designBiquad(zd::BiquadType::bell, 48000.0, 1000.0, 2.0, -30.0);
  EXPECT_TRUE(sameCoeffs(eq.core.section[2].c, want));
  EXPECT_NEAR(magnitudeDb(want, 48000.0, 1000.0), -30.0, 0.05);
  std::vector<float> l = sine(1000, 0.3, 48000), r = l;
  run(eq, l, r);
  EXPECT_EQ(eq.core.reduction[2], 0.0f);
  EXPECT_EQ(eq.reductionMeter(2), 0.0f);
  EXPECT_TRUE(sameCoeffs(eq.core.section[2].c, want));  // never redesigned for gain or cut
  EXPECT_NEAR(20.0 * std::log10(rms(l, 24000) / (0.3 / std::sqrt(2.0))), -30.0, 0.1);

  // Switched off, it keeps filtering for one more chunk.
  planBand(b, 0, 5, 1000, 6, 0.5f);
  // Not forced and of the same type, so the band is switched off through the normal path and not
  // by a jump.
  eq.setBand(2, b, false);
  std::vector<float> chunk(32, 0.1f), chunkR = chunk;
  eq.process(zd::AudioBlock{{chunk.data(), chunkR.data()}}, 32);
  EXPECT_TRUE(eq.core.active[2]);
  eq.process(zd::AudioBlock{{chunk.data(), chunkR.data()}}, 32);
  EXPECT_FALSE(eq.core.active[2]);
}

TEST(DynamicEq, SwitchedOffBandGlidesToZeroThenStopsFiltering) {
  ToneEq eq;
  eq.prepare(2, 48000.0);
  PlanBand b;
  planBand(b, 1, 0, 2000, 6, 1);
  // Forced, so the gain is the full 6 dB from the first chunk and the fall counted below starts
  // from there.
  eq.setBand(0, b, true);
  std::vector<float> l = voiceLike(4800, 3), r = l;
  run(eq, l, r);
  planBand(b, 0, 0, 2000, 6, 1);
  eq.setBand(0, b, false);

  // The gain falls by the glide per 32-frame chunk and snaps to 0 within 0.01 dB.
  const double glide = 1.0 - std::exp(-800.0 / 48000.0);
  // Counts the same fall step by step: from 6 dB to below 0.01 dB takes 384 steps, and one more
  // chunk brings the total to 385, about 0.26 s.
  int wantChunks = 1;
  for (double g = 6.0; g >= 0.01; g -= g * glide) ++wantChunks;

  // The signal's first silent pause comes at 0.46 s, around chunk 690, long after the band should
  // have stopped. Until then there is sound for a running filter to change.
  const std::vector<float> src = voiceLike(32 * 1000, 4);
  int chunks = 0;
  bool passedUntouched = false;
  for (int k = 0; k < 1000 && !passedUntouched; ++k) {
    std::vector<float> cl(src.begin() + 32 * k, src.begin() + 32 * (k + 1)), cr = cl;
    eq.process(zd::AudioBlock{{cl.data(), cr.data()}}, 32);
    ++chunks;
    passedUntouched = cl == std::vector<float>(src.begin() + 32 * k, src.begin() + 32 * (k + 1));
    // Audio must come through bit for bit exactly when the band is inactive, and not before.
    EXPECT_EQ(passedUntouched, !eq.core.active[0]);
  }
  EXPECT_NEAR(chunks, wantChunks, 1);
  EXPECT_EQ(eq.core.current[0].gain, 0.0f);
}

TEST(DynamicEq, SettledBandMatchesTheClosedFormResponseOfItsSection) {
  struct Band {
    float type, hz, gain, q;
    // A bell reaches its full gain at its frequency, a shelf only half of it: -4 dB gives -2 and 3
    // dB gives 1.5.
    double analogAtHz;  // the analog prototype's gain at the band's frequency, dB
  };
  const Band bands[] = {{0, 3000, 6, 2, 6.0}, {1, 200, -4, 0.7071f, -2.0}, {2, 8000, 3, 0.7071f, 1.5}};
  const double probes[] = {100, 200, 1000, 3000, 8000, 12000};
  for (const Band& band : bands) {
    CorrectiveEq eq;
    eq.prepare(2, 48000.0);
    PlanBand b;
    planBand(b, 1, band.type, band.hz, band.gain, band.q);
    if (band.type == 0) eq.setBand(4, b, true);  // shelves: a new type is set at once anyway
    eq.setBand(4, b, false);
    planBand(b, 1, band.type, band.hz * 1.5f, band.gain, band.q);  // and glide there from 1.5x
    // Forced to 1.5 times the frequency, so the unforced request that follows has a real distance
    // to glide.
    eq.setBand(4, b, true);
    planBand(b, 1, band.type, band.hz, band.gain, band.q);
    eq.setBand(4, b, false);
    // One second of silence is 1500 chunks, or 25 time constants of the glide. It must end exactly
    // on the target, since the next checks compare without a tolerance.
    std::vector<float> silent(48000, 0.0f), silentR = silent;
    run(eq, silent, silentR);
    ASSERT_EQ(eq.core.current[4].frequency, band.hz);
    const zd::BiquadCoeffs section = zd::designBiquad(static_cast<unsigned>(band.type), 48000.0, band.hz, band.q, band.gain);
    ASSERT_TRUE(sameCoeffs(eq.core.section[4].c, section));
    EXPECT_NEAR(magnitudeDb(section, 48000.0, band.hz), band.analogAtHz, 0.05);
    for (double hz : probes) {
      std::vector<float> l = sine(hz, 0.1, 24000), r = l;
      // Measured before the run, which overwrites the signal. Skipping the first 0.3 s lets the
      // tail of the previous probe die away, and the 0.2 s left holds whole cycles of every probe.
      const double in = rms(l, 14400);
      run(eq, l, r);
      EXPECT_NEAR(20.0 * std::log10(rms(l, 14400) / in), magnitudeDb(section, 48000.0, hz), 0.02)
          << "band at " << band.hz << ", probe " << hz;
    }
  }
}

}  // namespace
