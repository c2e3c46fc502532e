// Lookahead limiter, true-peak estimator and peak meter: what the audio does
// (latency, unity at rest, ceilings, knee curve, release times, auto level),
// with true peaks checked by libebur128 and by analytic sine crests.
#include <gtest/gtest.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dsp/dynamics/Limiter.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/dynamics/PeakMeter.hpp"
#include "dsp/loudness/TruePeak.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

double toDb(double x) { return 20.0 * std::log10(std::max(x, 1e-15)); }

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
  explicit Stereo(std::size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
  std::size_t frames() const { return left.size(); }
};

// Uniform white noise in -1..1 from a fixed seed (the engine is the same on
// every machine, unlike the standard distributions).
std::vector<float> whiteNoise(std::size_t frames, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<float> out(frames);
  for (auto& x : out) x = static_cast<float>(gen() / 4294967296.0 * 2.0 - 1.0);
  return out;
}

// Pink noise through Paul Kellet's refined filter on seeded white noise,
// scaled so that its RMS is rmsDb.
std::vector<float> pinkNoise(std::size_t frames, std::uint32_t seed, double rmsDb) {
  const std::vector<float> white = whiteNoise(frames, seed);
  std::vector<double> pink(frames);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  double energy = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double w = white[i];
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    pink[i] = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    b6 = w * 0.115926;
    energy += pink[i] * pink[i];
  }
  const double scale = std::pow(10.0, rmsDb / 20.0) / std::sqrt(energy / static_cast<double>(frames));
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(pink[i] * scale);
  return out;
}

// True peak (linear, both channels) as libebur128 measures it.
double referenceTruePeak(const Stereo& s) {
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(kRate), EBUR128_MODE_TRUE_PEAK);
  std::vector<float> interleaved(2 * s.frames());
  for (std::size_t i = 0; i < s.frames(); ++i) {
    interleaved[2 * i] = s.left[i];
    interleaved[2 * i + 1] = s.right[i];
  }
  ebur128_add_frames_float(st, interleaved.data(), s.frames());
  double l = 0.0, r = 0.0;
  ebur128_true_peak(st, 0, &l);
  ebur128_true_peak(st, 1, &r);
  ebur128_destroy(&st);
  return std::max(l, r);
}

float samplePeak(const Stereo& s) {
  float m = 0.0f;
  for (std::size_t i = 0; i < s.frames(); ++i) m = std::max({m, std::fabs(s.left[i]), std::fabs(s.right[i])});
  return m;
}

void runLimiter(zd::Limiter& limiter, Stereo& s, int blockSize = 512) {
  for (std::size_t start = 0; start < s.frames(); start += static_cast<std::size_t>(blockSize)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), s.frames() - start));
    float* block[2] = {s.left.data() + start, s.right.data() + start};
    limiter.process(block, n);
  }
}

void runMeter(zd::PeakMeter& meter, Stereo& s, int blockSize = 512) {
  for (std::size_t start = 0; start < s.frames(); start += static_cast<std::size_t>(blockSize)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), s.frames() - start));
    float* block[2] = {s.left.data() + start, s.right.data() + start};
    meter.process(block, n);
  }
}

// A limiter with a fixed threshold, so that tests do not wait for the auto level.
zd::LimiterParameters manual(float thresholdDb, float kneeDb, float ceilingDb, bool truePeak) {
  zd::LimiterParameters p;
  p.autoThreshold = 0.0f;
  p.threshold = thresholdDb;
  p.knee = kneeDb;
  p.ceiling = ceilingDb;
  p.truePeak = truePeak ? 1.0f : 0.0f;
  return p;
}

void prepareManual(zd::Limiter& limiter, int lookahead, const zd::LimiterParameters& p) {
  limiter.prepare(lookahead, kRate);
  limiter.setParameters(p, true);  // from fully off: resets with the new settings
}

// The peak meter as the chain's output stage sets it up at 48 kHz.
void prepareChainMeter(zd::PeakMeter& meter, int channels, float ceilingGain) {
  const int lookahead = 48;
  meter.prepare(channels, lookahead, ceilingGain, 1.0f - std::exp(-5.0f / static_cast<float>(lookahead - 12)),
                static_cast<float>(1.0 - std::exp(-12.5 / kRate)));
}

// ---------------------------------------------------------------------------
// True-peak table and estimator

TEST(LimiterTruePeak, TablePhasesAreNormalisedAndMirrored) {
  const zd::TruePeakTable& t = zd::truePeakTable();
  for (int p = 0; p < 7; ++p) {
    double sum = 0.0;
    for (float tap : t.fine[p]) sum += tap;
    EXPECT_NEAR(sum, 1.0, 1e-6) << "fine phase " << p + 1;
    // The kernel is symmetric, so phase p read backwards is phase 8 - p.
    for (int m = 0; m < 24; ++m) EXPECT_NEAR(t.fine[p][m], t.fine[6 - p][23 - m], 1e-7) << p + 1 << "," << m;
  }
  for (int p = 0; p < 3; ++p) {
    double sum = 0.0;
    for (float tap : t.coarse[p]) sum += tap;
    EXPECT_NEAR(sum, 1.0, 1e-6) << "coarse phase " << p + 1;
    for (int n = 0; n < 12; ++n) EXPECT_NEAR(t.coarse[p][n], t.coarse[2 - p][11 - n], 1e-7) << p + 1 << "," << n;
  }
  // The half-sample phases carry the largest overshoot of a windowed sinc.
  EXPECT_GT(t.maxGain, 1.01f);
  EXPECT_LT(t.maxGain, 3.0f);

  zd::TruePeakTable rebuilt;
  zd::buildTruePeakTable(rebuilt);
  EXPECT_EQ(0, std::memcmp(&rebuilt, &t, sizeof t));
}

// The crest of a sine lies between samples; the estimate must find it to within
// the 1/16-sample spacing of the fine grid and the kernel's passband error.
TEST(LimiterTruePeak, FindsSineCrestsBetweenSamples) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
  for (double hz : {997.0, 5000.0, 11025.0, 15000.0, 18000.0}) {
    for (int trial = 0; trial < 4; ++trial) {
      const double start = phase(gen);
      zd::TruePeakState state;
      float found = 0.0f;
      for (int i = 0; i < 4800; ++i) {
        const float x = static_cast<float>(0.9 * std::sin(2.0 * kPi * hz / kRate * i + start));
        const float y = static_cast<float>(0.9 * std::cos(2.0 * kPi * hz / kRate * i + start));
        const float e = zd::estimateTruePeak(state, x, y, 0.0f);
        if (i >= 24) found = std::max(found, e);
      }
      const double gridLoss = std::cos(kPi * hz / kRate / 8.0);  // crest at most 1/16 sample off the grid
      EXPECT_GE(found, 0.9 * gridLoss * 0.995) << hz << " Hz";
      EXPECT_LE(found, 0.9 * 1.005) << hz << " Hz";
    }
  }
}

// Independent reading of the estimator's contract: the sample at delay 12 and
// the table's points after it, from a plainly indexed history.
float bruteForcePeak(const std::vector<float>& l, const std::vector<float>& r, std::size_t newest) {
  const zd::TruePeakTable& t = zd::truePeakTable();
  auto at = [&](const std::vector<float>& x, int delay) {
    return delay <= static_cast<int>(newest) ? x[newest - static_cast<std::size_t>(delay)] : 0.0f;
  };
  float best = std::max(std::fabs(at(l, 12)), std::fabs(at(r, 12)));
  for (const auto* x : {&l, &r}) {
    for (int p = 0; p < 3; ++p) {
      float sum = 0.0f;
      for (int n = 0; n < 12; ++n) sum += t.coarse[p][n] * at(*x, 6 + n);
      best = std::max(best, std::fabs(sum));
    }
    for (int p = 0; p < 7; ++p) {
      float sum = 0.0f;
      for (int m = 0; m < 24; ++m) sum += t.fine[p][m] * at(*x, m);
      best = std::max(best, std::fabs(sum));
    }
  }
  return best;
}

TEST(LimiterTruePeak, ThresholdsSkipOnlyWorkThatCannotMatter) {
  // Pink noise, like programme material; white noise has enough energy near
  // the Nyquist rate for the two interpolators to disagree by more than the
  // 1.26 margin.
  const std::vector<float> l = pinkNoise(48000, 11, -9.0);
  const std::vector<float> r = pinkNoise(48000, 12, -9.0);
  const float maxGain = zd::truePeakTable().maxGain;
  struct Case {
    float threshold;
    const char* what;
  };
  const Case cases[] = {{0.0f, "no threshold: both passes every time"},
                        {0.3f, "under most peaks: mostly full passes"},
                        {0.8f, "around the crests: coarse passes stop early"},
                        {10.0f, "far over: the sample at delay 12"}};
  for (const Case& c : cases) {
    zd::TruePeakState state;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const float got = zd::estimateTruePeak(state, l[i], r[i], c.threshold);
      const float full = bruteForcePeak(l, r, i);
      if (c.threshold == 0.0f) {
        ASSERT_EQ(got, full) << c.what << " at " << i;
      } else if (full >= c.threshold) {
        ASSERT_EQ(got, full) << c.what << " at " << i;  // a peak that reaches the level is never hidden
      } else {
        ASSERT_LT(got, c.threshold) << c.what << " at " << i;
      }
      if (c.threshold == 10.0f) {
        const float delayed = i >= 12 ? std::max(std::fabs(l[i - 12]), std::fabs(r[i - 12])) : 0.0f;
        ASSERT_EQ(got, delayed) << i;
      }
    }
  }
  // maxGain bounds every interpolated point by the largest of its inputs.
  zd::TruePeakState state;
  const std::vector<float> w = whiteNoise(6000, 13);
  for (std::size_t i = 0; i < w.size(); ++i) {
    float m = 0.0f;
    for (std::size_t d = 0; d < 24 && d <= i; ++d) m = std::max(m, std::fabs(w[i - d]));
    ASSERT_LE(zd::estimateTruePeak(state, w[i], 0.0f, 0.0f), m * maxGain) << i;
  }
}

TEST(LimiterTruePeak, BlockEstimatesMatchFrameByFrame) {
  const std::vector<float> l = pinkNoise(20000, 14, -8.0);
  const std::vector<float> r = pinkNoise(20000, 15, -8.0);
  std::mt19937 gen(16);
  const float levels[] = {0.0f, 0.3f, 0.8f, 10.0f};
  std::vector<float> thresholds(l.size());
  for (std::size_t i = 0; i < l.size(); i += 37) {
    const float level = levels[gen() % 4];
    for (std::size_t k = i; k < std::min(l.size(), i + 37); ++k) thresholds[k] = level;
  }
  const std::vector<float> half(l.size(), 0.5f);
  enum class Path { perFrame, oneThreshold, portable };
  for (Path path : {Path::perFrame, Path::oneThreshold, Path::portable}) {
    const std::vector<float>& level = path == Path::oneThreshold ? half : thresholds;
    zd::TruePeakState single, block;
    std::vector<float> expected(l.size()), got(l.size());
    for (std::size_t i = 0; i < l.size(); ++i) expected[i] = zd::estimateTruePeak(single, l[i], r[i], level[i]);
    std::uniform_int_distribution<int> size(1, 200);
    for (std::size_t start = 0; start < l.size();) {
      const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size(gen)), l.size() - start));
      const float* a = l.data() + start;
      const float* b = r.data() + start;
      if (path == Path::oneThreshold) {
        zd::estimateTruePeaks(block, a, b, 0.5f, got.data() + start, n);
      } else if (path == Path::perFrame) {
        zd::estimateTruePeaks(block, a, b, level.data() + start, got.data() + start, n);
      } else {
        zd::detail::estimateTruePeaksPortable(block, a, b, level.data() + start, got.data() + start, n);
      }
      start += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, expected) << static_cast<int>(path);
    EXPECT_EQ(0, std::memcmp(&single, &block, sizeof single));
  }
}

// ---------------------------------------------------------------------------
// Lookahead limiter

TEST(LimiterLookahead, PrepareSizesFromTheRequestedLookahead) {
  struct Case {
    int requested, lookahead, average, hold, ring;
  };
  const Case cases[] = {{5, 8, 2, 6, 16}, {8, 8, 2, 6, 16}, {15, 15, 2, 6, 32},
                        {16, 16, 3, 7, 32}, {24, 24, 11, 15, 32}, {144, 144, 131, 135, 256}};
  for (const Case& c : cases) {
    zd::Limiter limiter;
    limiter.prepare(c.requested, kRate);
    EXPECT_EQ(limiter.lookahead, c.lookahead) << c.requested;
    EXPECT_EQ(limiter.averageLength, c.average) << c.requested;
    EXPECT_EQ(limiter.holdLength, c.hold) << c.requested;
    EXPECT_EQ(limiter.delayLeft.size(), static_cast<unsigned>(c.ring)) << c.requested;
    EXPECT_EQ(limiter.delayRight.size(), static_cast<unsigned>(c.ring)) << c.requested;
    EXPECT_EQ(limiter.holdValues.size(), static_cast<std::size_t>(c.hold + 1)) << c.requested;
    EXPECT_EQ(limiter.averageRing.size(), static_cast<std::size_t>(c.average)) << c.requested;
    EXPECT_EQ(limiter.warmup, c.lookahead + 1) << c.requested;
  }
}

TEST(LimiterLookahead, SilenceStaysSilent) {
  zd::Limiter limiter;
  limiter.prepare(64, kRate);
  Stereo s(4096);
  float* block[2] = {s.left.data(), s.right.data()};
  const float reduction = limiter.process(block, 4096);
  EXPECT_EQ(samplePeak(s), 0.0f);
  // The fast logarithm reads a gain of exactly 1 as 1.4e-5 dB of reduction.
  EXPECT_NEAR(reduction, 0.0f, 1e-4f);
  EXPECT_EQ(limiter.warmup, 0);
}

// Audio under the knee passes bit for bit, delayed by exactly the lookahead.
TEST(LimiterLookahead, UnityAtRestWithExactLatency) {
  for (int lookahead : {8, 48, 144}) {
    for (bool tp : {false, true}) {
      zd::Limiter limiter;
      prepareManual(limiter, lookahead, manual(-6.0f, 1.5f, -1.0f, tp));
      Stereo in(3000);
      in.left = pinkNoise(3000, 3, -30.0);
      in.right = pinkNoise(3000, 4, -30.0);
      Stereo out = in;
      runLimiter(limiter, out, 100);
      for (std::size_t i = 0; i < out.frames(); ++i) {
        const std::size_t la = static_cast<std::size_t>(lookahead);
        const float l = i < la ? 0.0f : in.left[i - la];
        const float r = i < la ? 0.0f : in.right[i - la];
        ASSERT_EQ(out.left[i], l) << "lookahead " << lookahead << " tp " << tp << " at " << i;
        ASSERT_EQ(out.right[i], r) << "lookahead " << lookahead << " tp " << tp << " at " << i;
      }
    }
  }
}

// A lone full-scale sample meets the full reduction when the lookahead covers
// the 12-sample detection lag plus the hold; shorter lookaheads rely on the
// final clamp at the ceiling.
TEST(LimiterLookahead, LoneFullScaleSampleMeetsTheReduction) {
  const float ceilingGain = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
  const float thresholdGain = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
  struct Case {
    int lookahead;
    float expected;
  };
  const Case cases[] = {{8, ceilingGain}, {13, thresholdGain},
                        {16, thresholdGain}, {64, thresholdGain}, {144, thresholdGain}};
  for (const Case& c : cases) {
    for (bool tp : {false, true}) {
      zd::Limiter limiter;
      prepareManual(limiter, c.lookahead, manual(-6.0f, 0.0f, -1.0f, tp));
      Stereo s(2000);
      s.left[500] = 1.0f;
      s.right[500] = -1.0f;
      runLimiter(limiter, s, 64);
      const std::size_t at = 500 + static_cast<std::size_t>(c.lookahead);
      // 0.2 %: the fast power of two and the float average.
      EXPECT_NEAR(s.left[at], c.expected, c.expected * 0.002f) << c.lookahead << " tp " << tp;
      EXPECT_NEAR(s.right[at], -c.expected, c.expected * 0.002f) << c.lookahead << " tp " << tp;
      EXPECT_LE(samplePeak(s), ceilingGain);
      for (std::size_t i = 0; i < s.frames(); ++i) {
        if (i != at) {
          ASSERT_EQ(s.left[i], 0.0f) << i;
        }
      }
    }
  }
}

// Steady level o dB over the threshold against the quadratic knee of width k:
// no gain under -k/2, -(o + k/2)^2 / 2k across it, down to the threshold above.
TEST(LimiterLookahead, KneeCurveAtSteadyLevels) {
  struct Case {
    float knee, over, gainDb;
  };
  const Case cases[] = {{6.0f, -4.0f, 0.0f}, {6.0f, -3.0f, 0.0f},  {6.0f, 0.0f, -0.75f},
                        {6.0f, 3.0f, -3.0f}, {6.0f, 9.0f, -9.0f},  {0.0f, -0.5f, 0.0f},
                        {0.0f, 3.0f, -3.0f}, {1.5f, 0.5f, -1.5625f / 3.0f}};
  for (const Case& c : cases) {
    for (bool tp : {false, true}) {
      zd::Limiter limiter;
      prepareManual(limiter, 64, manual(-12.0f, c.knee, 0.0f, tp));
      const float level = static_cast<float>(std::pow(10.0, (-12.0 + c.over) / 20.0));
      // A smooth 20 ms onset: a step would overshoot between samples.
      Stereo s(48000);
      for (std::size_t i = 0; i < s.frames(); ++i) {
        const double rise = i < 960 ? 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / 960.0) : 1.0;
        s.left[i] = static_cast<float>(level * rise);
        s.right[i] = -s.left[i];
      }
      runLimiter(limiter, s);
      const double expected = c.gainDb;
      // 0.01 dB: the fast logarithm and power of two on the release path.
      EXPECT_NEAR(toDb(s.left.back() / level), expected, 0.01) << "knee " << c.knee << " over " << c.over << " tp " << tp;
      EXPECT_NEAR(toDb(-s.right.back() / level), expected, 0.01) << "knee " << c.knee << " over " << c.over;
    }
  }
}

// Index of the first sample whose reduction, read per sample, falls under its
// value at the end of a burst: where the release starts.
std::vector<float> reductionPerSample(zd::Limiter& limiter, Stereo& s) {
  std::vector<float> reduction(s.frames());
  for (std::size_t i = 0; i < s.frames(); ++i) {
    float* block[2] = {s.left.data() + i, s.right.data() + i};
    reduction[i] = limiter.process(block, 1);
  }
  return reduction;
}

TEST(LimiterLookahead, ManualReleaseFollowsItsTimeConstant) {
  for (float releaseMs : {20.0f, 80.0f, 400.0f}) {
    zd::LimiterParameters p = manual(-20.0f, 0.0f, 0.0f, false);
    p.autoRelease = 0.0f;
    p.releaseMs = releaseMs;
    zd::Limiter limiter;
    prepareManual(limiter, 64, p);
    Stereo s(48000);
    std::fill(s.left.begin(), s.left.begin() + 9600, 1.0f);
    const std::vector<float> g = reductionPerSample(limiter, s);
    EXPECT_NEAR(g[9000], 20.0f, 0.01f);
    // The held and averaged gain is gone 12 + A + w samples after the burst.
    const std::size_t start = 9600 + 12 + 55 + 51 + 10;
    const std::size_t tau = static_cast<std::size_t>(std::lround(releaseMs * 0.001 * kRate));
    ASSERT_LT(start + tau, g.size());
    EXPECT_NEAR(g[start + tau] / g[start], std::exp(-1.0), 2e-3) << releaseMs << " ms";
  }
}

// Auto release: a 30 ms stage for transients, and a slow follower (250 ms up,
// 800 ms down) whose three quarters hold the gain down after long loud parts.
TEST(LimiterLookahead, AutoReleaseHasFastAndSlowStages) {
  zd::Limiter limiter;
  prepareManual(limiter, 64, manual(-20.0f, 0.0f, 0.0f, false));
  const std::size_t burst = 96000;
  Stereo s(burst + 9600);
  std::fill(s.left.begin(), s.left.begin() + static_cast<std::ptrdiff_t>(burst), 1.0f);
  const std::vector<float> g = reductionPerSample(limiter, s);
  const double slowAtEnd = 20.0 * (1.0 - std::exp(-4.0 * static_cast<double>(burst) / kRate));
  const std::size_t start = burst + 12 + 55 + 51;
  const double t = 0.1;
  const double fast = 0.03, slowFall = 0.8;
  // The slow follower decays towards the fast stage, which itself decays.
  const double slow = slowAtEnd * std::exp(-t / slowFall) +
                      20.0 * fast / (slowFall - fast) * (std::exp(-t / slowFall) - std::exp(-t / fast));
  const std::size_t at = start + static_cast<std::size_t>(t * kRate);
  EXPECT_NEAR(g[at], 0.75 * slow, 0.1);
  // For about 8 ms after the hold lets go the fast stage leads, falling with
  // its 30 ms time constant.
  const std::size_t letGo = burst + 12 + 55 + 60;
  EXPECT_NEAR(g[letGo + 240] / g[letGo], std::exp(-240.0 / (fast * kRate)), 2e-3);
}

TEST(LimiterLookahead, BlockSplitsMatchOneWholePass) {
  const std::size_t frames = 2 * 48000;
  Stereo in(frames);
  in.left = pinkNoise(frames, 21, -8.0);
  in.right = pinkNoise(frames, 22, -8.0);
  for (std::size_t i = 30000; i < 40000; ++i) in.left[i] *= 4.0f;  // a loud stretch moves the auto level
  zd::Limiter whole;
  whole.prepare(144, kRate);
  whole.setParameters(zd::LimiterParameters{}, true);
  Stereo a = in;
  runLimiter(whole, a, static_cast<int>(frames));

  std::mt19937 gen(5);
  std::uniform_int_distribution<int> size(1, 700);
  zd::Limiter split;
  split.prepare(144, kRate);
  split.setParameters(zd::LimiterParameters{}, true);
  Stereo b = in;
  for (std::size_t start = 0; start < frames;) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size(gen)), frames - start));
    float* block[2] = {b.left.data() + start, b.right.data() + start};
    split.process(block, n);
    start += static_cast<std::size_t>(n);
  }
  EXPECT_TRUE(whole.autoValid);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(whole.maxReduction, split.maxReduction);
  EXPECT_EQ(whole.autoLevel, split.autoLevel);
}

// The two halves, each span detected one span ahead of the gain applied to it, give the bits
// of process over the same spans: stereo and one channel, true and sample peaks, a reset of
// both halves in the middle as a new excerpt brings.
TEST(LimiterLookahead, DetectingOneSpanAheadGivesTheBitsOfProcess) {
  const std::size_t frames = 2 * 48000;
  Stereo in(frames);
  in.left = pinkNoise(frames, 31, -6.0);
  in.right = pinkNoise(frames, 32, -6.0);
  for (std::size_t i = 20000; i < 30000; ++i) in.left[i] *= 4.0f;  // the auto level moves
  for (const bool stereo : {true, false}) {
    for (const float truePeak : {1.0f, 0.0f}) {
      SCOPED_TRACE(std::string(stereo ? "stereo" : "one channel") + (truePeak > 0.5f ? ", true peak" : ", sample peak"));
      zd::LimiterParameters p;
      p.truePeak = truePeak;
      p.makeupPercent = 30.0f;
      zd::Limiter whole, halves;
      for (zd::Limiter* l : {&whole, &halves}) {
        l->prepare(144, kRate);
        l->setParameters(p, true);
      }
      Stereo a = in, b = in;
      std::mt19937 gen(9);
      std::uniform_int_distribution<int> size(1, 5000);
      std::vector<std::pair<std::size_t, int>> spans;
      for (std::size_t start = 0; start < frames;) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size(gen)), frames - start));
        spans.emplace_back(start, n);
        start += static_cast<std::size_t>(n);
      }
      const std::size_t resetAt = spans.size() / 2;
      std::vector<float> largestWhole, largestHalves;
      for (std::size_t k = 0; k < spans.size(); ++k) {
        if (k == resetAt) whole.reset();
        float* block[2] = {a.left.data() + spans[k].first, stereo ? a.right.data() + spans[k].first : nullptr};
        largestWhole.push_back(whole.process(block, spans[k].second));
      }
      zd::Limiter::Detection detections[2];
      for (zd::Limiter::Detection& d : detections) zd::Limiter::prepareDetection(d, 5000);
      for (std::size_t k = 0; k <= spans.size(); ++k) {
        if (k < spans.size()) {
          if (k == resetAt) halves.resetDetection();
          const float* block[2] = {b.left.data() + spans[k].first, stereo ? b.right.data() + spans[k].first : nullptr};
          halves.detect(block, spans[k].second, detections[k % 2], 0);
        }
        if (k >= 1) {
          const std::size_t j = k - 1;
          if (j == resetAt) halves.resetGain();
          float* block[2] = {b.left.data() + spans[j].first, stereo ? b.right.data() + spans[j].first : nullptr};
          largestHalves.push_back(halves.applyDetected(block, spans[j].second, detections[j % 2], 0));
        }
      }
      EXPECT_GT(whole.maxReduction, 3.0f) << "the limiter worked";
      EXPECT_EQ(a.left, b.left);
      if (stereo) {
        EXPECT_EQ(a.right, b.right);
      }
      EXPECT_EQ(largestWhole, largestHalves);
      EXPECT_EQ(whole.maxReduction, halves.maxReduction);
      EXPECT_EQ(whole.autoLevel, halves.autoLevel);
    }
  }
}

// Loud pink noise (peaks far over full scale) with true-peak detection: the
// output's true peak, measured by libebur128, stays at the ceiling.
TEST(LimiterLookahead, LoudPinkNoiseTruePeakStaysAtTheCeiling) {
  struct Case {
    const char* what;
    bool autoMode;
    float threshold, knee, ceiling, makeup;
  };
  const Case cases[] = {{"auto level, defaults", true, -6.0f, 1.5f, -1.0f, 0.0f},
                        {"manual, threshold at the ceiling", false, -1.0f, 0.0f, -1.0f, 0.0f},
                        {"manual, full makeup", false, -12.0f, 3.0f, -1.0f, 100.0f},
                        {"low ceiling", false, -6.0f, 1.5f, -6.0f, 50.0f}};
  const std::size_t frames = 10 * 48000;
  for (const Case& c : cases) {
    zd::LimiterParameters p;
    p.autoThreshold = c.autoMode ? 1.0f : 0.0f;
    p.threshold = c.threshold;
    p.knee = c.knee;
    p.ceiling = c.ceiling;
    p.makeupPercent = c.makeup;
    zd::Limiter limiter;
    limiter.prepare(144, kRate);
    limiter.setParameters(p, true);
    Stereo s(frames);
    s.left = pinkNoise(frames, 31, -6.0);
    s.right = pinkNoise(frames, 32, -6.0);
    const double inputPeak = referenceTruePeak(s);
    runLimiter(limiter, s);
    const double outDb = toDb(referenceTruePeak(s));
    std::printf("[ figure ] %s: input true peak %+.2f dBTP, output %+.3f dBTP (ceiling %.1f dB)\n", c.what,
                toDb(inputPeak), outDb, c.ceiling);
    EXPECT_GT(toDb(inputPeak), c.ceiling + 6.0);
    EXPECT_LE(outDb, c.ceiling + 0.5) << c.what;
    EXPECT_LE(samplePeak(s), static_cast<float>(std::pow(10.0, c.ceiling / 20.0))) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Auto level

TEST(LimiterAutoLevel, FirstLevelAfterThreeQualifyingBlocks) {
  zd::Limiter limiter;
  limiter.prepare(64, kRate);
  limiter.setParameters(zd::LimiterParameters{}, true);
  const int blockLength = limiter.autoBlockLength;
  EXPECT_EQ(blockLength, 19200);
  // A quiet block (under -60 dB) does not count.
  Stereo quiet(static_cast<std::size_t>(blockLength));
  std::fill(quiet.left.begin(), quiet.left.end(), 0.0005f);
  runLimiter(limiter, quiet);
  Stereo s(static_cast<std::size_t>(3 * blockLength));
  for (std::size_t i = 0; i < s.frames(); ++i) s.left[i] = (i % 2 != 0) ? 0.5f : -0.25f;
  float* block[2] = {s.left.data(), s.right.data()};
  limiter.process(block, 3 * blockLength - 1);
  EXPECT_FALSE(limiter.autoValid);
  float* last[2] = {s.left.data() + 3 * blockLength - 1, s.right.data() + 3 * blockLength - 1};
  limiter.process(last, 1);
  ASSERT_TRUE(limiter.autoValid);
  EXPECT_NEAR(limiter.autoLevel, toDb(0.5), 1e-4);
  EXPECT_NEAR(limiter.thresholdTarget(), toDb(0.5) - 3.0, 1e-4);
}

// An established level moves towards the ring's 90th percentile: half of a
// jump over 9 dB, else at most 3 dB up and 1.2 dB down; blocks far under it
// are left out.
TEST(LimiterAutoLevel, UpdateSteps) {
  struct Case {
    float blockDb, levelAfter;
    int entries;
  };
  const Case cases[] = {{0.0f, -10.0f, 3},   {-15.0f, -17.0f, 3}, {-25.0f, -21.2f, 3},
                        {-19.0f, -19.0f, 3}, {-55.0f, -20.0f, 0}, {-65.0f, -20.0f, 0}};
  for (const Case& c : cases) {
    zd::Limiter limiter;
    limiter.prepare(64, kRate);
    limiter.autoValid = true;
    limiter.autoLevel = -20.0f;
    for (int i = 0; i < 3; ++i) {
      limiter.blockPeak = static_cast<float>(std::pow(10.0, c.blockDb / 20.0));
      limiter.estimateAutoLevel();
    }
    EXPECT_NEAR(limiter.autoLevel, c.levelAfter, 1e-4) << c.blockDb;
    EXPECT_EQ(limiter.autoCount, c.entries) << c.blockDb;
    EXPECT_EQ(limiter.blockPeak, 0.0f);
  }
}

TEST(LimiterAutoLevel, PercentileOfAFullRing) {
  zd::Limiter limiter;
  limiter.prepare(64, kRate);
  // 48 rising blocks fill the ring with -47..0 dB.
  for (int i = 0; i < 48; ++i) {
    limiter.blockPeak = static_cast<float>(std::pow(10.0, (i - 47) / 20.0));
    limiter.estimateAutoLevel();
  }
  EXPECT_EQ(limiter.autoCount, 48);
  // A block at -30 dB takes the oldest place: the ring holds -46..0 and a
  // second -30, whose ascending index trunc(0.9 * 48) = 43 is -4 dB.
  limiter.autoLevel = -4.5f;
  limiter.blockPeak = static_cast<float>(std::pow(10.0, -30.0 / 20.0));
  limiter.estimateAutoLevel();
  EXPECT_NEAR(limiter.autoLevel, -4.0f, 1e-3);
}

TEST(LimiterAutoLevel, SurvivesPrepareAndReset) {
  zd::Limiter limiter;
  limiter.prepare(64, kRate);
  for (int i = 0; i < 3; ++i) {
    limiter.blockPeak = 0.25f;
    limiter.estimateAutoLevel();
  }
  ASSERT_TRUE(limiter.autoValid);
  const float level = limiter.autoLevel;
  limiter.reset();
  limiter.prepare(128, 96000.0);
  EXPECT_TRUE(limiter.autoValid);
  EXPECT_EQ(limiter.autoLevel, level);
  EXPECT_EQ(limiter.autoCount, 3);
  // With a level the threshold starts at level - amount, without a glide.
  EXPECT_NEAR(limiter.smoothedThreshold, level - 3.0f, 1e-5);
}

// ---------------------------------------------------------------------------
// Parameters

TEST(LimiterParameters, SwitchingOnFromFullyOffResets) {
  struct Case {
    float current, target;
    bool enabled, resets;
  };
  const Case cases[] = {{0.0f, 0.0f, true, true},    // fully off, switched on
                        {0.0f, 0.0f, false, false},  // stays off
                        {1.0f, 1.0f, true, false},   // running
                        {0.5f, 0.0f, true, false},   // fading out, switched back on
                        {0.0f, 1.0f, true, false}};  // fading in
  for (const Case& c : cases) {
    zd::Limiter limiter;
    prepareManual(limiter, 64, manual(-6.0f, 1.5f, -1.0f, true));
    Stereo s(1000);
    s.left = pinkNoise(1000, 9, -3.0);
    runLimiter(limiter, s);
    ASSERT_EQ(limiter.warmup, 0);
    limiter.fade.current = c.current;
    limiter.fade.target = c.target;
    limiter.setParameters(manual(-10.0f, 1.5f, -1.0f, true), c.enabled);
    EXPECT_EQ(limiter.fade.target, c.enabled ? 1.0f : 0.0f);
    EXPECT_EQ(limiter.warmup == limiter.lookahead + 1, c.resets) << c.current << "/" << c.target;
    bool delayCleared = true;
    for (int d = 0; d < static_cast<int>(limiter.delayLeft.size()); ++d) delayCleared = delayCleared && limiter.delayLeft.read(d) == 0.0f;
    EXPECT_EQ(delayCleared, c.resets);
    // A reset starts at the new threshold; a running limiter glides to it.
    EXPECT_EQ(limiter.smoothedThreshold == -10.0f, c.resets);
    EXPECT_EQ(limiter.lastThreshold, 1000.0f);
  }
}

TEST(LimiterParameters, ValuesBecomeSettings) {
  zd::Limiter limiter;
  limiter.prepare(64, kRate);
  zd::LimiterParameters p;
  p.ceiling = -3.0f;
  p.makeupPercent = 40.0f;
  p.releaseMs = 0.0f;  // under the 1 ms floor
  p.autoRelease = 0.4f;
  p.truePeak = 0.6f;
  limiter.setParameters(p, true);
  EXPECT_NEAR(limiter.ceilingGain, std::pow(10.0, -3.0 / 20.0), 1e-7);
  EXPECT_NEAR(limiter.makeup, 0.4f, 1e-7);
  EXPECT_NEAR(limiter.releaseCoef, std::exp(-1.0 / (0.001 * kRate)), 1e-7);
  EXPECT_NEAR(limiter.fastReleaseCoef, std::exp(-1.0 / (0.03 * kRate)), 1e-7);
  EXPECT_FALSE(limiter.autoRelease);
  EXPECT_TRUE(limiter.truePeak);
  EXPECT_TRUE(limiter.autoMode);

  // A running limiter glides its threshold with a 50 ms time constant.
  p.autoThreshold = 0.0f;
  p.threshold = -16.0f;
  limiter.setParameters(p, true);
  EXPECT_EQ(limiter.smoothedThreshold, 0.0f);  // the auto target before a level exists
  Stereo s(2400);
  runLimiter(limiter, s);
  EXPECT_NEAR(limiter.smoothedThreshold, -16.0 * (1.0 - std::exp(-1.0)), 0.01);
}

// ---------------------------------------------------------------------------
// On/off fade shared with the rack

TEST(LimiterFade, AdvanceRampsToTheTargetWithoutPassingIt) {
  struct Case {
    float current, target, step;
    int frames;
    float after;
  };
  const Case cases[] = {{0.0f, 1.0f, 0.01f, 32, 0.32f},  // fading in
                        {0.9f, 1.0f, 0.01f, 32, 1.0f},   // lands on the target
                        {1.0f, 0.0f, 0.02f, 10, 0.8f},   // fading out
                        {0.1f, 0.0f, 0.02f, 10, 0.0f},
                        {1.0f, 1.0f, 0.02f, 10, 1.0f},   // at rest
                        {0.5f, 1.0f, 0.02f, 0, 0.5f}};   // no frames
  for (const Case& c : cases) {
    zd::suite::OnOffFade fade{c.current, c.target, c.step};
    const zd::OnOffFade::Ramp ramp = fade.advance(c.frames);
    EXPECT_NEAR(fade.current, c.after, 1e-6f) << c.current << " -> " << c.target;
    EXPECT_EQ(ramp.start, c.current);
    if (c.frames > 0) {
      EXPECT_NEAR(ramp.at(c.frames - 1), c.after, 1e-6f);  // the last sample uses the new value
      EXPECT_NEAR(ramp.at(0), c.current + (c.after - c.current) / static_cast<float>(c.frames), 1e-6f);
    } else {
      EXPECT_EQ(ramp.increment, 0.0f);
    }
  }
  EXPECT_TRUE((zd::OnOffFade{0.0f, 0.0f, 0.1f}.fullyOff()));
  EXPECT_FALSE((zd::OnOffFade{0.0f, 1.0f, 0.1f}.fullyOff()));
  EXPECT_FALSE((zd::OnOffFade{0.3f, 0.0f, 0.1f}.fullyOff()));
}

// ---------------------------------------------------------------------------
// Peak meter (the true-peak output stage)

// A sine at a quarter of the rate, 45 degrees off its samples: every sample is
// 0.707 and the crest 1.0 falls half-way between them.
TEST(LimiterPeakMeter, QuarterRateSineCrestIsBroughtToTheCeiling) {
  zd::PeakMeter meter;
  prepareChainMeter(meter, 2, 0.8f);
  Stereo s(9600);
  for (std::size_t i = 0; i < s.frames(); ++i) {
    s.left[i] = static_cast<float>(std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0));
    s.right[i] = s.left[i];
  }
  EXPECT_LT(samplePeak(s), 0.8f);
  runMeter(meter, s);
  std::printf("[ figure ] settled gain %.5f, output sample peak %.5f\n", meter.gain, s.left.back());
  EXPECT_NEAR(meter.gain, 0.8f, 0.8f * 0.003f);  // 0.3 %: the kernel's passband error at fs/4
  EXPECT_NEAR(std::fabs(s.left.back()), 0.8f * std::sqrt(0.5f), 0.003f);
}

TEST(LimiterPeakMeter, UnityAtRestWithExactLatency) {
  for (int channels : {1, 2}) {
    zd::PeakMeter meter;
    prepareChainMeter(meter, channels, 0.891f);
    Stereo in(2000);
    in.left = pinkNoise(2000, 41, -20.0);
    in.right = pinkNoise(2000, 42, -20.0);
    Stereo out = in;
    for (std::size_t start = 0; start < out.frames(); start += 250) {
      float* block[2] = {out.left.data() + start, channels == 2 ? out.right.data() + start : nullptr};
      meter.process(block, 250);
    }
    for (std::size_t i = 0; i < out.frames(); ++i) {
      ASSERT_EQ(out.left[i], i < 48 ? 0.0f : in.left[i - 48]) << channels << " at " << i;
      if (channels == 2) {
        ASSERT_EQ(out.right[i], i < 48 ? 0.0f : in.right[i - 48]) << i;
      }
    }
    if (channels == 1) {
      EXPECT_EQ(out.right, in.right);
    }
    EXPECT_EQ(meter.gain, 1.0f);
    EXPECT_EQ(meter.maxReduction, 0.0f);
  }
}

TEST(LimiterPeakMeter, LoudPinkNoiseAndExtremePeaksStayNearTheCeiling) {
  const float ceilingGain = static_cast<float>(std::pow(10.0, -1.0 / 20.0));
  zd::PeakMeter meter;
  prepareChainMeter(meter, 2, ceilingGain);
  const std::size_t frames = 10 * 48000;
  Stereo s(frames);
  s.left = pinkNoise(frames, 51, -6.0);
  s.right = pinkNoise(frames, 52, -6.0);
  runMeter(meter, s);
  const double outDb = toDb(referenceTruePeak(s));
  std::printf("[ figure ] peak meter on pink noise: output %+.3f dBTP (ceiling -1.0 dB)\n", outDb);
  EXPECT_LE(outDb, -1.0 + 0.5);
  EXPECT_GT(meter.maxReduction, 6.0f);

  // A peak 40 dB over the ceiling is more than the attack can take in time:
  // the clamp just above the ceiling holds it.
  zd::PeakMeter spike;
  prepareChainMeter(spike, 2, ceilingGain);
  Stereo one(400);
  one.left[100] = 100.0f;
  one.right[100] = -100.0f;
  runMeter(spike, one);
  EXPECT_EQ(samplePeak(one), 1.012f * ceilingGain);
}

TEST(LimiterPeakMeter, BlockSplitsMatchOneWholePass) {
  const std::size_t frames = 48000;
  Stereo in(frames);
  in.left = pinkNoise(frames, 61, -4.0);
  in.right = pinkNoise(frames, 62, -4.0);
  zd::PeakMeter whole;
  prepareChainMeter(whole, 2, 0.7f);
  Stereo a = in;
  runMeter(whole, a, static_cast<int>(frames));
  zd::PeakMeter split;
  prepareChainMeter(split, 2, 0.7f);
  Stereo b = in;
  std::mt19937 gen(8);
  std::uniform_int_distribution<int> size(1, 300);
  for (std::size_t start = 0; start < frames;) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(size(gen)), frames - start));
    float* block[2] = {b.left.data() + start, b.right.data() + start};
    split.process(block, n);
    start += static_cast<std::size_t>(n);
  }
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_EQ(whole.maxReduction, split.maxReduction);
}

}  // namespace
