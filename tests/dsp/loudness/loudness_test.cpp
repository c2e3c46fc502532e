#include <ebur128.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/loudness/KWeighting.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "support/TestSupport.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr unsigned kSeed = 1770u;

// A take-like test signal: noise bursts and tones at several levels with quiet
// gaps (-75 dBFS noise, below the absolute gate) between them.
std::vector<float> takeLike(double fs, double seconds, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const auto n = static_cast<std::size_t>(fs * seconds);
  std::vector<float> x(n);
  const double segment = 0.7 * fs;
  for (std::size_t i = 0; i < n; ++i) {
    const int s = static_cast<int>(static_cast<double>(i) / segment) % 6;
    const double t = static_cast<double>(i) / fs;
    switch (s) {
      case 0: x[i] = 0.2f * noise(rng); break;
      case 1: x[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * t)); break;
      case 2: x[i] = 0.00018f * noise(rng); break;
      case 3: x[i] = static_cast<float>(0.05 * std::sin(2.0 * kPi * 150.0 * t)) + 0.02f * noise(rng); break;
      case 4: x[i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 6000.0 * t)); break;
      default: x[i] = 0.004f * noise(rng); break;
    }
  }
  return x;
}

struct Ebur128 {
  ebur128_state* st;
  Ebur128(unsigned channels, unsigned long fs, int mode) : st(ebur128_init(channels, fs, mode)) {}
  ~Ebur128() { ebur128_destroy(&st); }
  void add(const std::vector<float>& left, const std::vector<float>* right, std::size_t from, std::size_t count) {
    if (right == nullptr) {
      ebur128_add_frames_float(st, left.data() + from, count);
      return;
    }
    std::vector<float> interleaved(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
      interleaved[2 * i] = left[from + i];
      interleaved[2 * i + 1] = (*right)[from + i];
    }
    ebur128_add_frames_float(st, interleaved.data(), count);
  }
  double global() {
    double v;
    ebur128_loudness_global(st, &v);
    return v;
  }
};

// The K-weighting at 48 kHz is the published filter.
TEST(KWeightingDesign, MatchesThePublished48kCoefficients) {
  zd::BiquadCoeffs shelf, hp;
  zd::designKWeighting(48000.0, shelf, hp);
  EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-12);
  EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-12);
  EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-12);
  EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-12);
  EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-12);
  EXPECT_EQ(hp.b0, 1.0);
  EXPECT_EQ(hp.b1, -2.0);
  EXPECT_EQ(hp.b2, 1.0);
  EXPECT_NEAR(hp.a1, -1.99004745483398, 1e-12);
  EXPECT_NEAR(hp.a2, 0.99007225036621, 1e-12);
}

// The analog prototypes of the two stages, from the standard's shelf and
// high-pass parameters, with the corner pre-warped to the rate. The bilinear
// map s = 2 fs (1 - 1/z) / (1 + 1/z) sends z = exp(j w) to s = j 2 fs tan(w / 2),
// so the digital response must equal the prototype's there.
struct KPrototype {
  static constexpr double kShelfHz = 1681.974450955533;
  static constexpr double kShelfDb = 3.999843853973347;
  static constexpr double kShelfQ = 0.7071752369554196;
  static constexpr double kHighPassHz = 38.13547087602444;
  static constexpr double kHighPassQ = 0.5003270373238773;

  double fs;
  double shelfW = 2.0 * fs * std::tan(kPi * kShelfHz / fs);
  double highPassW = 2.0 * fs * std::tan(kPi * kHighPassHz / fs);
  double vh = std::pow(10.0, kShelfDb / 20.0);
  double vb = std::pow(vh, 0.4996667741545416);  // the mid-band gain of the shelf

  // Numerator {s^2, s, 1} and denominator of each stage in s.
  std::array<double, 3> shelfB() const { return {vh, vb * shelfW / kShelfQ, shelfW * shelfW}; }
  std::array<double, 3> shelfA() const { return {1.0, shelfW / kShelfQ, shelfW * shelfW}; }
  std::array<double, 3> highPassB() const { return {1.0, 0.0, 0.0}; }
  std::array<double, 3> highPassA() const { return {1.0, highPassW / kHighPassQ, highPassW * highPassW}; }

  // p(s) (1 + 1/z)^2 with s = c (1 - 1/z) / (1 + 1/z), as powers of 1/z.
  std::array<double, 3> mapped(const std::array<double, 3>& p) const {
    const double c = 2.0 * fs;
    return {p[0] * c * c + p[1] * c + p[2], 2.0 * (p[2] - p[0] * c * c), p[0] * c * c - p[1] * c + p[2]};
  }

  // The standard keeps the high-pass numerator at {1, -2, 1}: the mapped
  // numerator (1 - 1/z)^2 c^2 is scaled by 1 / c^2 instead of 1 / a0.
  zd::BiquadCoeffs shelf() const { return section(mapped(shelfB()), mapped(shelfA()), mapped(shelfA())[0]); }
  zd::BiquadCoeffs highPass() const {
    return section(mapped(highPassB()), mapped(highPassA()), 4.0 * fs * fs);
  }
  static zd::BiquadCoeffs section(const std::array<double, 3>& b, const std::array<double, 3>& a, double bScale) {
    return {b[0] / bScale, b[1] / bScale, b[2] / bScale, a[1] / a[0], a[2] / a[0]};
  }

  // dB of both stages at hz, the high-pass with the same numerator scaling.
  double db(double hz) const {
    const std::complex<double> s(0.0, 2.0 * fs * std::tan(kPi * hz / fs));
    const auto eval = [&s](const std::array<double, 3>& p) { return (p[0] * s + p[1]) * s + p[2]; };
    const double hpScale = mapped(highPassA())[0] / (4.0 * fs * fs);
    return 20.0 * std::log10(std::abs(eval(shelfB()) / eval(shelfA()) * eval(highPassB()) / eval(highPassA())) *
                             hpScale);
  }
};

double sectionDb(const zd::BiquadCoeffs& c, double hz, double fs) {
  const std::complex<double> zi = std::polar(1.0, -2.0 * kPi * hz / fs);
  return 20.0 * std::log10(std::abs((c.b0 + (c.b1 + c.b2 * zi) * zi) / (1.0 + (c.a1 + c.a2 * zi) * zi)));
}

// At every rate the coefficients are the bilinear transform of the standard's
// parameters, and the response is the prototype's at the pre-warped frequency:
// the +4 dB shelf above a few kHz and the high-pass cut below 100 Hz.
TEST(KWeightingDesign, IsTheBilinearTransformOfThePrototypesAtAnyRate) {
  for (const double fs : {44100.0, 48000.0, 96000.0}) {
    const KPrototype k{fs};
    zd::BiquadCoeffs shelf, hp;
    zd::designKWeighting(fs, shelf, hp);
    const zd::BiquadCoeffs wantShelf = k.shelf(), wantHp = k.highPass();
    const double got[] = {shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2, hp.b0, hp.b1, hp.b2, hp.a1, hp.a2};
    const double want[] = {wantShelf.b0, wantShelf.b1, wantShelf.b2, wantShelf.a1, wantShelf.a2,
                           wantHp.b0,    wantHp.b1,    wantHp.b2,    wantHp.a1,    wantHp.a2};
    for (std::size_t i = 0; i < std::size(got); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << fs << " #" << i;

    for (const double hz : {20.0, 38.0, 100.0, 500.0, 1000.0, 1682.0, 4000.0, 10000.0, 0.45 * fs}) {
      const double db = sectionDb(shelf, hz, fs) + sectionDb(hp, hz, fs);
      EXPECT_NEAR(db, k.db(hz), 1e-9) << fs << " " << hz << " Hz";
    }
    const double hpGainDb = 20.0 * std::log10(k.mapped(k.highPassA())[0] / (4.0 * fs * fs));
    EXPECT_NEAR(sectionDb(shelf, 10000.0, fs) + sectionDb(hp, 10000.0, fs), KPrototype::kShelfDb + hpGainDb, 0.1) << fs;
    EXPECT_LT(sectionDb(shelf, 20.0, fs) + sectionDb(hp, 20.0, fs), -10.0) << fs;
  }
}

// Integrated loudness against libebur128: mono equal, stereo (channel mean)
// 10 log10(2) under the channel sum. 0.01 LU covers the float rounding between
// the stages that libebur128 does not do.
TEST(LoudnessIntegrated, AgreesWithLibebur128) {
  std::printf("seed %u\n", kSeed);
  for (double fs : {44100.0, 48000.0, 96000.0}) {
    const auto left = takeLike(fs, 9.0, kSeed);
    const auto right = takeLike(fs, 9.0, kSeed + 1u);
    Ebur128 mono(1, static_cast<unsigned long>(fs), EBUR128_MODE_I);
    mono.add(left, nullptr, 0, left.size());
    const float ours = zd::measureIntegratedLoudness(left.data(), nullptr, static_cast<std::int64_t>(left.size()), fs);
    EXPECT_NEAR(ours, mono.global(), 0.01) << fs;

    Ebur128 stereo(2, static_cast<unsigned long>(fs), EBUR128_MODE_I);
    stereo.add(left, &right, 0, left.size());
    const float oursStereo =
        zd::measureIntegratedLoudness(left.data(), right.data(), static_cast<std::int64_t>(left.size()), fs);
    EXPECT_NEAR(oursStereo, stereo.global() - 3.0103, 0.01) << fs;
  }
}

TEST(LoudnessIntegrated, EdgeCases) {
  const double fs = 48000.0;
  // Same content in both channels reads as the mono signal.
  const auto x = takeLike(fs, 4.0, kSeed + 2u);
  const auto n = static_cast<std::int64_t>(x.size());
  EXPECT_FLOAT_EQ(zd::measureIntegratedLoudness(x.data(), x.data(), n, fs),
                  zd::measureIntegratedLoudness(x.data(), nullptr, n, fs));

  // Full-scale 1 kHz sine: -3.01 dB of power, K-weighting gain near 0 dB there.
  std::vector<float> sine(48000 * 3);
  for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / fs));
  EXPECT_NEAR(zd::measureIntegratedLoudness(sine.data(), nullptr, static_cast<std::int64_t>(sine.size()), fs), -3.01, 0.02);

  // Too short (3 blocks and a partial one), silent, and empty: not measurable.
  EXPECT_EQ(zd::measureIntegratedLoudness(sine.data(), nullptr, 4 * 4800 - 1, fs), -100.0f);
  const std::vector<float> silence(48000, 0.0f);
  EXPECT_EQ(zd::measureIntegratedLoudness(silence.data(), nullptr, 48000, fs), -100.0f);
  EXPECT_EQ(zd::measureIntegratedLoudness(sine.data(), nullptr, 0, fs), -100.0f);
}

TEST(LoudnessGating, GatedLoudnessRules) {
  const double p = 0.01;  // -20.691 LUFS per block
  EXPECT_EQ(zd::gatedLoudness(std::vector<double>{p, p, p}), -100.0f);
  EXPECT_NEAR(zd::gatedLoudness(std::vector<double>{p, p, p, p}), 10.0 * std::log10(p) - 0.691, 1e-5);
  // Everything under -70 LUFS: nothing passes the absolute gate.
  EXPECT_EQ(zd::gatedLoudness(std::vector<double>(20, 1e-8)), -100.0f);
  // Eight loud blocks, then four 20 LU down: the last window (all quiet) falls
  // under the relative gate, the mixed ones before it stay.
  std::vector<double> loudAndQuiet(8, p);
  loudAndQuiet.insert(loudAndQuiet.end(), 4, p * 0.01);
  const double q = p * 0.01;
  const double keptMean = (5 * p + (3 * p + q) / 4 + (2 * p + 2 * q) / 4 + (p + 3 * q) / 4) / 8.0;
  EXPECT_NEAR(zd::gatedLoudness(loudAndQuiet), 10.0 * std::log10(keptMean) - 0.691, 1e-4);
  EXPECT_EQ(zd::gatedLoudness(std::vector<double>{}), -100.0f);
}

TEST(LoudnessBlocks, BlockLevels) {
  struct Row {
    double fs;
    std::size_t block;
    int per100;
  };
  const Row rows[] = {{48000.0, 48, 100}, {44100.0, 44, 100}, {6000.0, 8, 75}};
  for (const Row& r : rows) {
    std::vector<float> x(static_cast<std::size_t>(r.fs * 0.5) + 5);
    std::mt19937 rng(kSeed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (float& v : x) v = d(rng);
    x[3 * r.block + 1] = -0.9f;
    zd::BlockLevels levels;
    levels.peaks.assign(3, 9.0f);  // replaced, not appended to
    zd::measureBlockLevels(levels, x, r.fs);
    EXPECT_EQ(levels.peaks.size(), x.size() / r.block) << r.fs;
    EXPECT_EQ(levels.powers.size(), levels.peaks.size()) << r.fs;
    EXPECT_DOUBLE_EQ(levels.blockSeconds, static_cast<double>(r.block) / r.fs) << r.fs;
    EXPECT_EQ(levels.blocksPer100ms, r.per100) << r.fs;
    EXPECT_EQ(levels.peaks[3], 0.9f) << r.fs;
    // Block powers are the K-weighted mean squares.
    const auto y = zd::kWeight(x, r.fs);
    double sum = 0.0;
    for (std::size_t i = 5 * r.block; i < 6 * r.block; ++i) sum += static_cast<double>(y[i]) * y[i];
    EXPECT_NEAR(levels.powers[5], sum / r.block, 1e-6 * sum / r.block) << r.fs;
  }
  zd::BlockLevels empty;
  zd::measureBlockLevels(empty, std::vector<float>{}, 48000.0);
  EXPECT_TRUE(empty.peaks.empty());
  EXPECT_TRUE(zd::kWeight(std::vector<float>{}, 48000.0).empty());
}

// The live meter against libebur128 at every block boundary, fed in uneven
// pieces: momentary and short-term within 0.01 LU (the meter sums the
// channels as BS.1770 does), -70 until 4 and 30 blocks; true peak within 0.3 dB.
TEST(LoudnessMeter, FollowsLibebur128AtBlockBoundaries) {
  const double fs = 48000.0;
  const auto left = takeLike(fs, 6.0, kSeed + 3u);
  auto right = takeLike(fs, 6.0, kSeed + 4u);
  for (float& v : right) v = std::fabs(v) < 0.001f ? 0.2f * v + 0.001f : v;  // keep every window above -70
  std::vector<float> quiet(left);
  for (float& v : quiet) v = 0.3f * v + 0.01f;

  for (const bool stereo : {true, false}) {
    const std::vector<float>& l = stereo ? left : quiet;
    Ebur128 ref(stereo ? 2 : 1, 48000, EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK);
    zd::LoudnessMeter meter;
    meter.prepare(fs);
    ASSERT_EQ(meter.blockLength, 4800);
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> piece(1, 1500);
    std::size_t fed = 0;
    std::uint64_t momentaryEntries = 0, shortTermEntries = 0;
    for (int block = 1; block <= static_cast<int>(l.size() / 4800); ++block) {
      const std::size_t end = static_cast<std::size_t>(block) * 4800;
      while (fed < end) {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(piece(rng)), end - fed);
        EXPECT_EQ(meter.feed(l.data() + fed, stereo ? right.data() + fed : nullptr, static_cast<std::int64_t>(n)),
                  static_cast<std::int64_t>(n));
        fed += n;
      }
      ref.add(l, stereo ? &right : nullptr, end - 4800, 4800);
      ASSERT_EQ(meter.blockCount, block);
      double m, s;
      ebur128_loudness_momentary(ref.st, &m);
      ebur128_loudness_shortterm(ref.st, &s);
      // A mono feed counts the channel twice; libebur128's mono does not.
      const double offset = stereo ? 0.0 : 3.0103;
      if (block >= 4 && m + offset >= -70.0) ++momentaryEntries;
      if (block >= 30 && s + offset >= -70.0) ++shortTermEntries;
      if (block < 4) {
        EXPECT_EQ(meter.momentary, -70.0f);
      } else {
        EXPECT_NEAR(meter.momentary, m + offset, 0.01) << "block " << block;
      }
      if (block < 30) {
        EXPECT_EQ(meter.shortTerm, -70.0f) << "block " << block;
      } else {
        EXPECT_NEAR(meter.shortTerm, s + offset, 0.01) << "block " << block;
      }
    }
    double tpl = 0.0, tpr = 0.0;
    ebur128_true_peak(ref.st, 0, &tpl);
    if (stereo) ebur128_true_peak(ref.st, 1, &tpr);
    EXPECT_NEAR(20.0 * std::log10(meter.truePeakMax), 20.0 * std::log10(std::fmax(tpl, tpr)), 0.3);
    EXPECT_EQ(meter.totalSamples, static_cast<std::int64_t>(fed));
    // Histograms take every reading from -70 LUFS up.
    EXPECT_EQ(meter.momentaryTotal, momentaryEntries);
    EXPECT_EQ(meter.shortTermTotal, shortTermEntries);
  }
}

TEST(LoudnessMeter, HistogramBins) {
  struct Row {
    float lufs;
    int bin;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Row rows[] = {{-70.05f, -1}, {-70.0f, 0}, {-23.0f, 470}, {9.95f, 799}, {15.0f, 799},
                      {inf, 799},    {-inf, -1},  {std::numeric_limits<float>::quiet_NaN(), -1}};
  for (const Row& r : rows) EXPECT_EQ(zd::loudnessBin(r.lufs), r.bin) << r.lufs;

  // An infinite sample ends in the top bin or nowhere, never in a wild index.
  zd::LoudnessMeter meter;
  meter.prepare(48000.0);
  std::vector<float> x(4800 * 5, 0.1f);
  x[100] = inf;
  meter.feed(x.data(), nullptr, static_cast<std::int64_t>(x.size()));
  std::uint64_t counted = 0;
  for (int b = 0; b < zd::LoudnessMeter::kBins; ++b) counted += meter.momentaryCount[b];
  EXPECT_EQ(counted, meter.momentaryTotal);
  EXPECT_LE(meter.momentaryTotal, 2u);
}

TEST(LoudnessMeter, PrepareAndPeaks) {
  struct Row {
    double fs;
    int blockLength;
  };
  for (const Row& r : {Row{48000.0, 4800}, Row{44100.0, 4410}, Row{100.0, 16}, Row{165.0, 17}}) {
    zd::LoudnessMeter meter;
    meter.prepare(r.fs);
    EXPECT_EQ(meter.blockLength, r.blockLength) << r.fs;
  }

  // A full-scale sine at fs/4 with phase 45 degrees: every sample is +-0.707,
  // the half-sample point falls on the crest.
  zd::LoudnessMeter meter;
  meter.prepare(48000.0);
  std::vector<float> x(2000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(kPi / 2.0 * i + kPi / 4.0));
  meter.feed(x.data(), nullptr, static_cast<std::int64_t>(x.size()));
  EXPECT_NEAR(meter.samplePeakMax, 0.7071f, 1e-4);
  EXPECT_NEAR(meter.truePeakMax, 1.0f, 0.02);  // the short kernel's pass-band ripple near fs/4
  EXPECT_NEAR(meter.sumLeft, meter.sumRight, 1e-12);

  // The true-peak reading lags its input by six samples.
  // The true-peak reading lags its input by six samples: an impulse reads 1
  // (its own sample) on the seventh push, and less than 1 before.
  zd::LoudnessMeter::TruePeakRing ring{};
  for (int i = 0; i < 12; ++i) {
    const float v = zd::LoudnessMeter::truePeak(ring, i == 0 ? 1.0f : 0.0f);
    if (i == 6) {
      EXPECT_EQ(v, 1.0f);
    } else {
      EXPECT_LT(v, 1.0f) << i;
    }
  }

  // prepare resets readings, histograms and peaks.
  meter.prepare(48000.0);
  EXPECT_EQ(meter.momentaryMax, -70.0f);
  EXPECT_EQ(meter.truePeakMax, 0.0f);
  EXPECT_EQ(meter.totalSamples, 0);
}

// Against ffmpeg's ebur128 filter on sox-made pink noise (ffmpeg prints one
// decimal, hence 0.1 LU): mono, and stereo where ffmpeg sums the channels.
TEST(LoudnessFixture, SoxPinkNoiseAgreesWithFfmpeg) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  const std::string dir = zd::test::makeTempFolder("pink");
  for (const int channels : {1, 2}) {
    const std::string wav = dir + "/pink" + std::to_string(channels) + ".wav";
    const std::string raw = dir + "/pink" + std::to_string(channels) + ".f32";
    ASSERT_EQ(zd::test::runCommand("sox -n -r 48000 -c " + std::to_string(channels) + " -b 24 '" + wav +
                                   "' synth 5 pinknoise gain -20"),
              0);
    ASSERT_EQ(zd::test::runCommand("sox '" + wav + "' -t f32 '" + raw + "'"), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> interleaved;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) interleaved.push_back(v);
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      left[i] = interleaved[i * static_cast<std::size_t>(channels)];
      if (channels == 2) right[i] = interleaved[2 * i + 1];
    }
    const float ours = zd::measureIntegratedLoudness(left.data(), channels == 2 ? right.data() : nullptr,
                                                     static_cast<std::int64_t>(frames), 48000.0);
    const std::string report =
        zd::test::captureCommand("ffmpeg -hide_banner -nostats -i '" + wav + "' -af ebur128 -f null - 2>&1");
    const std::size_t at = report.rfind("I:");
    ASSERT_NE(at, std::string::npos) << report;
    const double ffmpegLufs = std::stod(report.substr(at + 2));
    const double channelSum = channels == 2 ? 3.0103 : 0.0;
    EXPECT_NEAR(ours + channelSum, ffmpegLufs, 0.1) << channels << " channels";
  }
}

}  // namespace
