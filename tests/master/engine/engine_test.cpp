// The master chain: its preparation, how settings become stage parameters, the band split
// and the mid/side stage against closed-form responses, latency, the ceiling (true peak by
// libebur128), the pre-limiter render, reset and allocation-free processing.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "master/FilterResponse.hpp"
#include "master/CountingNew.hpp"
#include "master/MasterSignals.hpp"
#include "master/engine/Engine.hpp"

namespace {

using namespace zd::master::settings;
using mastertest::highPassDb;
using mastertest::lowPassDb;
using mastertest::sectionDb;
using zd::master::ChainSettings;
using zd::master::Engine;
using zd::master::MidSideStage;
using zd::master::Ramp;

// Builds prepared engines, runs test signals through them in place, and judges the result against
// closed-form responses, against another engine's bits, or by reading the stages' parameters. An
// engine is prepared for a rate before settings are applied. Applying with true puts the values in
// force at once; with false, ramps and mixes glide while audio is processed, so such tests render
// before they look at the landing. The mid/side stage and the ramp are also driven on their own,
// without the chain around them.
constexpr double kFs = 48000.0;

// Two planar channels that processing overwrites in place. size() reads the left one alone, so
// both vectors must have the same length, or render would run past the shorter.
struct Stereo {
  std::vector<float> l, r;
  explicit Stereo(std::size_t n) : l(n, 0.0f), r(n, 0.0f) {}
  Stereo(std::vector<float> a, std::vector<float> b) : l(std::move(a)), r(std::move(b)) {}
  std::size_t size() const { return l.size(); }
};

// Every switch off and the limiter at 0 dBFS: what is left is the split, the sum and the delays.
ChainSettings neutral() {
  ChainSettings s;
  for (int i : {kToneOn, kDynamicsOn, kLowOn, kWidthOn, kGlueOn, kLimiterOn, kDeHarshOn}) s[i] = 0.0f;
  return s;
}

// Applying with true after prepare starts a test at rest on its settings instead of in the middle
// of a glide.
std::unique_ptr<Engine> engineFor(const ChainSettings& s, double fs = kFs) {
  auto e = std::make_unique<Engine>();
  e->prepare(fs);
  e->apply(s, true);
  return e;
}

void render(Engine& e, Stereo& x, int block = Engine::kMaxFrames) {
  for (std::size_t done = 0; done < x.size(); done += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - done));
    e.process(zd::AudioBlock{{x.l.data() + done, x.r.data() + done}}, n);
  }
}

// Compares representation, not value: 0.0 and -0.0 differ here. The size check comes first so that
// memcmp cannot read past the shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

Stereo loudPink(std::size_t n, double rms) {
  return Stereo(mastertest::pinkNoise(n, rms, 21), mastertest::pinkNoise(n, rms, 22));
}

// Each setting reaches its own stage (a wrong index or a lost switch shows here).
TEST(MasterEngine, ApplyHandsEverySettingToItsStage) {
  ChainSettings s;
  s[kInputGainDb] = -6.0f;
  s[kGainToTargetDb] = 4.0f;
  s[band(2, kBandHz)] = 2500.0f;
  s[band(2, kBandGainDb)] = -3.0f;
  s[band(6, kBandDepthDb)] = 5.0f;
  s[band(6, kBandThresholdDb)] = -8.0f;
  s[band(7, kBandDepthDb)] = 5.0f;
  s[band(7, kBandThresholdDb)] = 29.0f;  // at 29 dB a band is not dynamic
  // Compressor settings of one kind lie side by side, one per band: the values at +1 are read back
  // from compressor(1), the makeup at +2 from compressor(2).
  s[kCompThresholdDb + 1] = -30.0f;
  s[kCompRatio + 1] = 4.0f;
  s[kCompAttackMs + 1] = 2.0f;
  s[kCompMakeupDb + 2] = 1.5f;
  s[kWidthSideDb] = -6.0f;
  s[kGlueMode] = 2.0f;
  s[kGlueDrive] = 1.4f;
  s[kGlueMix] = 0.7f;
  s[kCeilingDb] = -2.0f;
  s[kLimiterKneeDb] = 3.0f;
  s[kLimiterReleaseMs] = 200.0f;
  s[kLimiterAutoRelease] = 0.0f;
  auto e = engineFor(s);

  EXPECT_FLOAT_EQ(e->inputGain().current, 0.5011872f);
  EXPECT_FLOAT_EQ(e->outputGain().current, 1.5848932f);
  const zd::DynamicBandParams* t = e->toneEq().core.target;
  EXPECT_TRUE(t[2].on);
  EXPECT_EQ(t[2].gain, -3.0f);
  EXPECT_FLOAT_EQ(t[2].frequency, 2500.0f);
  EXPECT_TRUE(t[6].on) << "a dynamic band is on at 0 dB";
  EXPECT_EQ(t[6].range, 5.0f);
  EXPECT_FALSE(t[7].on);
  // Band 7 asked for the same 5 dB of depth as band 6, but its 29 dB threshold turns the depth
  // into zero, and without a static gain the band is off.
  EXPECT_EQ(t[7].range, 0.0f);
  EXPECT_FALSE(t[0].on) << "a flat band is off";

  const zd::CompressorCore& mid = e->compressor(1);
  EXPECT_EQ(mid.threshold, -30.0f);
  // The slope is 1 - 1/ratio, so 4:1 gives 0.75.
  EXPECT_FLOAT_EQ(mid.slope, 0.75f);
  EXPECT_EQ(mid.knee, 6.0f);
  // Time constants are counted in samples: 2 ms at 48 samples per millisecond gives exp(-1/96).
  // The slow release below is four times 150 ms, or 28800 samples. Neither that release nor the 6
  // dB knee is set in this test, so both are defaults.
  EXPECT_FLOAT_EQ(mid.attackCoef, static_cast<float>(std::exp(-1.0 / (2.0 * 48.0))));
  EXPECT_FLOAT_EQ(mid.slowReleaseCoef, static_cast<float>(std::exp(-1.0 / (4.0 * 150.0 * 48.0))));
  EXPECT_EQ(e->compressor(2).makeup, 1.5f);

  EXPECT_FLOAT_EQ(e->midSide().width().current, 0.5011872f);
  EXPECT_EQ(e->glue().type, 2);
  EXPECT_EQ(e->glue().drive, 1.4f);
  EXPECT_EQ(e->glue().mix, 0.7f);
  const zd::Limiter& lim = e->limiter();
  EXPECT_EQ(lim.threshold, -2.0f);
  EXPECT_EQ(lim.ceiling, -2.0f);
  EXPECT_EQ(lim.knee, 3.0f);
  EXPECT_FALSE(lim.autoMode);
  EXPECT_FALSE(lim.autoRelease);
  EXPECT_TRUE(lim.truePeak);
  EXPECT_FLOAT_EQ(lim.releaseCoef, static_cast<float>(std::exp(-1.0 / (200.0 * 48.0))));

  // Switched off, every stage is neutral; the limiter keeps running at full scale.
  e->apply(neutral(), true);
  EXPECT_EQ(e->glue().mix, 0.0f);
  EXPECT_EQ(e->midSide().width().current, 1.0f);
  EXPECT_EQ(e->compressor(1).mix, 0.0f);
  EXPECT_EQ(e->limiter().ceiling, 0.0f);
  // A limiter switched off is not faded out: it stays in the path with its ceiling at 0 dB, so its
  // look-ahead remains part of the delay.
  EXPECT_EQ(e->limiter().fade.target, 1.0f);
  for (int k = 0; k < 8; ++k) EXPECT_FALSE(e->toneEq().core.target[k].on);
}

TEST(MasterEngine, TheDefaultCompressorsReduceLoudMaterialAndFadeOutWhenSwitchedOff) {
  ChainSettings s;
  auto e = engineFor(s);
  Stereo x = loudPink(96000, 0.3);
  render(*e, x);
  for (int b = 0; b < 3; ++b) {
    EXPECT_GT(e->compressor(b).maxReduction, 1.0f) << "band " << b;
    EXPECT_EQ(e->compressor(b).mix, 1.0f);
  }
  s[kDynamicsOn] = 0.0f;
  // Without the immediate flag the mix fades only while audio runs, hence the extra half second of
  // noise. The exact 0 expected below means that the fade lands on its target rather than just
  // nearing it.
  e->apply(s, false);
  Stereo more = loudPink(24000, 0.3);
  render(*e, more);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(e->compressor(b).mix, 0.0f) << "band " << b;
}

// The first sample of an impulse leaves the chain after the limiter's look-ahead and the glue
// stage's oversampling delay: max(8, lround(0.003 fs)) + 39.
TEST(MasterEngine, AnImpulseLeavesAfterTheLookaheadAndTheGlueDelay) {
  struct Row {
    double fs;
    int delay;
  };
  // At 48 kHz the look-ahead is 144 samples and the sum 183. At 2 kHz, 0.003 fs is only 6, so the
  // floor of 8 applies and the sum is 47.
  for (const Row row : {Row{2000.0, 47}, Row{8000.0, 63}, Row{44100.0, 171}, Row{48000.0, 183}, Row{96000.0, 327}}) {
    auto e = engineFor(neutral(), row.fs);
    EXPECT_EQ(e->lookahead() + zd::Saturator::kLatency, row.delay);
    Stereo x(1024);
    x.l[0] = x.r[0] = 0.25f;
    render(*e, x);
    for (int i = 0; i < row.delay; ++i) ASSERT_EQ(x.l[static_cast<std::size_t>(i)], 0.0f) << row.fs << " Hz, sample " << i;
    EXPECT_NE(x.l[static_cast<std::size_t>(row.delay)], 0.0f) << row.fs;
  }
}

// The Linkwitz-Riley split sums back to an all-pass: the neutral chain's impulse response,
// read by a DFT, is flat across the audio band (0.018 dB is what the sections allow).
TEST(MasterEngine, TheSplitAndSumAreFlatWithDynamicsOff) {
  auto e = engineFor(neutral());
  constexpr std::size_t kLength = 32768, kDelay = 183;
  Stereo x(kLength + kDelay);
  x.l[0] = x.r[0] = 0.25f;
  render(*e, x);
  for (double f = 20.0; f <= 20000.0; f *= 1.12) {
    std::complex<double> sum = 0.0;
    // Summing starts at the known delay of 144 + 39 samples. Leaving the delay out changes only
    // the phase, which abs drops, and dividing by the impulse's 0.25 leaves the chain's own gain.
    for (std::size_t n = 0; n < kLength; ++n) {
      sum += static_cast<double>(x.l[n + kDelay]) * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(n) / kFs);
    }
    EXPECT_NEAR(20.0 * std::log10(std::abs(sum) / 0.25), 0.0, 0.05) << f << " Hz";
  }
}

TEST(MasterEngine, CrossoversAreHeldUnderTheRateAndRecordWhatWasAsked) {
  ChainSettings s = neutral();
  s[kCrossover2Hz] = 5000.0f;
  auto e = engineFor(s, 8000.0);
  // The 5 kHz asked for lies above half of the 8 kHz rate, so the filters are designed at 0.45 fs
  // = 3600 Hz while crossoverInUse still reports the request. The probes are therefore compared
  // with 3600 Hz responses.
  EXPECT_EQ(e->crossoverInUse(1), 5000.0f);
  const zd::BiquadSection* x2 = e->bandSplit().sections(0, 1);
  for (double f : {500.0, 2000.0, 3600.0, 3900.0}) {
    EXPECT_NEAR(sectionDb(x2[0].coeffs, f, 8000.0), lowPassDb(f, 3600.0, 0.7071067812, 8000.0), 1e-4) << f;
    EXPECT_NEAR(sectionDb(x2[3].coeffs, f, 8000.0), highPassDb(f, 3600.0, 0.7071067812, 8000.0), 1e-4) << f;
  }
  // A move of half a hertz or less keeps the design and the recorded value.
  const zd::BiquadCoeffs before = e->bandSplit().sections(1, 0)[0].coeffs;
  s[kCrossover1Hz] = 120.4f;
  e->apply(s, false);
  EXPECT_EQ(std::memcmp(&before, &e->bandSplit().sections(1, 0)[0].coeffs, sizeof before), 0);
  EXPECT_EQ(e->crossoverInUse(0), 120.0f);
}

TEST(MasterEngine, LowRedesignsOnlyForRealMovesAndAlwaysRecordsTheRequest) {
  ChainSettings s = neutral();
  s[kLowOn] = 1.0f;
  s[kLowHz] = 150.0f;
  auto e = engineFor(s);
  // One section is 3.01 dB down at its corner; the two in a row take the side 6.02 dB down there.
  EXPECT_NEAR(sectionDb(e->midSide().sideHighPass(0).coeffs, 150.0, kFs), -3.0103, 1e-3);
  Stereo x = loudPink(4800, 0.2);
  std::fill(x.r.begin(), x.r.end(), 0.0f);
  render(*e, x);
  const zd::BiquadCoeffs c150 = e->midSide().sideHighPass(1).coeffs;

  s[kLowHz] = 150.4f;
  e->apply(s, false);
  EXPECT_EQ(std::memcmp(&c150, &e->midSide().sideHighPass(1).coeffs, sizeof c150), 0);
  // Unlike the crossovers, LOW records the new request even when the filter keeps its 150 Hz
  // design.
  EXPECT_EQ(e->midSide().lowInUse(), 150.4f);

  s[kLowHz] = 200.0f;
  e->apply(s, false);
  EXPECT_NEAR(sectionDb(e->midSide().sideHighPass(1).coeffs, 200.0, kFs), -3.0103, 1e-3);
  EXPECT_NE(e->midSide().sideHighPass(1).z1, 0.0) << "a gliding change keeps the filter's memory";
  s[kLowHz] = 250.0f;
  e->apply(s, true);
  EXPECT_EQ(e->midSide().sideHighPass(1).z1, 0.0) << "an immediate one starts it from silence";

  // LOW on at 0 Hz is LOW off.
  s[kLowHz] = 0.0f;
  e->apply(s, true);
  EXPECT_EQ(e->midSide().lowInUse(), 0.0f);
  EXPECT_EQ(e->midSide().blend().target, 0.0f);
}

// A pure side signal at 30 Hz through the stage at +6 dB width: with LOW at 0 Hz the side is
// only scaled; with LOW at 150 Hz the fourth-order high-pass takes it down as its closed form.
TEST(MidSideStage, TheSideIsScaledByWidthAndHighPassedByLow) {
  struct Row {
    float lowHz;
    double expectedDb;
  };
  const double width = 20.0 * std::log10(2.0);
  // Width 2 is +6.02 dB. One section at 150 Hz takes 30 Hz down by about 28 dB and two by 56, so
  // the second row expects roughly -50 dB.
  for (const Row row : {Row{0.0f, width}, Row{150.0f, width + 2.0 * highPassDb(30.0, 150.0, 0.7071, kFs)}}) {
    MidSideStage ms;
    ms.prepare(kFs);
    ms.setLow(row.lowHz, true);
    ms.setWidth(2.0f, true);
    const std::vector<float> in = mastertest::sine(48000, 30.0, 0.25, kFs);
    Stereo x(in, in);
    // With right as the negative of left there is no mid, so what comes out is the side path
    // alone.
    for (float& v : x.r) v = -v;
    for (std::size_t done = 0; done < x.size(); done += 256) {
      ms.process(zd::AudioBlock{{x.l.data() + done, x.r.data() + done}}, static_cast<int>(std::min<std::size_t>(256, x.size() - done)));
    }
    // The first half is left out while the high-pass settles. The 24000 samples judged hold 15
    // whole periods of 30 Hz, so phase does not affect the RMS.
    EXPECT_NEAR(mastertest::rmsDb(x.l.data() + 24000, 24000) - mastertest::rmsDb(in.data() + 24000, 24000), row.expectedDb, 0.05)
        << "LOW " << row.lowHz;
    if (row.lowHz == 0.0f) {
      for (std::size_t i = 0; i < in.size(); i += 97) ASSERT_NEAR(x.l[i], 2.0f * in[i], 1e-6f);
    }
  }
}

TEST(MidSideStage, AtUnitWidthWithoutLowTheStageIsBitExactOnceItsRampsAreStill) {
  MidSideStage ms;
  ms.prepare(kFs);
  ms.setWidth(2.0f, true);
  ms.setWidth(1.0f, false);
  const Stereo source = loudPink(256, 0.2);
  int blocks = 0;
  // The cap of 1000 blocks ends the loop if the ramp never lands. Each pass copies the source
  // again because process overwrites its block.
  for (; ms.width().current != 1.0f && blocks < 1000; ++blocks) {
    Stereo x = source;
    ms.process(zd::AudioBlock{{x.l.data(), x.r.data()}}, 256);
    EXPECT_FALSE(sameBits(x.l, source.l)) << "still gliding in block " << blocks;
  }
  EXPECT_GT(blocks, 3);
  for (int k = 0; k < 2; ++k) {
    Stereo x = source;
    ms.process(zd::AudioBlock{{x.l.data(), x.r.data()}}, 256);
    EXPECT_TRUE(sameBits(x.l, source.l));
    EXPECT_TRUE(sameBits(x.r, source.r));
  }
  EXPECT_NE(ms.sideHighPass(1).z1, 0.0) << "the side high-pass keeps running";
}

TEST(MasterRamp, MovesOncePerCallNeverPastItsTargetAndEndsOnTheNewValue) {
  struct Row {
    float current, target, step;
    int frames;
    float next;
  };
  // The step is per frame: 32 frames of 0.01 take 1.0 to 1.32, but with a target of 1.1 the move
  // stops there. The last row moves by 185 * 25 / 48000 = 0.0964.
  const Row rows[] = {
      {1.0f, 2.0f, 0.01f, 32, 1.32f},  {1.0f, 1.1f, 0.01f, 32, 1.1f}, {2.0f, 1.0f, 0.01f, 10, 1.9f},
      {0.3f, 0.0f, 0.05f, 256, 0.0f}, {0.7f, 0.7f, 0.05f, 64, 0.7f},
      // Here old + n (new - old) / n rounds one step away from the new value.
      {0.03003796f, 0.944166839f, 25.0f / 48000.0f, 185, 0.126392126f},
  };
  for (const Row& row : rows) {
    Ramp r{row.current, row.target, row.step};
    const Ramp::Span span = r.advance(row.frames);
    EXPECT_FLOAT_EQ(r.current, row.next);
    // Checked exactly, because the next span starts from current and the two have to join without
    // a rounding step.
    EXPECT_EQ(span.at(row.frames - 1), r.current) << "the last sample carries the new value";
    EXPECT_EQ(span.still(), row.current == row.next);
    for (int j = 0; j < row.frames; ++j) {
      // Sample j stands (j + 1) / frames of the way, so the first sample has already moved: to
      // 1.01 in the first row.
      const double exact = row.current + (j + 1.0) * (static_cast<double>(r.current) - row.current) / row.frames;
      ASSERT_NEAR(span.at(j), exact, 1e-6) << j;
    }
  }
}

// Returns the higher true peak of the two channels in dB. The library wants interleaved frames,
// counted per channel, and reports a linear peak, hence the copy and the logarithm.
double truePeakDb(const Stereo& x, double fs) {
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(fs), EBUR128_MODE_TRUE_PEAK);
  std::vector<float> interleaved(2 * x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    interleaved[2 * i] = x.l[i];
    interleaved[2 * i + 1] = x.r[i];
  }
  ebur128_add_frames_float(st, interleaved.data(), x.size());
  double peak = 0.0, p = 0.0;
  for (unsigned c = 0; c < 2; ++c) {
    ebur128_true_peak(st, c, &p);
    peak = std::max(peak, p);
  }
  ebur128_destroy(&st);
  return 20.0 * std::log10(peak);
}

TEST(MasterEngine, TheOutputTruePeakStaysUnderTheCeilingAndUnderFullScaleWithLimiterOff) {
  struct Row {
    float limiterOn, ceiling;
    double limit;
  };
  for (const Row row : {Row{1.0f, -1.0f, -1.0}, Row{1.0f, -6.0f, -6.0}, Row{0.0f, -6.0f, 0.0}}) {
    ChainSettings s;
    s[kLimiterOn] = row.limiterOn;
    s[kCeilingDb] = row.ceiling;
    s[kInputGainDb] = 12.0f;
    auto e = engineFor(s);
    Stereo x = loudPink(96000, 0.3);
    render(*e, x);
    const double peak = truePeakDb(x, kFs);
    EXPECT_LE(peak, row.limit + 0.05) << "ceiling " << row.ceiling << " limiter " << row.limiterOn;
    // The lower bound keeps a quiet output from passing: 12 dB of input gain takes an RMS of 0.3
    // to about 1.2, past full scale.
    EXPECT_GT(peak, row.limit - 1.0) << "the loud input reaches the limiter";
    EXPECT_GT(e->limiter().maxReduction, 3.0f);
  }
}

// Stopping before the output gain: the output is the glue stage's, the limiter's look-ahead
// earlier than the full chain at rest, and a new gain to target never moves its ramp.
TEST(MasterEngine, PreLimiterOnlyStopsAfterTheGlueStage) {
  ChainSettings s = neutral();
  s[kGlueOn] = 1.0f;
  s[kGlueMix] = 0.5f;
  auto pre = engineFor(s);
  pre->preLimiterOnly = true;
  auto full = engineFor(s);
  s[kGainToTargetDb] = 6.0f;
  // Only the pre-limiter engine gets the 6 dB. The full one keeps unity output gain, so the two
  // outputs can be compared sample by sample after the shift.
  pre->apply(s, false);
  const std::vector<float> tone = mastertest::sine(4096, 440.0, 0.2, kFs);
  Stereo a(tone, tone), b(tone, tone);
  render(*pre, a);
  render(*full, b);
  EXPECT_EQ(pre->outputGain().current, 1.0f);
  EXPECT_FLOAT_EQ(pre->outputGain().target, static_cast<float>(std::pow(10.0, 0.3))) << "the target is set, only the ramp stays";
  const std::size_t la = static_cast<std::size_t>(full->lookahead());
  for (std::size_t i = 0; i + la < a.size(); ++i) ASSERT_NEAR(a.l[i], b.l[i + la], 1e-7f) << i;
}

// Reset empties every memory but keeps parameters: a used engine, reset, renders what a fresh
// one renders from the same settings.
TEST(MasterEngine, AResetEngineRendersLikeAFreshOne) {
  ChainSettings s;
  s[band(0, kBandGainDb)] = 3.0f;
  s[band(3, kBandGainDb)] = -2.0f;
  s[kLowHz] = 80.0f;
  s[kWidthSideDb] = 2.0f;
  s[kGlueMix] = 0.5f;
  auto used = engineFor(s);
  Stereo warm = loudPink(48000, 0.3);
  render(*used, warm);
  // The settings are not applied again after the reset, so equal bits show both that the
  // parameters survived and that no memory of the warm-up did.
  used->reset();
  auto fresh = engineFor(s);
  Stereo a = loudPink(24000, 0.2), b = a;
  render(*used, a);
  render(*fresh, b);
  EXPECT_TRUE(sameBits(a.l, b.l));
  EXPECT_TRUE(sameBits(a.r, b.r));
}

TEST(MasterEngine, SafeFormsForMisuse) {
  const Stereo source = loudPink(1024, 0.2);
  {
    Engine never;
    Stereo x = source;
    never.process(zd::AudioBlock{{x.l.data(), x.r.data()}}, 1024);
    EXPECT_TRUE(sameBits(x.l, source.l)) << "an engine never prepared leaves the block alone";
  }
  auto e = engineFor(ChainSettings{});
  for (int frames : {0, -1}) {
    Stereo x = source;
    e->process(zd::AudioBlock{{x.l.data(), x.r.data()}}, frames);
    EXPECT_TRUE(sameBits(x.l, source.l));
  }
  // A call longer than the split's scratch is taken in 256-frame pieces, ramps moving.
  ChainSettings s;
  s[kInputGainDb] = 6.0f;
  s[kWidthSideDb] = 3.0f;
  auto longCalls = engineFor(ChainSettings{});
  auto blocks = engineFor(ChainSettings{});
  // Gliding applies set the gain and width ramps moving. A ramp spreads its move over the frames
  // of one advance, so pieces of another length would shape the landing on the target differently
  // and change bits.
  longCalls->apply(s, false);
  blocks->apply(s, false);
  Stereo a = source, b = source;
  render(*longCalls, a, 1024);
  render(*blocks, b, 256);
  EXPECT_TRUE(sameBits(a.l, b.l));
  EXPECT_TRUE(sameBits(a.r, b.r));
}

TEST(MasterEngine, TheFullChainAllocatesNothingOverAThousandBlocks) {
  ChainSettings s;
  s[band(1, kBandGainDb)] = 2.0f;
  s[band(5, kBandDepthDb)] = 4.0f;
  s[band(5, kBandThresholdDb)] = -6.0f;
  s[kLowHz] = 100.0f;
  s[kWidthSideDb] = 2.0f;
  s[kGlueMix] = 0.6f;
  auto e = engineFor(s);
  Stereo x = loudPink(256 * 1000, 0.3);
  long allocations = -1;
  {
    // The signal and the engine exist before counting starts, and the count is read before the
    // assertion, so only render and apply are measured.
    mastertest::CountedAllocations counted;
    render(*e, x);
    e->apply(s, false);
    allocations = counted.count();
  }
  EXPECT_EQ(allocations, 0);
}

}  // namespace
