// The song analyzer: its layout per rate, the frame analysis, the measurement, and the
// gated loudness and percentile rules it measures with; loudness, range and true peak
// against libebur128 on sox-made songs.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "master/CountingNew.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "master/analysis/GatedLoudness.hpp"
#include "master/analysis/HistogramPercentile.hpp"
#include "master/Measurement.hpp"
#include "master/analysis/SongAnalyzer.hpp"
#include "master/Tables.hpp"
#include "support/TestSupport.hpp"

namespace {

using zd::master::Measurement;
using zd::master::SongAnalyzer;
namespace m = zd::master::measure;

struct Stereo {
  std::vector<float> left, right;
};

std::vector<float> whiteNoise(std::size_t n, float rms, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, rms);
  std::vector<float> x(n);
  for (float& v : x) v = g(rng);
  return x;
}

std::vector<float> sine(std::size_t n, double hz, double fs, double amplitude) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / fs));
  return x;
}

void feed(SongAnalyzer& a, const std::vector<float>& left, const std::vector<float>* right, int block) {
  for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - at));
    a.process(left.data() + at, right != nullptr ? right->data() + at : nullptr, n);
  }
}

Measurement measured(const SongAnalyzer& a) {
  Measurement out;
  a.measure(out);
  return out;
}

// ---------------------------------------------------------------- gated loudness

struct Histogram {
  double energy[zd::master::kLoudnessHistogramBins] = {};
  std::uint32_t count[zd::master::kLoudnessHistogramBins] = {};
  void add(double lufs, std::uint32_t blocks) {
    const int b = zd::loudnessBin(static_cast<float>(lufs));
    energy[b] += blocks * std::pow(10.0, (lufs + 0.691) / 10.0);
    count[b] += blocks;
  }
};

// Hand-filled histograms, worked out from the gating rule: the relative gate sits 10 LU
// under the loudness of every block, and blocks under it drop out.
TEST(GatedLoudness, RelativeGateDropsBlocksMoreThanTenLuUnderTheMean) {
  {
    Histogram h;
    const zd::master::GatedLoudness g = zd::master::gatedLoudness(h.energy, h.count);
    EXPECT_EQ(g.lufs, -70.0);
    EXPECT_EQ(g.blocks, 0u);
  }
  {
    // Mean of the two is −22.4 LUFS, the gate −32.4: the −35 blocks drop out.
    Histogram h;
    h.add(-20.05, 10);
    h.add(-35.05, 10);
    const zd::master::GatedLoudness g = zd::master::gatedLoudness(h.energy, h.count);
    EXPECT_NEAR(g.lufs, -20.05, 1e-9);
    EXPECT_EQ(g.blocks, 10u);
  }
  {
    // −27 lies inside the gate (mean about −22.4, gate about −32): both count, energy-weighted.
    Histogram h;
    h.add(-20.05, 10);
    h.add(-27.05, 10);
    const double expected = 10.0 * std::log10(0.5 * (std::pow(10.0, -20.05 / 10.0) + std::pow(10.0, -27.05 / 10.0)));
    const zd::master::GatedLoudness g = zd::master::gatedLoudness(h.energy, h.count);
    EXPECT_NEAR(g.lufs, expected, 1e-9);
    EXPECT_EQ(g.blocks, 20u);
  }
}

// The meter's momentary histogram gated this way agrees with libebur128's integrated
// loudness on a signal whose quiet third falls under the relative gate.
TEST(GatedLoudness, AgreesWithLibebur128OnTheMetersHistogram) {
  constexpr double fs = 48000.0;
  std::vector<float> x;
  for (const float rms : {0.1f, 0.04f, 0.002f}) {
    const std::vector<float> part = whiteNoise(static_cast<std::size_t>(8 * fs), rms, 7u);
    x.insert(x.end(), part.begin(), part.end());
  }
  zd::LoudnessMeter meter;
  meter.prepare(fs);
  meter.feed(x.data(), nullptr, static_cast<std::int64_t>(x.size()));
  const zd::master::GatedLoudness g = zd::master::gatedLoudness(meter.momentaryEnergy, meter.momentaryCount);

  ebur128_state* st = ebur128_init(2, 48000, EBUR128_MODE_I);
  std::vector<float> both(2 * x.size());
  for (std::size_t i = 0; i < x.size(); ++i) both[2 * i] = both[2 * i + 1] = x[i];
  ebur128_add_frames_float(st, both.data(), x.size());
  double reference = 0.0;
  ebur128_loudness_global(st, &reference);
  ebur128_destroy(&st);
  // 0.1 LU: the histogram bins are 0.1 LU wide and the gate starts at a bin edge.
  EXPECT_NEAR(g.lufs, reference, 0.1);
}

// ---------------------------------------------------------------- percentile rule

TEST(HistogramPercentile, FirstBinWhoseRunningCountReachesNpInSinglePrecision) {
  // n = 10: 10·0.1f and 10·0.99f round to 1 and 9.9 in float (in double 0.1f·10 lies just
  // above 1, which would move the 10th percentile to bin 3).
  const std::uint64_t ten[5] = {0, 1, 0, 8, 1};
  // n = 100: 100·0.99f rounds to 99 in float, reached at bin 2 (in double it would need bin 3).
  const std::uint64_t hundred[4] = {1, 0, 98, 1};
  const std::uint64_t empty[3] = {0, 0, 0};
  struct Case {
    const std::uint64_t* counts;
    int bins;
    float p;
    int bin;
  };
  const Case cases[] = {
      {ten, 5, 0.1f, 1},     {ten, 5, 0.5f, 3},     {ten, 5, 0.9f, 3}, {ten, 5, 0.95f, 4},
      {ten, 5, 0.99f, 4},    {hundred, 4, 0.01f, 0}, {hundred, 4, 0.99f, 2}, {hundred, 4, 0.5f, 2},
      {empty, 3, 0.5f, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zd::master::firstBinReaching(c.counts, c.bins, c.p), c.bin) << "p " << c.p << " bins " << c.bins;
}

// ---------------------------------------------------------------- prepare

TEST(SongAnalyzerPrepare, FrameLengthFollowsTheRate) {
  const struct {
    double fs;
    int n;
  } cases[] = {{8000.0, 8192},    {44100.0, 8192},   {48000.0, 8192},   {50000.0, 8192},
               {50001.0, 16384},  {96000.0, 16384},  {100000.0, 16384}, {100001.0, 32768},
               {192000.0, 32768}};
  for (const auto& c : cases) {
    SongAnalyzer a;
    a.prepare(c.fs);
    EXPECT_EQ(a.frameLength(), c.n) << c.fs;
    EXPECT_EQ(a.hop(), c.n / 4) << c.fs;
    EXPECT_EQ(a.window().size(), static_cast<std::size_t>(c.n)) << c.fs;
  }
}

// The window is the half-sample-offset Hann, whose mean square 3/8 the level constant
// relies on; every bin inside the band grid shares its width out completely; regions,
// report-band ranges and the low-end bin follow the bin centres.
TEST(SongAnalyzerPrepare, WindowBinBandsRegionsAndRanges) {
  for (const double fs : {32000.0, 48000.0, 96000.0}) {
    SongAnalyzer a;
    a.prepare(fs);
    const int n = a.frameLength();
    const std::vector<float>& w = a.window();
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
      squares += static_cast<double>(w[static_cast<std::size_t>(i)]) * w[static_cast<std::size_t>(i)];
      ASSERT_FLOAT_EQ(w[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(n - 1 - i)]) << i;
    }
    EXPECT_NEAR(squares / n, 0.375, 1e-9) << fs;
    EXPECT_GT(w[0], 0.0f);

    const double width = fs / n;
    const double gridLow = zd::master::thirdOctaveLowEdgeHz(0);
    const double gridHigh = zd::master::thirdOctaveHighEdgeHz(30);
    for (int i = 0; i <= n / 2; ++i) {
      const double f = i * width;
      const SongAnalyzer::BinBands& bb = a.binBands()[static_cast<std::size_t>(i)];
      double share = 0.0;
      for (int j = 0; j < bb.count; ++j) {
        share += bb.weight[j];
        if (j > 0) {
          EXPECT_EQ(bb.band[j], bb.band[j - 1] + 1) << "bin " << i;
        }
      }
      if (i >= 1 && f - width / 2 >= gridLow && f + width / 2 <= gridHigh) {
        EXPECT_NEAR(share, 1.0, 1e-6) << "bin " << i;
      }
      if (i == 0 || f + width / 2 <= gridLow || f - width / 2 >= gridHigh) {
        EXPECT_EQ(bb.count, 0) << "bin " << i;
      }
      const int expected = (i == 0 || f < 20.0 || f > 20000.0) ? -1 : f < 120.0 ? 0 : f < 3000.0 ? 1 : 2;
      EXPECT_EQ(a.binRegions()[static_cast<std::size_t>(i)], expected) << "bin " << i << " at " << fs;
    }
  }
  // Worked by hand at 48 kHz (N 8192, 5.859375 Hz a bin) and 32 kHz (3.90625 Hz, where
  // the air band's 20 kHz lies above the half rate).
  SongAnalyzer a;
  a.prepare(48000.0);
  EXPECT_EQ(a.lowEndBin(), 20);  // 120 / 5.859375 = 20.48
  EXPECT_EQ(a.reportBandBins()[0].first, 4);   // 20 Hz: 3.41 up
  EXPECT_EQ(a.reportBandBins()[0].last, 10);   // 60 Hz: 10.24 down
  EXPECT_EQ(a.reportBandBins()[8].first, 1536);  // 9 kHz exactly
  EXPECT_EQ(a.reportBandBins()[8].last, 3413);   // 20 kHz: 3413.3 down
  a.prepare(32000.0);
  EXPECT_EQ(a.reportBandBins()[8].last, 4096);
  EXPECT_EQ(a.lowEndBin(), 30);  // 120 / 3.90625 = 30.72
}

// ---------------------------------------------------------------- frames

TEST(SongAnalyzerFrames, SilenceIsCountedButNeverAnalysed) {
  SongAnalyzer a;
  a.prepare(48000.0);
  const std::vector<float> zeros(3 * 48000, 0.0f);
  feed(a, zeros, &zeros, 1000);
  a.process(zeros.data(), zeros.data(), 0);
  const Measurement out = measured(a);
  EXPECT_EQ(a.meter().totalSamples, 3 * 48000);
  EXPECT_FLOAT_EQ(out[m::kSeconds], 3.0f);
  EXPECT_EQ(out[m::kActiveFrames], 0.0f);
  EXPECT_EQ(out[m::kValid], 0.0f);
  EXPECT_EQ(out[m::kIntegratedLufs], -70.0f);
  EXPECT_EQ(out[m::kCorrelation], 1.0f);
  EXPECT_EQ(out[m::kDcLeft], -200.0f);  // nothing in it: −300, limited when sanitised
  EXPECT_EQ(out[m::kRegionP50], -110.0f);
  EXPECT_EQ(out[m::kReportBandMedian], -70.0f);
}

// Identical channels and a null right channel are one signal: no side at all.
TEST(SongAnalyzerFrames, IdenticalChannelsAndMonoHaveNoSide) {
  const std::vector<float> x = whiteNoise(5 * 48000, 0.1f, 3u);
  for (const bool mono : {false, true}) {
    SongAnalyzer a;
    a.prepare(48000.0);
    feed(a, x, mono ? nullptr : &x, 4096);
    const Measurement out = measured(a);
    EXPECT_EQ(out[m::kValid], 1.0f) << mono;
    EXPECT_NEAR(out[m::kCorrelation], 1.0f, 1e-6f) << mono;
    EXPECT_NEAR(out[m::kMonoLoss], 0.0f, 1e-6f) << mono;
    EXPECT_EQ(out[m::kLowSideToMid], -100.0f) << mono;
    EXPECT_EQ(out[m::kSideToMid], -100.0f) << mono;
    for (int k = 0; k < zd::master::kThirdOctaveBands; ++k) EXPECT_EQ(out[m::kBandSideToMid + k], -60.0f) << k;
  }
}

// Decorrelated channels: the correlation is the mean of the per-hop correlations, and a
// channel in anti-phase gives −1.
TEST(SongAnalyzerFrames, CorrelationOfOppositeAndIndependentChannels) {
  const std::vector<float> l = whiteNoise(5 * 48000, 0.1f, 11u);
  std::vector<float> r = l;
  for (float& v : r) v = -v;
  SongAnalyzer a;
  a.prepare(48000.0);
  feed(a, l, &r, 4096);
  Measurement out = measured(a);
  EXPECT_NEAR(out[m::kCorrelation], -1.0f, 1e-6f);
  EXPECT_EQ(out[m::kMonoLoss], -60.0f);  // no mid at all

  const std::vector<float> other = whiteNoise(5 * 48000, 0.1f, 12u);
  a.prepare(48000.0);
  feed(a, l, &other, 4096);
  out = measured(a);
  EXPECT_NEAR(out[m::kCorrelation], 0.0f, 0.05f);
  EXPECT_NEAR(out[m::kSideToMid], 0.0f, 0.1f);
  EXPECT_NEAR(out[m::kMonoLoss], -3.0103f, 0.05f);
}

// A 1 kHz sine sits in band 17; leakage of the window into bands two thirds away or more
// stays 30 dB down.
TEST(SongAnalyzerFrames, SineFillsItsThirdOctave) {
  for (const double fs : {44100.0, 48000.0, 96000.0}) {
    SongAnalyzer a;
    a.prepare(fs);
    const std::vector<float> x = sine(static_cast<std::size_t>(3 * fs), 1000.0, fs, 0.5);
    feed(a, x, &x, 2048);
    const Measurement out = measured(a);
    EXPECT_NEAR(out[m::kBandLevel + 17], 0.0f, 0.1f) << fs;
    for (int k = 0; k < zd::master::kThirdOctaveBands; ++k) {
      if (std::abs(k - 17) >= 2) {
        EXPECT_LE(out[m::kBandLevel + k], -30.0f) << "band " << k << " at " << fs;
      }
    }
    // The whole frame is 1 kHz: the mids report band holds all of it.
    EXPECT_NEAR(out[m::kReportBandMedian + 4], -0.25f, 0.26f) << fs;
  }
}

// A frame under −70 dB counts nothing and leaves the hop sums to the next frame: quiet
// anti-phase audio followed by one hop of an in-phase burst is counted as one frame whose
// correlation covers every sample since the start.
TEST(SongAnalyzerFrames, QuietFramesLeaveTheirHopSumsToTheNextFrame) {
  constexpr double fs = 48000.0;
  SongAnalyzer a;
  a.prepare(fs);
  const int hop = a.hop();
  const double quiet = std::sqrt(2.0 * std::pow(10.0, -7.2));  // a sine at −72 dB mean square
  const std::vector<float> tone = sine(static_cast<std::size_t>(hop) * 470, 1000.0, fs, quiet);
  std::vector<float> l = tone, r = tone;
  for (float& v : r) v = -v;
  const std::vector<float> burst = sine(static_cast<std::size_t>(hop), 1000.0, fs, std::sqrt(2.0) * 0.00316);
  l.insert(l.end(), burst.begin(), burst.end());
  r.insert(r.end(), burst.begin(), burst.end());

  feed(a, l, &r, hop);
  const Measurement out = measured(a);
  ASSERT_EQ(out[m::kActiveFrames], 1.0f);
  double lr = 0.0, ll = 0.0, rr = 0.0;
  for (std::size_t i = 0; i < l.size(); ++i) {
    lr += static_cast<double>(l[i]) * r[i];
    ll += static_cast<double>(l[i]) * l[i];
    rr += static_cast<double>(r[i]) * r[i];
  }
  const double expected = lr / std::sqrt(ll * rr);
  ASSERT_LT(expected, -0.2);  // the quiet part outweighs the burst
  EXPECT_NEAR(out[m::kCorrelation], expected, 1e-5);
}

// Frames see the meter as it stands at the end of their block: a loud part followed by a
// quiet one passes the statistics gate hop by hop, but not at all when fed as one block
// that ends in the quiet part.
TEST(SongAnalyzerFrames, StatisticsGateReadsTheMeterAtTheBlocksEnd) {
  constexpr double fs = 48000.0;
  std::vector<float> x = whiteNoise(static_cast<std::size_t>(10 * fs), 0.1f, 5u);
  const std::vector<float> soft = whiteNoise(static_cast<std::size_t>(10 * fs), 0.006f, 6u);
  x.insert(x.end(), soft.begin(), soft.end());

  SongAnalyzer byHop, whole;
  byHop.prepare(fs);
  whole.prepare(fs);
  feed(byHop, x, &x, byHop.hop());
  feed(whole, x, &x, static_cast<int>(x.size()));
  EXPECT_EQ(byHop.framesAnalysed(), whole.framesAnalysed());
  EXPECT_GT(byHop.framesInStatistics(), 200);
  EXPECT_EQ(whole.framesInStatistics(), 0);
}

// ---------------------------------------------------------------- measure

// The whole-song path (the meter a block ahead, the frames' spectra side by side, the peaks in
// chunks) measures what process measures over the same blocks, every value to the bit: on a
// song with a stretch under the frame floor (its hop sums carried), a loud part and a soft one
// (the statistics gate), an offset (the sums) and a pair of loud samples either side of a peak
// chunk's start, whose inter-sample peak is read from the history before the chunk.
TEST(SongAnalyzerMeasure, TheWholeSongPathMeasuresWhatProcessMeasures) {
  constexpr double fs = 48000.0;
  constexpr int kBlock = 16384;
  std::vector<float> l = whiteNoise(static_cast<std::size_t>(6 * fs), 0.1f, 31u);
  std::vector<float> r = whiteNoise(l.size(), 0.1f, 32u);
  const std::vector<float> quiet = sine(static_cast<std::size_t>(3 * fs), 1000.0, fs, 3e-4);
  const std::vector<float> softL = whiteNoise(static_cast<std::size_t>(4 * fs) + 777, 0.006f, 33u);
  const std::vector<float> softR = whiteNoise(softL.size(), 0.006f, 34u);
  l.insert(l.end(), quiet.begin(), quiet.end());
  for (const float v : quiet) r.push_back(-v);
  l.insert(l.end(), softL.begin(), softL.end());
  r.insert(r.end(), softR.begin(), softR.end());
  for (float& v : l) v += 0.01f;
  r[2 * 65536 - 1] = 0.8f;
  r[2 * 65536] = 0.8f;
  const auto frames = static_cast<std::int64_t>(l.size());

  SongAnalyzer byProcess, whole;
  byProcess.prepare(fs);
  whole.prepare(fs);
  feed(byProcess, l, &r, kBlock);
  for (std::int64_t at = 0; at < frames; at += kBlock) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, frames - at));
    const SongAnalyzer::FrameGate gate = whole.feedMeter(l.data() + at, r.data() + at, n);
    whole.feedSongFrames(l.data(), r.data(), at, n, gate);
  }
  float truePeak = 0.0f, samplePeak = 0.0f;
  SongAnalyzer::songPeaks(l.data(), r.data(), frames, truePeak, samplePeak);
  whole.addPeaks(truePeak, samplePeak);

  const Measurement a = measured(byProcess);
  const Measurement b = measured(whole);
  ASSERT_GT(a[m::kActiveFrames], 0.0f);
  ASSERT_LT(byProcess.framesInStatistics(), byProcess.framesAnalysed());  // the gate dropped frames
  EXPECT_EQ(whole.framesAnalysed(), byProcess.framesAnalysed());
  EXPECT_EQ(whole.framesInStatistics(), byProcess.framesInStatistics());
  for (int i = 0; i < Measurement::size(); ++i) {
    const float x = a[i], y = b[i];
    EXPECT_EQ(std::memcmp(&x, &y, sizeof(float)), 0) << i << ": " << x << " against " << y;
  }
}


TEST(SongAnalyzerMeasure, RepeatsWithoutChangingAndCoversWhatIsFedBetween) {
  constexpr double fs = 48000.0;
  const std::vector<float> l = whiteNoise(static_cast<std::size_t>(4 * fs), 0.05f, 21u);
  const std::vector<float> r = whiteNoise(static_cast<std::size_t>(4 * fs), 0.05f, 22u);
  const std::vector<float> l2 = whiteNoise(static_cast<std::size_t>(3 * fs), 0.2f, 23u);
  const std::vector<float> r2 = whiteNoise(static_cast<std::size_t>(3 * fs), 0.2f, 24u);

  SongAnalyzer a, reference;
  a.prepare(fs);
  reference.prepare(fs);
  feed(a, l, &r, 3000);
  feed(reference, l, &r, 3000);
  const Measurement first = measured(a);
  const Measurement again = measured(a);
  EXPECT_EQ(std::memcmp(first.data(), again.data(), sizeof(Measurement)), 0);

  feed(a, l2, &r2, 3000);
  feed(reference, l2, &r2, 3000);
  const Measurement second = measured(a);
  const Measurement whole = measured(reference);
  EXPECT_EQ(std::memcmp(second.data(), whole.data(), sizeof(Measurement)), 0);
  EXPECT_FLOAT_EQ(second[m::kSeconds], 7.0f);
  EXPECT_EQ(second[m::kActiveFrames], static_cast<float>((7 * 48000) / a.hop()));
  EXPECT_GT(second[m::kIntegratedLufs], first[m::kIntegratedLufs] + 6.0f);
  double shares = 0.0;
  for (int d = 0; d < zd::master::kLoudnessBins; ++d) shares += second[m::kLoudnessShare + d];
  EXPECT_NEAR(shares, 1.0, 1e-5);
}

TEST(SongAnalyzerMeasure, ProcessAllocatesNothingAfterPrepare) {
  SongAnalyzer a;
  a.prepare(48000.0);
  const std::vector<float> l = whiteNoise(96000, 0.1f, 1u), r = whiteNoise(96000, 0.1f, 2u);
  mastertest::CountedAllocations scope;
  int* volatile probe = new int(1);  // the counter is live
  delete probe;
  ASSERT_EQ(scope.count(), 1);
  feed(a, l, &r, 16384);
  feed(a, l, nullptr, 100);
  EXPECT_EQ(scope.count(), 1);
}

// ---------------------------------------------------------------- against libebur128

Stereo readRaw(const std::string& wav, int channels, const std::string& dir) {
  const std::string raw = dir + "/song.f32";
  EXPECT_EQ(zd::test::runCommand("sox " + zd::test::quoted(wav) + " -t f32 " + zd::test::quoted(raw)), 0);
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> all;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) all.push_back(v);
  Stereo s;
  const std::size_t frames = all.size() / static_cast<std::size_t>(channels);
  s.left.resize(frames);
  if (channels == 2) s.right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    s.left[i] = all[i * static_cast<std::size_t>(channels)];
    if (channels == 2) s.right[i] = all[2 * i + 1];
  }
  return s;
}

struct Reference {
  double integrated, range, truePeakDb;
};

// libebur128 on two channels (a mono song as two identical ones).
Reference ebur128Of(const Stereo& s, unsigned long fs) {
  ebur128_state* st = ebur128_init(2, fs, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  const std::vector<float>& right = s.right.empty() ? s.left : s.right;
  std::vector<float> both(2 * s.left.size());
  for (std::size_t i = 0; i < s.left.size(); ++i) {
    both[2 * i] = s.left[i];
    both[2 * i + 1] = right[i];
  }
  ebur128_add_frames_float(st, both.data(), s.left.size());
  Reference ref{};
  ebur128_loudness_global(st, &ref.integrated);
  ebur128_loudness_range(st, &ref.range);
  double tpl = 0.0, tpr = 0.0;
  ebur128_true_peak(st, 0, &tpl);
  ebur128_true_peak(st, 1, &tpr);
  ref.truePeakDb = 20.0 * std::log10(std::max(tpl, tpr));
  ebur128_destroy(&st);
  return ref;
}

// Pink noise, a song that steps from about −30 to about −15 LUFS after 20 s (sox's pink
// noise at −18 dB reads about −28.6 LUFS on two identical channels), and
// decorrelated stereo pink noise, each made by sox at three rates. Tolerances: 0.1 LU
// for the 0.1 LU histogram bins, 0.5 LU for the range read from bin centres, 0.3 dB
// for two different true-peak interpolators.
TEST(SongAnalyzerReference, LoudnessRangeAndTruePeakAgreeWithLibebur128) {
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = zd::test::makeTempFolder("songs");
  struct Song {
    const char* name;
    int channels;
    std::vector<std::string> parts;  // sox synth effects, one part each, joined in order
  };
  const Song songs[] = {
      {"pink", 1, {"synth 20 pinknoise gain -18"}},
      {"step", 1, {"synth 20 pinknoise gain -19.4", "synth 20 pinknoise gain -4.4"}},
      {"wide", 2, {"synth 20 pinknoise pinknoise gain -20"}},  // a generator per channel
  };
  for (const int fs : {44100, 48000, 96000}) {
    for (const Song& song : songs) {
      const std::string wav = dir + "/" + song.name + ".wav";
      std::string join = "sox";
      for (std::size_t p = 0; p < song.parts.size(); ++p) {
        const std::string part = dir + "/part" + std::to_string(p) + ".wav";
        ASSERT_EQ(zd::test::runCommand("sox -n -r " + std::to_string(fs) + " -c " + std::to_string(song.channels) +
                                       " -b 24 " + zd::test::quoted(part) + " " + song.parts[p]),
                  0);
        join += ' ';
        join += zd::test::quoted(part);
      }
      ASSERT_EQ(zd::test::runCommand(join + " " + zd::test::quoted(wav)), 0);
      const Stereo s = readRaw(wav, song.channels, dir);
      ASSERT_GT(s.left.size(), static_cast<std::size_t>(19 * fs));

      SongAnalyzer a;
      a.prepare(fs);
      feed(a, s.left, song.channels == 2 ? &s.right : nullptr, 1024);
      const Measurement out = measured(a);
      const Reference ref = ebur128Of(s, static_cast<unsigned long>(fs));
      std::string where = song.name;
      where += " at ";
      where += std::to_string(fs);
      EXPECT_EQ(out[m::kValid], 1.0f) << where;
      EXPECT_NEAR(out[m::kIntegratedLufs], ref.integrated, 0.1) << where;
      EXPECT_NEAR(out[m::kLra], ref.range, 0.5) << where;
      EXPECT_NEAR(out[m::kTruePeak], ref.truePeakDb, 0.3) << where;
      EXPECT_NEAR(out[m::kPlr], out[m::kTruePeak] - out[m::kIntegratedLufs], 1e-4) << where;
      if (song.channels == 2) {
        // Independent pink noise: the low bands keep a short stretch's correlation away from 0.
        EXPECT_NEAR(out[m::kCorrelation], 0.0f, 0.2f) << where;
      }
    }
  }
}

}  // namespace
