// The spectral repair's frame pipeline: sizes by rate, the exact one-frame delay, which settings
// make it active, the noise profile, the gate, noise reduction end to end (a soft voice kept),
// the breath hold and mono against stereo.
#include <gtest/gtest.h>

#include <cmath>

#include "RepairTesting.hpp"
#include "chain/Engine.hpp"

using namespace spectraltest;

namespace {

TEST(SpectralRepair, SizesByRate) {
  struct Case {
    double rate;
    int n, hop, bins, slice, slices, history;
  };
  const Case cases[] = {
      {44100.0, 2048, 512, 1025, 51, 10, 5},  // lround(4.307) + 1
      {48000.0, 2048, 512, 1025, 51, 10, 6},  // lround(4.6875) + 1
      {96000.0, 4096, 1024, 2049, 102, 10, 6},
      {192000.0, 8192, 2048, 4097, 204, 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto sp = prepared(Settings{}, c.rate);
    EXPECT_EQ(sp->frameLength(), c.n);
    EXPECT_EQ(sp->latency(), c.n);
    EXPECT_EQ(sp->hop(), c.hop);
    EXPECT_EQ(sp->bins(), c.bins);
    EXPECT_EQ(sp->sliceLength(), c.slice);
    EXPECT_EQ(sp->slicesPerHop(), c.slices);
    EXPECT_EQ(sp->historyLength(), c.history);
    // The periodic square-root Hann squares to a Hann, whose sum is N/2.
    EXPECT_NEAR(sp->windowEnergy(), c.n / 2.0, 1e-9 * c.n);
  }
  EXPECT_EQ(prepared(Settings{}, 48000.0, 1)->channels(), 1);
  EXPECT_EQ(prepared(Settings{}, 48000.0, 0)->channels(), 1);
  EXPECT_EQ(prepared(Settings{}, 48000.0, 6)->channels(), 2);
}

// With every depth at 0 the gain is 1 everywhere: the output is the input N samples later. This
// pins the FFT scaling and the 0.5 overlap-add factor. Blocks of 100 frames cross the hops at
// every phase.
TEST(SpectralRepair, AllDepthsZeroDelaysByExactlyOneFrame) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    SCOPED_TRACE(rate);
    auto sp = prepared(Settings{}, rate);
    const int n = sp->latency();
    const std::vector<float> in = whiteNoise(static_cast<size_t>(6 * n), -12.0, 7);
    const std::vector<float> out = run(*sp, in, 100);
    double worst = 0.0;
    for (size_t t = 0; t < out.size(); ++t) {
      const double expected = t < static_cast<size_t>(n) ? 0.0 : in[t - static_cast<size_t>(n)];
      worst = std::max(worst, std::fabs(out[t] - expected));
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(SpectralRepair, ActiveFlagFollowsTheDepths) {
  struct Case {
    const char* what;
    int index1;
    float value1;
    int index2;
    float value2;
    float strengths;  // all four
    bool active;
  };
  const Case cases[] = {
      {"defaults: every depth 0", idx::kResonanceDepth, 0.0f, idx::kDeClickDepth, 0.0f, 1.0f, false},
      {"resonance 0.06", idx::kResonanceDepth, 0.06f, idx::kDeClickDepth, 0.0f, 1.0f, true},
      {"resonance 0.05 is not above", idx::kResonanceDepth, 0.05f, idx::kDeClickDepth, 0.0f, 1.0f, false},
      {"noise at strength 0", idx::kNoiseDepth, 6.0f, idx::kDeClickDepth, 0.0f, 0.0f, false},
      {"noise 0.04 at strength 2, clamped to 1.5", idx::kNoiseDepth, 0.04f, idx::kDeClickDepth, 0.0f, 2.0f, true},
      {"room without a tail ratio", idx::kRoomDepth, 6.0f, idx::kRoomTailRatio, 0.0f, 1.0f, false},
      {"room with tail ratio 0.002", idx::kRoomDepth, 6.0f, idx::kRoomTailRatio, 0.002f, 1.0f, true},
      {"room depth 0.05 with a tail", idx::kRoomDepth, 0.05f, idx::kRoomTailRatio, 0.5f, 1.0f, false},
      {"breath 6", idx::kBreathDepth, 6.0f, idx::kDeClickDepth, 0.0f, 1.0f, true},
      {"de-click 6", idx::kDeClickDepth, 6.0f, idx::kResonanceDepth, 0.0f, 1.0f, true},
      {"de-click follows the breath strength", idx::kDeClickDepth, 6.0f, idx::kResonanceDepth, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings block;
    block[c.index1] = c.value1;
    block[c.index2] = c.value2;
    zd::chain::Spectral sp;
    sp.settings = block;
    sp.resonance = sp.noise = sp.room = sp.breath = c.strengths;
    sp.prepare(2, 48000.0);
    EXPECT_EQ(sp.anyRepairActive(), c.active);

    // The engine counts the frame only while some repair is active.
    zd::chain::Engine engine;
    engine.prepare(48000.0);
    engine.spectral.resonance = engine.spectral.noise = engine.spectral.room = engine.spectral.breath = c.strengths;
    block[idx::kChainOn] = 1.0f;
    block[idx::kSpectralOn] = 1.0f;
    engine.applySettings(block, true);
    EXPECT_EQ(engine.spectralLatency, c.active ? 2048 : 0);
  }
}

TEST(SpectralRepair, NoiseProfileStartsFromThePauseSpectrumOrNearZero) {
  // Not allowed: E * 1e-20 in every bin (E = N/2 = 1024 at 48 kHz).
  Settings block;
  block[idx::kNoiseDepth] = 12.0f;
  for (int i = 0; i < 52; ++i) block[idx::kPauseNoiseSpectrum + i] = -100.0f + 2.0f * i;
  auto off = prepared(block, 48000.0);
  for (int k : {1, 64, 1000}) EXPECT_FLOAT_EQ(off->noiseProfile()[static_cast<size_t>(k)], 1024e-20f);

  // Allowed: the pause spectrum at each bin's sixth-octave position x = 6 log2(f / 50); with the
  // points at -100 + 2i dB the level is -100 + 2x between the ends.
  block[idx::kNoiseAllowed] = 1.0f;
  auto on = prepared(block, 48000.0);
  const double binHz = 48000.0 / 2048.0;
  const double x64 = 6.0 * std::log2(64 * binHz / 50.0);  // 1500 Hz: x = 29.44
  EXPECT_NEAR(on->noiseProfile()[64] / (1024.0 * std::pow(10.0, (-100.0 + 2.0 * x64) / 10.0)), 1.0, 1e-4);
  EXPECT_NEAR(on->noiseProfile()[1] / (1024.0 * 1e-10), 1.0, 1e-5);           // 23 Hz: below x = 0
  EXPECT_NEAR(on->noiseProfile()[1000] / (1024.0 * std::pow(10.0, 0.2)), 1.0, 1e-5);  // 23.4 kHz: the last
}

// Loud frames against a near-zero profile hold every gain at 1; then a frame 2 dB under the noise
// floor (whose own a-priori estimate still carries the loud frame) is gated 5/6 of the way to the
// floor in every bin.
TEST(SpectralRepair, FrameTwoDecibelsUnderTheFloorIsGatedFiveSixths) {
  const double fs = 48000.0;
  const int n = 2048, hop = 512;
  const std::vector<float> quietPart = whiteNoise(static_cast<size_t>(n), -100.0, 3);
  const double quietDb = 10.0 * std::log10(std::pow(rms(quietPart, 0, quietPart.size()), 2.0));
  Settings block;
  block[idx::kNoiseDepth] = 12.0f;
  block[idx::kNoiseFloor] = static_cast<float>(quietDb + 2.0);
  auto sp = prepared(block, fs);
  std::vector<float> in = whiteNoise(static_cast<size_t>(8 * hop), -10.0, 4);
  in.insert(in.end(), quietPart.begin(), quietPart.end());
  run(*sp, in, hop);  // the last frame holds the quiet part alone
  const float floorGain = static_cast<float>(std::pow(10.0, -12.0 / 20.0));
  const float expected = 1.0f + (floorGain - 1.0f) * 5.0f / 6.0f;
  EXPECT_EQ(sp->quietFrames(), 1);
  for (int k = 1; k < sp->bins(); ++k) ASSERT_NEAR(sp->finalGain()[static_cast<size_t>(k)], expected, 1e-5) << k;
  EXPECT_EQ(sp->finalGain()[0], 1.0f);
  EXPECT_NEAR(sp->noiseReductionMax, -20.0 * std::log10(expected), 1e-3);
  // Frame 12 is a fourth frame: the display curve shows the same gain at every point, and a
  // reset keeps it.
  for (int i = 0; i < 52; ++i) EXPECT_NEAR(sp->displayCurve[i], 20.0 * std::log10(expected), 1e-4) << i;
  sp->reset();
  EXPECT_NEAR(sp->displayCurve[0], 20.0 * std::log10(expected), 1e-4);
  EXPECT_EQ(sp->noiseReductionMax, 0.0f);
}

// Band power over [lo, hi] Hz from Hann-windowed direct sums at each DFT frequency of the window.
double bandPower(const std::vector<float>& x, size_t from, size_t count, double lo, double hi, double fs) {
  double sum = 0.0;
  const double step = fs / static_cast<double>(count);
  for (double f = std::ceil(lo / step) * step; f <= hi; f += step) {
    const double a = toneAmplitude(x, from, count, f, fs);
    sum += a * a;
  }
  return sum;
}

TEST(SpectralRepair, NoiseReductionLowersSteadyNoiseAndKeepsTheVoice) {
  const double fs = 48000.0;
  const size_t n = 2048, hop = 512;
  Settings block;
  block[idx::kNoiseDepth] = 12.0f;  // gain floor -12 dB
  block[idx::kNoiseFloor] = -50.0f;
  auto sp = prepared(block, fs);
  const size_t learn = 20 * hop;
  const size_t total = learn + static_cast<size_t>(0.6 * fs);
  std::vector<float> in = whiteNoise(total, -60.0, 11);
  const std::vector<float> tone = sine(total, 1000.0, std::pow(10.0, -20.0 / 20.0) * std::sqrt(2.0), fs);
  for (size_t i = learn; i < total; ++i) in[i] += tone[i];
  const std::vector<float> out = run(*sp, in);
  EXPECT_EQ(sp->quietFrames(), 20);

  const size_t from = learn + static_cast<size_t>(0.1 * fs);  // 100 ms into the voice
  const size_t count = 16384;
  ASSERT_LE(from + n + count, total);
  const double toneIn = toneAmplitude(in, from, count, 1000.0, fs);
  const double toneOut = toneAmplitude(out, from + n, count, 1000.0, fs);
  EXPECT_NEAR(db(toneOut / toneIn), 0.0, 0.5);
  const double noiseIn = bandPower(in, from, count, 3000.0, 6000.0, fs);
  const double noiseOut = bandPower(out, from + n, count, 3000.0, 6000.0, fs);
  EXPECT_LT(10.0 * std::log10(noiseOut / noiseIn), -8.0);
}

// A soft voice, its harmonics over 300..3000 Hz together 10 dB over white noise there, the noise
// profile taken from the pauses (no quiet frame to learn, no gate): the voice keeps its level
// within a dB, though the noise between its harmonics goes down to the floor.
TEST(SpectralRepair, NoiseReductionKeepsASoftVoiceTenDecibelsOverTheNoise) {
  const double fs = 48000.0;
  const size_t n = 2048;
  constexpr double kNoiseDb = -60.0;
  Settings block;
  block[idx::kNoiseDepth] = 16.0f;
  block[idx::kNoiseAllowed] = 1.0f;
  for (int i = 0; i < 52; ++i) block[idx::kPauseNoiseSpectrum + i] = static_cast<float>(kNoiseDb);
  block[idx::kNoiseFloor] = -120.0f;
  auto sp = prepared(block, fs);
  const size_t total = static_cast<size_t>(0.8 * fs);
  std::vector<float> in = whiteNoise(total, kNoiseDb, 5);
  const double noiseInBandDb = kNoiseDb + 10.0 * std::log10(2700.0 / (fs / 2.0));
  std::vector<double> harmonics;
  for (double hz = 300.0; hz <= 3000.0; hz += 150.0) harmonics.push_back(hz);
  const double each = std::pow(10.0, (noiseInBandDb + 10.0 - 10.0 * std::log10(harmonics.size())) / 20.0);
  for (double hz : harmonics) {
    const std::vector<float> h = sine(total, hz, each * std::sqrt(2.0), fs);
    for (size_t i = 0; i < total; ++i) in[i] += h[i];
  }
  const std::vector<float> out = run(*sp, in);
  EXPECT_EQ(sp->quietFrames(), 0);

  const size_t from = static_cast<size_t>(0.2 * fs);
  const size_t count = 16384;
  ASSERT_LE(from + n + count, total);
  double voiceIn = 0.0, voiceOut = 0.0;
  for (double hz : harmonics) {
    voiceIn += std::pow(toneAmplitude(in, from, count, hz, fs), 2.0);
    voiceOut += std::pow(toneAmplitude(out, from + n, count, hz, fs), 2.0);
  }
  EXPECT_NEAR(10.0 * std::log10(voiceOut / voiceIn), 0.0, 1.0);
  const double noiseIn = bandPower(in, from, count, 4000.0, 8000.0, fs);
  const double noiseOut = bandPower(out, from + n, count, 4000.0, 8000.0, fs);
  EXPECT_LT(10.0 * std::log10(noiseOut / noiseIn), -12.0);
}

// Breath-like noise (white through a one-pole low-pass at 1.5 kHz: high share about 0.14) at
// -50 dBFS between the floor (-70) and the ceiling (-40), then a loud frame.
TEST(SpectralRepair, BreathGainHoldsThenRisesWithSixtyMilliseconds) {
  const double fs = 48000.0;
  const int hop = 512;
  Settings block;
  block[idx::kBreathDepth] = 10.0f;
  block[idx::kNoiseFloor] = -70.0f;
  block[idx::kBreathCeiling] = -40.0f;
  block[idx::kBreathFlatness] = 0.05f;
  auto sp = prepared(block, fs);
  auto tilted = [&](size_t frames, double level, unsigned seed) {
    std::vector<float> x = whiteNoise(frames, 0.0, seed);
    const double a = std::exp(-2.0 * M_PI * 1500.0 / fs);
    double y = 0.0;
    for (float& v : x) v = static_cast<float>(y = (1.0 - a) * v + a * y);
    const double scale = std::pow(10.0, level / 20.0) / rms(x, 0, x.size());
    for (float& v : x) v = static_cast<float>(v * scale);
    return x;
  };
  const std::vector<float> breathNoise = tilted(static_cast<size_t>(10 * hop), -50.0, 5);
  const std::vector<float> loud = tilted(static_cast<size_t>(6 * hop), -20.0, 6);
  const float low = static_cast<float>(std::pow(10.0, -10.0 / 20.0));
  const float rise = static_cast<float>(std::exp(-(hop / fs) / 0.06));  // tau 60 ms per hop

  auto frame = [&](const std::vector<float>& src, int k) {
    run(*sp, std::vector<float>(src.begin() + k * hop, src.begin() + (k + 1) * hop), hop);
  };
  for (int k = 0; k < 5; ++k) {  // a breath counts from the sixth frame after a loud one (reset)
    frame(breathNoise, k);
    EXPECT_EQ(sp->breathGain(), 1.0f) << k;
  }
  for (int k = 5; k < 10; ++k) {
    frame(breathNoise, k);
    EXPECT_FLOAT_EQ(sp->breathGain(), low) << k;  // down at once
    EXPECT_TRUE(sp->breathActive);
    EXPECT_EQ(sp->breathHold(), 2);
  }
  frame(loud, 0);  // loud: the counter falls to 1 and the gain stays down
  EXPECT_FLOAT_EQ(sp->breathGain(), low);
  EXPECT_TRUE(sp->breathActive);
  float expected = low;
  for (int k = 1; k < 6; ++k) {
    frame(loud, k);
    expected = 1.0f + (expected - 1.0f) * rise;
    EXPECT_NEAR(sp->breathGain(), expected, 1e-6) << k;
    EXPECT_FALSE(sp->breathActive);
  }
  EXPECT_NEAR(sp->breathReductionMax, 10.0, 1e-4);
}

TEST(SpectralRepair, MonoEqualsChannelZeroOfIdenticalStereo) {
  const double fs = 48000.0;
  const std::vector<float> in = busySignal(static_cast<size_t>(2.0 * fs), fs);
  auto mono = prepared(everyRepair(), fs, 1);
  auto stereo = prepared(everyRepair(), fs, 2);
  const std::vector<float> a = run(*mono, in);
  const std::vector<float> b = run(*stereo, in);
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
  // Stereo sums the frame level over twice the samples: the last bits may differ.
  EXPECT_LT(worst, 1e-6);
  EXPECT_EQ(mono->clicksCounted, stereo->clicksCounted);
  EXPECT_GT(stereo->resonanceCutMax + stereo->noiseReductionMax + stereo->breathReductionMax, 0.0f);
}

// The processor works sample by sample: any split into blocks gives the same bits, and reset
// (then the owner's update) brings back the prepared state.
TEST(SpectralRepair, BlockSplitsAndResetDoNotChangeTheOutput) {
  const double fs = 48000.0;
  const std::vector<float> in = busySignal(static_cast<size_t>(1.5 * fs), fs);
  auto whole = prepared(everyRepair(), fs);
  const std::vector<float> reference = run(*whole, in, 256);
  auto single = prepared(everyRepair(), fs);
  EXPECT_EQ(run(*single, in, 1), reference);
  auto odd = prepared(everyRepair(), fs);
  EXPECT_EQ(run(*odd, in, 77), reference);
  whole->reset();
  whole->update();
  EXPECT_EQ(whole->clicksCounted, 0);
  EXPECT_EQ(whole->makeupFrames, 0);
  EXPECT_EQ(run(*whole, in, 256), reference);
}

}  // namespace
