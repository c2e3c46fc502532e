// Band levels, harmonic envelope, tone spectrum, resonances, sibilant energy
// and the class-gated block measures, each against a closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/AnalyzerMeasures.hpp"
#include "dsp/loudness/Loudness.hpp"

namespace zd::analysis {
namespace {

constexpr std::uint8_t kV = classByte(FrameClass::Voiced);
constexpr std::uint8_t kS = classByte(FrameClass::Sibilant);
constexpr std::uint8_t kU = classByte(FrameClass::Unvoiced);
constexpr std::uint8_t kB = classByte(FrameClass::Breath);
constexpr std::uint8_t kQ = classByte(FrameClass::Silent);

std::vector<float> semitoneCentres(double top) {
  std::vector<float> c;
  for (double f = 50.0; f <= top; f *= 1.0594630943592953) c.push_back(static_cast<float>(f));
  return c;
}

TEST(AnalysisBandLevels, SilenceAndFlatSpectra) {
  const double binHz = 48000.0 / 4096.0;
  const std::vector<float> centres = semitoneCentres(20000.0);
  const std::vector<float> silent = bandLevels(std::vector<double>(2049, 0.0), centres, binHz);
  ASSERT_EQ(silent.size(), centres.size());
  for (float v : silent) EXPECT_FLOAT_EQ(v, -300.0f);

  // A flat spectrum of c per bin: the band holds (2^(1/6) - 2^(-1/6)) f / binHz bins of power c.
  const double c = 1e-3;
  const std::vector<float> flat = bandLevels(std::vector<double>(2049, c), centres, binHz);
  for (std::size_t b = 0; b < centres.size(); ++b) {
    const double expected = 10.0 * std::log10(c * (std::pow(2.0, 1.0 / 6) - std::pow(2.0, -1.0 / 6)) * centres[b] / binHz);
    EXPECT_NEAR(flat[b], expected, 1e-4) << centres[b];
  }
}

TEST(AnalysisHarmonicLevels, SpreadsEqualHarmonicsAsHarmonicsPerBand) {
  // Lines of power A at every multiple of 200 Hz: a band at m collects
  // m (2^(1/6) - 2^(-1/6)) / f0 harmonics, each of power A.
  const double binHz = 10.0;
  const int bins = 2401;
  std::vector<double> p(bins, 1e-12);
  const double a = 0.01;
  for (int h = 1; h * 20 < bins; ++h) p[static_cast<std::size_t>(h * 20)] = a;
  const std::vector<float> centres = semitoneCentres(11000.0);
  std::vector<double> sums(centres.size(), 0.0);
  std::vector<int> counts(centres.size(), 0);
  std::vector<double> scratch;
  accumulateHarmonicLevels(p.data(), bins, centres, scratch, sums.data(), counts.data(), binHz, 200.0, 4500.0);
  for (std::size_t b = 0; b < centres.size(); ++b) {
    const double m = centres[b];
    if (m < 200.0 || m >= 22 * 200.0) {
      EXPECT_EQ(counts[b], 0) << m;
      continue;
    }
    ASSERT_EQ(counts[b], 1) << m;
    EXPECT_NEAR(sums[b], m * 0.23156333016903374 / 200.0 * a, 1e-9 * a) << m;
  }

  // Pitches outside 55..1100 Hz and fewer than two harmonics under the limit add nothing.
  const struct {
    double f0;
    double limit;
  } none[] = {{1200.0, 4500.0}, {55.0, 4500.0}, {1100.0, 4500.0}, {300.0, 500.0}, {0.0, 4500.0}};
  for (const auto& c : none) {
    std::vector<double> s(centres.size(), 0.0);
    std::vector<int> n(centres.size(), 0);
    accumulateHarmonicLevels(p.data(), bins, centres, scratch, s.data(), n.data(), binHz, c.f0, c.limit);
    EXPECT_EQ(std::count(n.begin(), n.end(), 0), static_cast<long>(n.size())) << c.f0 << " " << c.limit;
  }
}

TEST(AnalysisToneEnvelope, AlignsTheEnvelopeAndCrossesOverAtFiveTimesThePitch) {
  TakeAnalysis a;
  a.f0Median = 220.0f;  // alignment window 1100..1800 Hz, crossover 1000 Hz, blend to 1600 Hz
  a.bandCentres = semitoneCentres(20000.0);
  const std::size_t bands = a.bandCentres.size();
  a.longTermSpectrum.resize(bands);
  std::vector<double> sums(bands, 0.0);
  std::vector<int> counts(bands, 0);
  const int voiced = 100;  // a band needs max(10, 100 / 5) = 20 frames
  for (std::size_t b = 0; b < bands; ++b) {
    const double c = a.bandCentres[b];
    a.longTermSpectrum[b] = static_cast<float>(c < 1000.0 ? -30.0 : -6.0 * std::log2(c / 1000.0));
    if (c < 5000.0) {
      counts[b] = b % 7 == 3 ? 19 : 20;                        // every seventh band has too few frames
      sums[b] = 20.0 * std::pow(10.0, (-40.0 - 6.0 * std::log2(c / 1000.0)) / 10.0);  // 40 dB under the trend
    }
  }
  buildToneEnvelope(a, sums, counts, voiced);
  ASSERT_EQ(a.harmonicEnvelope.size(), bands);
  ASSERT_EQ(a.toneSpectrum.size(), bands);
  for (std::size_t b = 0; b < bands; ++b) {
    const double c = a.bandCentres[b];
    const float l = a.longTermSpectrum[b];
    const float h = a.harmonicEnvelope[b];
    if (counts[b] < 20) {
      EXPECT_EQ(h, -200.0f) << c;
      EXPECT_EQ(a.toneSpectrum[b], l) << c;
      continue;
    }
    // The envelope is shifted by the median difference in the window: 40 dB.
    EXPECT_NEAR(h, -6.0 * std::log2(c / 1000.0), 1e-3) << c;
    if (c <= 1000.0) {
      EXPECT_EQ(a.toneSpectrum[b], h) << c;
    } else if (c >= 1600.0) {
      EXPECT_EQ(a.toneSpectrum[b], l) << c;
    } else {
      EXPECT_NEAR(a.toneSpectrum[b], h + (l - h) * std::log2(c / 1000.0) / std::log2(1.6), 1e-4) << c;
    }
  }
}

TEST(AnalysisEssVsVoice, MediansOfSibilantOverVoiced) {
  std::vector<std::uint8_t> classes(10, kV);
  std::vector<float> energy(10, 1e-4f);
  classes.insert(classes.end(), {kS, kS, kU, kS});
  energy.insert(energy.end(), {1e-2f, 1e-1f, 5.0f, 1e-3f});
  // Sibilant levels -20, -10, -30 dB: lower median -20; voiced -40.
  EXPECT_NEAR(essVsVoice(classes, energy), 20.0f, 1e-4f);
  // Frames beyond the shorter list do not count: with one sibilant gone, 2 are left.
  std::vector<float> shorter(energy.begin(), energy.end() - 1);
  EXPECT_EQ(essVsVoice(classes, shorter), 0.0f);
  // Nine voiced frames are too few.
  std::vector<std::uint8_t> fewVoiced(classes);
  fewVoiced[0] = kB;
  EXPECT_EQ(essVsVoice(fewVoiced, energy), 0.0f);
}

TEST(AnalysisSmoothing, MeanPowerOverTheOctaveWindow) {
  std::vector<double> db(64, -20.0);
  db[32] = 0.0;
  std::vector<double> out;
  smoothFractionalOctave(db, out, 10.0, 0.5);
  ASSERT_EQ(out.size(), 64u);
  // r = 2^(1/4): bin 30 averages bins 25..36 (12 bins), one of which is the 0 dB spike.
  const double expected = 10.0 * std::log10((11 * 0.01 + 1.0) / 12.0);
  EXPECT_NEAR(out[30], expected, 1e-9);
  // A constant stays constant and bin 0 copies bin 1.
  smoothFractionalOctave(std::vector<double>(16, -7.0), out, 10.0, 1.0 / 24.0);
  for (double v : out) EXPECT_NEAR(v, -7.0, 1e-9);
  db.assign(8, -50.0);
  db[0] = 10.0;
  smoothFractionalOctave(db, out, 10.0, 0.5);
  EXPECT_EQ(out[0], out[1]);
}

// A smooth trend with narrow bumps (dB, Gaussian in log frequency), as linear power.
std::vector<double> trendWithPeaks(int bins, double binHz, const std::vector<std::pair<double, double>>& peaks,
                                   double widthOctaves) {
  std::vector<double> p(static_cast<std::size_t>(bins));
  for (int k = 0; k < bins; ++k) {
    const double f = std::max(1.0, k * binHz);
    double db = -40.0 - 3.0 * std::log2(f / 1000.0);
    for (const auto& [fc, gain] : peaks) {
      const double x = std::log2(f / fc) / widthOctaves;
      db += gain * std::exp(-0.5 * x * x);
    }
    p[static_cast<std::size_t>(k)] = std::pow(10.0, db / 10.0);
  }
  return p;
}

TEST(AnalysisResonances, FindsFixedPeaksOnlyWhereBothPitchHalvesShowThem) {
  const double binHz = 48000.0 / 4096.0;
  const int bins = 2049;
  const double narrow = 0.02;  // octaves
  const std::vector<double> voiced = trendWithPeaks(bins, binHz, {{2500.0, 14.0}, {4200.0, 14.0}}, narrow);
  const std::vector<double> both = voiced;
  const std::vector<double> lowOnly = trendWithPeaks(bins, binHz, {{2500.0, 14.0}}, narrow);
  std::vector<ResonancePeak> out;

  // Both peaks show in both halves.
  findResonances(voiced, both, both, 40, 40, out, binHz, 9000.0);
  ASSERT_EQ(out.size(), 2u);
  for (const ResonancePeak& r : out) {
    const bool near2500 = std::fabs(std::log2(r.frequency / 2500.0)) < 0.03;
    const bool near4200 = std::fabs(std::log2(r.frequency / 4200.0)) < 0.03;
    EXPECT_TRUE(near2500 || near4200) << r.frequency;
    EXPECT_GE(r.q, 3.0f);
    EXPECT_LE(r.q, 10.0f);
    EXPECT_FLOAT_EQ(r.depth, r.prominence >= 7.0f ? std::min(8.0f, 0.85f * r.prominence) : std::min(8.0f, 0.6f * r.prominence));
  }
  EXPECT_GE(out[0].prominence, out[1].prominence);

  // The 4.2 kHz peak is missing from the high half: it moved with the pitch.
  findResonances(voiced, both, lowOnly, 40, 40, out, binHz, 9000.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].frequency, 2500.0f, 60.0f);
  // With only 14 frames in a half the split test is off and both come back.
  findResonances(voiced, both, lowOnly, 40, 14, out, binHz, 9000.0);
  EXPECT_EQ(out.size(), 2u);
  // The limit keeps the search under it.
  findResonances(voiced, both, both, 40, 40, out, binHz, 3000.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].frequency, 2500.0f, 60.0f);
}

TEST(AnalysisResonances, WidePeaksAndNeighboursWithinAThirdOctave) {
  const double binHz = 48000.0 / 4096.0;
  const int bins = 2049;
  std::vector<ResonancePeak> out;
  // Wider than 0.35 of its frequency: a tone colour, not a ring.
  const std::vector<double> wide = trendWithPeaks(bins, binHz, {{2000.0, 10.0}}, 0.35);
  findResonances(wide, wide, wide, 40, 40, out, binHz, 9000.0);
  EXPECT_TRUE(out.empty());
  // A quarter octave apart: only the more prominent one.
  const std::vector<double> pair =
      trendWithPeaks(bins, binHz, {{2000.0, 9.0}, {2000.0 * std::pow(2.0, 0.25), 14.0}}, 0.02);
  findResonances(pair, pair, pair, 40, 40, out, binHz, 9000.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NEAR(out[0].frequency, 2000.0 * std::pow(2.0, 0.25), 60.0);
  // Four well separated peaks: the three most prominent.
  const std::vector<double> four = trendWithPeaks(
      bins, binHz, {{800.0, 9.0}, {1600.0, 16.0}, {3200.0, 12.0}, {6400.0, 14.0}}, 0.02);
  findResonances(four, four, four, 40, 40, out, binHz, 9000.0);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_NEAR(out[0].frequency, 1600.0f, 40.0f);
  EXPECT_NEAR(out[1].frequency, 6400.0f, 150.0f);
  EXPECT_NEAR(out[2].frequency, 3200.0f, 80.0f);
}

// A gating record: frameLength 2 hop, classes as given.
TakeAnalysis gatingOf(std::vector<std::uint8_t> classes, int hop) {
  TakeAnalysis a;
  a.hop = hop;
  a.frameLength = 2 * hop;
  a.frameClasses = std::move(classes);
  return a;
}

TEST(AnalysisBlockLoudness, SeventyPercentActiveAndHalfVoice) {
  // At 1 kHz a block is 400 samples; with a hop of 40 the block [0, 400) covers frames 0..9.
  const double rate = 1000.0;
  const std::vector<float> x(400, 0.1f);
  const float expected = static_cast<float>(10.0 * std::log10(0.01) - 0.691);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> classes;
    int voiceOnly;
    bool kept;
  };
  const Case cases[] = {
      {"7 of 10 active", {kU, kU, kU, kU, kU, kS, kV, kQ, kB, kQ}, 0, true},
      {"6 of 10 active", {kU, kU, kU, kU, kS, kV, kQ, kQ, kB, kQ}, 0, false},
      {"active but only 4 of 10 voice", {kU, kU, kU, kU, kU, kU, kS, kV, kV, kV}, 1, false},
      {"active and 5 of 10 voice", {kU, kU, kU, kU, kU, kS, kS, kV, kV, kV}, 1, true},
      {"no frames", {}, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<float> out{1.0f, 2.0f};
    blockLoudness(x.data(), 400, gatingOf(c.classes, 40), out, c.voiceOnly, rate);
    ASSERT_EQ(out.size(), c.kept ? 1u : 0u) << c.what;
    if (c.kept) {
      EXPECT_NEAR(out[0], expected, 1e-4f) << c.what;
    }
  }
  std::vector<float> out;
  blockLoudness(x.data(), 399, gatingOf(std::vector<std::uint8_t>(10, kV), 40), out, 0, rate);
  EXPECT_TRUE(out.empty());
}

TEST(AnalysisBlockLoudness, SlidingBlocksFollowTheLevel) {
  // 48 kHz, a level step from -20 to -40 dB at 2 s: blocks entirely on one side
  // measure that side's mean square.
  const double rate = 48000.0;
  std::vector<float> x(4 * 48000);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = (k % 2 ? 1.0f : -1.0f) * (k < 96000 ? 0.1f : 0.01f);
  const TakeAnalysis gating = gatingOf(std::vector<std::uint8_t>(200, kV), 2048);
  std::vector<float> out;
  blockLoudness(x.data(), static_cast<std::int64_t>(x.size()), gating, out, 0, rate);
  ASSERT_EQ(out.size(), 37u);  // starts 0, 0.1 s, ..., 3.6 s
  EXPECT_NEAR(out[0], -20.691f, 1e-3f);
  EXPECT_NEAR(out[16], -20.691f, 1e-3f);  // [1.6 s, 2.0 s)
  EXPECT_NEAR(out[20], -40.691f, 1e-3f);  // [2.0 s, 2.4 s)
  EXPECT_NEAR(out[36], -40.691f, 1e-3f);
  // Half of each side: the mean of the two powers.
  EXPECT_NEAR(out[18], 10.0 * std::log10((0.01 + 0.0001) / 2.0) - 0.691, 1e-3);
}

TEST(AnalysisLoudnessSpread, TooFewBlocksGiveSixAndASteadyVoiceGivesNone) {
  const double rate = 48000.0;
  std::vector<float> x(3 * 48000, 0.0f);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 997.0 * k / rate));
  const TakeAnalysis gating = gatingOf(std::vector<std::uint8_t>(80, kV), 2048);
  EXPECT_EQ(loudnessSpread(x.data(), 48000, gating, rate), 6.0f);  // 7 blocks
  EXPECT_NEAR(loudnessSpread(x.data(), static_cast<std::int64_t>(x.size()), gating, rate), 0.0f, 0.01f);  // 27 blocks

  // A level ramp: blocks spread evenly in dB; the spread is the 90th minus 10th
  // percentile of the 27 block levels.
  for (std::size_t k = 0; k < x.size(); ++k) {
    const double db = -40.0 + 20.0 * static_cast<double>(k) / static_cast<double>(x.size());
    x[k] = static_cast<float>((k % 2 ? 1.0 : -1.0) * std::pow(10.0, db / 20.0));
  }
  std::vector<float> blocks;
  blockLoudness(x.data(), static_cast<std::int64_t>(x.size()), gating, blocks, 1, rate);
  ASSERT_EQ(blocks.size(), 27u);
  std::sort(blocks.begin(), blocks.end());
  EXPECT_NEAR(loudnessSpread(x.data(), static_cast<std::int64_t>(x.size()), gating, rate),
              blocks[static_cast<std::size_t>(0.9 * 26)] - blocks[static_cast<std::size_t>(0.1 * 26)], 1e-5f);
  EXPECT_NEAR(blocks[23] - blocks[2], 21 * 0.1 * 20.0 / 3.0, 0.3);  // 0.1 s steps of 20 dB / 3 s
}

TEST(AnalysisLoudnessSpread, WeightedOnTheWayItIsTheSpreadOfTheWeightedCopy) {
  // A ramp with a gap, so the gating keeps some blocks and drops others; odd lengths so
  // the last block ends short of the take.
  const double rate = 44100.0;
  std::vector<float> x(5 * 44100 + 333);
  for (std::size_t k = 0; k < x.size(); ++k) {
    const double db = -45.0 + 25.0 * static_cast<double>(k) / static_cast<double>(x.size());
    x[k] = static_cast<float>(std::pow(10.0, db / 20.0) * std::sin(2.0 * std::numbers::pi * 700.0 * k / rate));
  }
  TakeAnalysis gating = gatingOf(std::vector<std::uint8_t>(120, kV), 2048);
  std::fill(gating.frameClasses.begin() + 40, gating.frameClasses.begin() + 60, kQ);
  const std::vector<float> weighted = zd::kWeight(x, rate);
  for (const std::int64_t n : {std::int64_t{20000}, static_cast<std::int64_t>(x.size())}) {
    const float spread = loudnessSpreadWeighting(x.data(), n, gating, rate);
    EXPECT_EQ(spread, loudnessSpread(weighted.data(), n, gating, rate)) << n;
    EXPECT_EQ(spread, loudnessSpreadOfSeries(blockLoudnessSeries(x.data(), n, rate), gating, rate)) << n;
  }
  EXPECT_NE(loudnessSpreadWeighting(x.data(), static_cast<std::int64_t>(x.size()), gating, rate), 6.0f);
}

TEST(AnalysisMedianCrest, SineAndSquareAndTooFewBlocks) {
  const double rate = 48000.0;
  std::vector<float> sine(48000), square(48000);
  for (std::size_t k = 0; k < sine.size(); ++k) {
    sine[k] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * k / rate));
    square[k] = (k / 24) % 2 ? 0.25f : -0.25f;
  }
  const TakeAnalysis voiced = gatingOf(std::vector<std::uint8_t>(30, kV), 2048);
  EXPECT_NEAR(medianCrest(sine.data(), 48000, voiced, rate), 20.0 * std::log10(std::sqrt(2.0)), 0.01);
  EXPECT_NEAR(medianCrest(square.data(), 48000, voiced, rate), 0.0, 1e-4);
  EXPECT_EQ(medianCrest(sine.data(), 4799, voiced, rate), 10.0f);
  // 100 ms blocks over 2048-sample hops: block 0 covers frames 0..1, block 1
  // frames 1..4, block 2 4..6, block 3 6..8, block 4 8..11. Frames 0..8 active
  // make 4 active blocks (too few), frames 0..11 make 5.
  TakeAnalysis gating = gatingOf(std::vector<std::uint8_t>(30, kQ), 2048);
  std::fill(gating.frameClasses.begin(), gating.frameClasses.begin() + 9, kU);
  EXPECT_EQ(medianCrest(sine.data(), 48000, gating, rate), 10.0f);
  std::fill(gating.frameClasses.begin(), gating.frameClasses.begin() + 12, kU);
  EXPECT_NEAR(medianCrest(sine.data(), 48000, gating, rate), 20.0 * std::log10(std::sqrt(2.0)), 0.01);
  // Digital silence has no crest at all.
  EXPECT_EQ(medianCrest(std::vector<float>(48000, 0.0f).data(), 48000, voiced, rate), 10.0f);
}

}  // namespace
}  // namespace zd::analysis
