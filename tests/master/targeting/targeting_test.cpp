// The master's loudness targeting: its refusals, the DE-HARSH thresholds against the band
// filter's closed-form response, a stop part way, convergence on material already on target,
// the loudness it promises against libebur128 on a render of the whole chain (a sox-made song
// file, and a song heard live as six excerpts), its measures against libebur128, and failed
// allocations that must leave nothing behind (the ASan run checks for leaks).
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "master/CountingNew.hpp"
#include "master/FilterResponse.hpp"
#include "master/MasterSignals.hpp"
#include "master/targeting/BuildSettings.hpp"
#include "master/targeting/DeHarshThresholds.hpp"
#include "master/engine/Engine.hpp"
#include "master/targeting/LoudnessTargeting.hpp"
#include "master/analysis/SongAnalyzer.hpp"
#include "master/targeting/TargetingMeasures.hpp"
#include "support/TestSupport.hpp"

namespace {

using zd::master::ChainSettings;
using zd::master::Excerpt;
using zd::master::Measurement;
using zd::master::Prefs;
using zd::master::TargetingContext;
namespace s = zd::master::settings;
namespace m = zd::master::measure;

constexpr double kFs = 48000.0;

struct Stereo {
  std::vector<float> left, right;
};

std::size_t seconds(double t) { return static_cast<std::size_t>(t * kFs); }

Excerpt excerptOf(const Stereo& x, std::size_t from, std::size_t frames) {
  Excerpt e;
  e.left.assign(x.left.begin() + static_cast<std::ptrdiff_t>(from),
                x.left.begin() + static_cast<std::ptrdiff_t>(from + frames));
  e.right.assign(x.right.begin() + static_cast<std::ptrdiff_t>(from),
                 x.right.begin() + static_cast<std::ptrdiff_t>(from + frames));
  return e;
}

Excerpt wholeOf(const Stereo& x) { return excerptOf(x, 0, x.left.size()); }

Stereo pink(double t, double rms, unsigned seed) {
  return {mastertest::pinkNoise(seconds(t), rms, seed), mastertest::pinkNoise(seconds(t), rms, seed + 1)};
}

Stereo sineBoth(double t, double hz, double amplitude) {
  const std::vector<float> x = mastertest::sine(seconds(t), hz, amplitude, kFs);
  return {x, x};
}

struct Reference {
  double integrated = 0.0;
  double truePeakDb = 0.0;
};

// libebur128 over the excerpts one after the other.
Reference ebur128Of(const std::vector<Excerpt>& xs) {
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(kFs), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  for (const Excerpt& x : xs) {
    std::vector<float> both(2 * x.left.size());
    for (std::size_t i = 0; i < x.left.size(); ++i) {
      both[2 * i] = x.left[i];
      both[2 * i + 1] = x.right[i];
    }
    ebur128_add_frames_float(st, both.data(), x.left.size());
  }
  Reference ref;
  ebur128_loudness_global(st, &ref.integrated);
  double l = 0.0, r = 0.0;
  ebur128_true_peak(st, 0, &l);
  ebur128_true_peak(st, 1, &r);
  ref.truePeakDb = 20.0 * std::log10(std::max(l, r));
  ebur128_destroy(&st);
  return ref;
}

// Scaled so that libebur128 reads the given loudness.
void scaleTo(Stereo& x, double lufs) {
  const double now = ebur128Of({wholeOf(x)}).integrated;
  const auto k = static_cast<float>(std::pow(10.0, (lufs - now) / 20.0));
  for (float& v : x.left) v *= k;
  for (float& v : x.right) v *= k;
}

Measurement measure(const Stereo& x) {
  zd::master::SongAnalyzer a;
  a.prepare(kFs);
  for (std::size_t at = 0; at < x.left.size(); at += 1024) {
    const int n = static_cast<int>(std::min<std::size_t>(1024, x.left.size() - at));
    a.process(x.left.data() + at, x.right.data() + at, n);
  }
  Measurement out;
  a.measure(out);
  return out;
}

// The whole chain, as the file render runs it, at the settings given.
Excerpt renderWholeChain(const ChainSettings& S, const Stereo& x) {
  Excerpt out = wholeOf(x);
  auto e = std::make_unique<zd::master::Engine>();
  e->prepare(kFs);
  e->apply(S, true);
  for (std::size_t at = 0; at < out.left.size(); at += zd::master::Engine::kMaxFrames) {
    const int n = static_cast<int>(std::min<std::size_t>(zd::master::Engine::kMaxFrames, out.left.size() - at));
    e->process(zd::AudioBlock{{out.left.data() + at, out.right.data() + at}}, n);
  }
  return out;
}

// Stereo pink noise made by sox (one generator per channel), read back as floats.
Stereo soxPink(double t, const std::string& dir) {
  const std::string wav = dir + "/pink.wav", raw = dir + "/pink.f32";
  EXPECT_EQ(zd::test::runCommand("sox -n -r 48000 -c 2 -b 24 " + zd::test::quoted(wav) + " synth " +
                                 std::to_string(t) + " pinknoise pinknoise gain -20"),
            0);
  EXPECT_EQ(zd::test::runCommand("sox " + zd::test::quoted(wav) + " -t f32 " + zd::test::quoted(raw)), 0);
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> all;
  float v;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) all.push_back(v);
  Stereo x;
  for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
    x.left.push_back(all[i]);
    x.right.push_back(all[i + 1]);
  }
  return x;
}

// Records every fraction reported; says stop from `stopAt` on.
struct Progress {
  std::vector<float> seen;
  float stopAt = 2.0f;
  zd::master::TargetingProgress callable() {
    return [this](float f) {
      seen.push_back(f);
      return f < stopAt;
    };
  }
  // Search passes started: reports of 0.5 + i/14 after the copies' last 0.5.
  int passes() const {
    int n = 0;
    bool copiesDone = false;
    for (float f : seen) {
      if (copiesDone) ++n;
      if (f == 0.5f && !copiesDone) copiesDone = true;
    }
    return n;
  }
};

bool sameBits(const ChainSettings& a, const ChainSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A master with its DE-HARSH bands deep enough to need thresholds (placeholders at 100).
ChainSettings withDeHarshDepths() {
  ChainSettings S;
  S[s::band(5, s::kBandHz)] = 3300.0f;
  S[s::band(5, s::kBandQ)] = 1.2f;
  S[s::band(5, s::kBandDepthDb)] = 2.0f;
  S[s::band(5, s::kBandThresholdDb)] = 100.0f;
  S[s::band(6, s::kBandHz)] = 7000.0f;
  S[s::band(6, s::kBandQ)] = 1.3f;
  S[s::band(6, s::kBandDepthDb)] = 1.5f;
  S[s::band(6, s::kBandThresholdDb)] = 100.0f;
  S[s::kGainToTargetDb] = 3.0f;
  S[s::kExpectedLufs] = -15.0f;
  S[s::kExpectedTruePeak] = -2.0f;
  S[s::kExpectedLimiterDb] = 1.0f;
  return S;
}

// ---------------------------------------------------------------- refusals and stops

TEST(LoudnessTargeting, RefusesTooLittleMaterialAndLeavesTheSettingsBitIdentical) {
  const Stereo x = pink(1.9, 0.05, 3);
  struct Row {
    const char* name;
    std::vector<Excerpt> excerpts;
  };
  const Row rows[] = {
      {"no excerpt", {}},
      {"1.9 s in one", {wholeOf(x)}},
      {"1.9 s in two", {excerptOf(x, 0, seconds(1.0)), excerptOf(x, seconds(1.0), seconds(0.9))}},
  };
  for (const Row& r : rows) {
    ChainSettings S = withDeHarshDepths();
    const ChainSettings before = S;
    Progress p;
    EXPECT_FALSE(zd::master::targetLoudness(S, Measurement{}, r.excerpts, false, p.callable(), kFs)) << r.name;
    EXPECT_TRUE(sameBits(S, before)) << r.name;
    EXPECT_TRUE(p.seen.empty()) << r.name;
  }
  // Exactly 2 s is enough.
  const Stereo two = pink(2.0, 0.05, 3);
  ChainSettings S = withDeHarshDepths();
  EXPECT_TRUE(zd::master::targetLoudness(S, Measurement{}, {wholeOf(two)}, true, {}, kFs));
}

// A stop at 0.5 (the copies' end or the first pass) leaves the thresholds written and every
// other field, the gain and the expectations with them, as it was.
TEST(LoudnessTargeting, AStopAtHalfWayLeavesTheThresholdsWrittenAndTheGainUntouched) {
  const Stereo x = pink(3.0, 0.05, 5);
  const std::vector<Excerpt> xs = {excerptOf(x, 0, seconds(1.5)), excerptOf(x, seconds(1.5), seconds(1.5))};
  ChainSettings S = withDeHarshDepths();
  const ChainSettings before = S;
  Progress p;
  p.stopAt = 0.5f;
  EXPECT_FALSE(zd::master::targetLoudness(S, measure(x), xs, false, p.callable(), kFs));
  ASSERT_FALSE(p.seen.empty());
  EXPECT_EQ(p.seen.back(), 0.5f);
  const float t5 = zd::master::deHarshThreshold(0, 3300.0f, 1.2f, xs, kFs);
  const float t6 = zd::master::deHarshThreshold(0, 7000.0f, 1.3f, xs, kFs);
  EXPECT_EQ(S[s::band(5, s::kBandThresholdDb)], t5);
  EXPECT_EQ(S[s::band(6, s::kBandThresholdDb)], t6);
  EXPECT_LT(t5, 29.0f);
  for (int i = 0; i < ChainSettings::size(); ++i) {
    if (i == s::band(5, s::kBandThresholdDb) || i == s::band(6, s::kBandThresholdDb)) continue;
    EXPECT_EQ(std::memcmp(S.data() + i, before.data() + i, sizeof(float)), 0) << i;
  }
}

// ---------------------------------------------------------------- DE-HARSH thresholds

// A steady sine through a band's detector: band and broadband followers see the same sine,
// one scaled by the band-pass response, so the threshold is that response in dB plus 2 dB.
// Tolerance: half a 0.25 dB bin, plus 0.1 dB for the followers' ripple, whose phase differs
// between the filtered and the plain sine.
TEST(DeHarshThresholds, ThresholdIsTheBandPassResponsePlusTwoDb) {
  for (const double hz : {1500.0, 3300.0, 5000.0, 7000.0}) {
    const Stereo x = sineBoth(2.5, hz, 0.3);
    ChainSettings S = withDeHarshDepths();
    ASSERT_TRUE(zd::master::targetLoudness(S, Measurement{}, {wholeOf(x)}, true, {}, kFs));
    EXPECT_NEAR(S[s::band(5, s::kBandThresholdDb)], mastertest::bandPassDb(hz, 3300.0, 1.2, kFs) + 2.0, 0.225)
        << hz;
    EXPECT_NEAR(S[s::band(6, s::kBandThresholdDb)], mastertest::bandPassDb(hz, 7000.0, 1.3, kFs) + 2.0, 0.225)
        << hz;
  }
}

TEST(DeHarshThresholds, ABandWithoutDepthGetsNoThresholdAndAnEmptyHistogramTheFloor) {
  const Stereo x = sineBoth(2.5, 3300.0, 0.3);
  ChainSettings S = withDeHarshDepths();
  S[s::band(5, s::kBandDepthDb)] = 0.0f;
  S[s::band(5, s::kBandThresholdDb)] = -12.0f;
  ASSERT_TRUE(zd::master::targetLoudness(S, Measurement{}, {wholeOf(x)}, true, {}, kFs));
  EXPECT_EQ(S[s::band(5, s::kBandThresholdDb)], 100.0f);
  // The band keeps no dynamic action in the engine.
  auto e = std::make_unique<zd::master::Engine>();
  e->prepare(kFs);
  e->apply(S, true);
  EXPECT_EQ(e->toneEq().core.target[5].range, 0.0f);
  EXPECT_GT(e->toneEq().core.target[6].range, 0.0f);

  EXPECT_EQ(zd::master::deHarshThreshold(0, 3300.0f, 1.2f, {}, kFs), -57.875f);
}

// The detector runs on from one excerpt into the next: the same material cut in two gives the
// same threshold as in one piece when the cut falls on a multiple of four samples.
TEST(DeHarshThresholds, TheDetectorRunsOnAcrossExcerpts) {
  const Stereo x = pink(3.0, 0.05, 9);
  const float whole = zd::master::deHarshThreshold(0, 7000.0f, 1.3f, {wholeOf(x)}, kFs);
  const float cut = zd::master::deHarshThreshold(
      0, 7000.0f, 1.3f, {excerptOf(x, 0, 40000), excerptOf(x, 40000, x.left.size() - 40000)}, kFs);
  EXPECT_EQ(whole, cut);
}

// ---------------------------------------------------------------- the search

// Quiet material on the target: no limiting, so the prediction moves one to one with the gain
// and the first guess lands. Whole song and live; the reports run 0.1, the copies, and no
// pass follows the first guess.
TEST(LoudnessTargeting, MaterialOnTargetConvergesInTheFirstPass) {
  const Stereo x = pink(8.0, 0.05, 11);
  const float input = zd::master::integratedLoudness({wholeOf(x)}, nullptr, kFs);
  for (const bool wholeSong : {true, false}) {
    ChainSettings S;
    S[s::kTargetLufs] = std::round(input);
    const std::vector<Excerpt> xs = {excerptOf(x, 0, seconds(4.0)), excerptOf(x, seconds(4.0), seconds(4.0))};
    Progress p;
    ASSERT_TRUE(zd::master::targetLoudness(S, measure(x), xs, wholeSong, p.callable(), kFs));
    const std::vector<float> expected = {0.1f, 0.3f, 0.5f};  // the first guess lands: no pass after it
    EXPECT_EQ(p.seen, expected) << wholeSong;
    EXPECT_NEAR(S[s::kExpectedLufs], S[s::kTargetLufs], 0.05f);
    EXPECT_LT(std::fabs(S[s::kGainToTargetDb]), 1.0f);
    EXPECT_LT(S[s::kExpectedLimiterDb], 0.001f);  // the limiter's envelope settles within 1e−4 dB
    EXPECT_LT(S[s::kExpectedTruePeak], -6.0f);
  }
}

// A song file (whole-song mode): 60 s of sox pink noise at −23 LUFS mastered for −14. The
// promise lands within the search's 0.05 LU, and a render of the whole chain at the stored
// gain measures within 0.1 LU of it (libebur128; 0.1 LU for the histogram's bins).
TEST(LoudnessTargeting, AWholeSongLandsOnTheTargetAndTheRenderKeepsThePromise) {
  ZD_REQUIRE_TOOL("sox");
  Stereo x = soxPink(60.0, zd::test::makeTempFolder("targeting"));
  ASSERT_EQ(x.left.size(), seconds(60.0));
  scaleTo(x, -23.0);
  const Measurement M = measure(x);
  ChainSettings S;
  zd::master::buildSettings(S, M, Prefs{});
  Progress p;
  ASSERT_TRUE(zd::master::targetLoudness(S, M, {wholeOf(x)}, true, p.callable(), kFs));
  EXPECT_NEAR(S[s::kExpectedLufs], -14.0f, 0.05f);
  const Reference out = ebur128Of({renderWholeChain(S, x)});
  EXPECT_NEAR(out.integrated, S[s::kExpectedLufs], 0.1);
  // Two true-peak interpolators: 0.3 dB.
  EXPECT_NEAR(out.truePeakDb, S[s::kExpectedTruePeak], 0.3);
  EXPECT_LE(out.truePeakDb, -1.0 + 0.3);
  EXPECT_LE(p.passes(), 7);
  std::printf("whole song: %d search passes, gain %.2f dB, limiter %.2f dB\n", p.passes(), S[s::kGainToTargetDb],
              S[s::kExpectedLimiterDb]);
}

// A song heard live: six 6 s excerpts of steady material and its measured distribution. The
// distribution then sits at the excerpts' level, so the prediction must hold for the whole
// material rendered at the stored gain: within 0.5 LU (libebur128), with little limiting
// (Streaming) and with a few dB of it (Loud).
TEST(LoudnessTargeting, ALiveSongsPredictionHoldsForTheWholeMaterial) {
  const Stereo x = pink(60.0, 0.03, 13);
  const Measurement M = measure(x);
  std::vector<Excerpt> xs;
  for (int k = 0; k < 6; ++k) xs.push_back(excerptOf(x, seconds(2.0 + 9.5 * k), seconds(6.0)));
  for (const int target : {0, 2}) {
    Prefs prefs;
    prefs.targetIndex = target;
    ChainSettings S;
    zd::master::buildSettings(S, M, prefs);
    Progress p;
    ASSERT_TRUE(zd::master::targetLoudness(S, M, xs, false, p.callable(), kFs));
    EXPECT_NEAR(S[s::kExpectedLufs], S[s::kTargetLufs], 0.05f) << target;
    const Reference out = ebur128Of({renderWholeChain(S, x)});
    EXPECT_NEAR(out.integrated, S[s::kExpectedLufs], 0.5) << target;
    std::printf("live, target %d: %d search passes, gain %.2f dB, limiter %.2f dB, whole render %.2f LUFS\n", target,
                p.passes(), S[s::kGainToTargetDb], S[s::kExpectedLimiterDb], out.integrated);
  }
}

// ---------------------------------------------------------------- the measures

TEST(TargetingMeasures, IntegratedLoudnessAndTruePeakAgreeWithLibebur128) {
  const Stereo loud = pink(5.0, 0.1, 15);
  const Stereo quiet = pink(5.0, 0.003, 17);
  const Stereo tone = sineBoth(4.0, 997.0, 0.5);
  const std::vector<Excerpt> xs = {wholeOf(loud), wholeOf(quiet), wholeOf(tone)};
  float tp = 0.0f;
  const float lufs = zd::master::integratedLoudness(xs, &tp, kFs);
  const Reference ref = ebur128Of(xs);
  EXPECT_NEAR(lufs, ref.integrated, 0.1);  // 0.1 LU bins
  EXPECT_NEAR(tp, ref.truePeakDb, 0.3);    // two true-peak interpolators
  EXPECT_EQ(zd::master::integratedLoudness({}, &tp, kFs), -70.0f);
  EXPECT_EQ(tp, -300.0f);  // 20·log10(1e−15)
}

struct ContextFor {
  std::vector<Excerpt> rendered;
  ChainSettings settings;
  Measurement measured;
  float lpre = 0.0f;
  TargetingContext make(bool wholeSong, float delta = 0.0f) const {
    return TargetingContext{kFs, 144, settings, rendered, wholeSong, lpre, measured, delta};
  }
};

// The limiter render at a gain: quiet material passes at gain (loudness +gain, no reduction);
// loud material is held under the ceiling with a reduction reported.
TEST(TargetingMeasures, RenderAndMeasureAppliesTheGainAndTheMastersLimiter) {
  ContextFor c;
  c.rendered = {wholeOf(pink(4.0, 0.01, 19)), wholeOf(pink(3.0, 0.01, 21))};
  c.lpre = zd::master::integratedLoudness(c.rendered, nullptr, kFs);
  float tp = 0.0f, red = -1.0f;
  const float quiet = zd::master::renderAndMeasure(c.make(true), &tp, &red, 6.0f);
  EXPECT_NEAR(quiet, c.lpre + 6.0f, 0.1f);  // the limiter's delay drops a few ms of each excerpt
  EXPECT_LT(red, 0.001f);                   // its envelope settles within 1e−4 dB
  // −40 dBFS RMS raised by 40 dB: peaks about 12 dB over the ceiling.
  const float loud = zd::master::renderAndMeasure(c.make(true), &tp, &red, 40.0f);
  EXPECT_LT(loud, c.lpre + 40.0f - 3.0f);
  EXPECT_GT(red, 5.0f);
  EXPECT_LE(tp, -1.0f + 0.3f);  // the ceiling; 0.3 dB between the limiter's and the meter's detectors
  c.settings[s::kLimiterOn] = 0.0f;  // the limiter then holds 0 dBFS
  zd::master::renderAndMeasure(c.make(true), &tp, &red, 40.0f);
  EXPECT_GT(tp, -0.5f);
  EXPECT_LE(tp, 0.3f);
}

// Without limiting every loss is 0: the prediction is the distribution moved by the gain and
// the pre-limiter change (each bin at −69.875 + 0.5 i). With no share at all, or for a whole
// song, it is the render itself.
TEST(TargetingMeasures, PredictionMovesTheDistributionThroughTheMaster) {
  ContextFor c;
  c.rendered = {wholeOf(pink(3.0, 0.01, 23))};
  c.lpre = zd::master::integratedLoudness(c.rendered, nullptr, kFs);
  c.measured[m::kLoudnessShare + 100] = 0.5f;  // −20 LUFS
  c.measured[m::kLoudnessShare + 90] = 0.5f;   // −25 LUFS
  const float g = 4.0f, delta = -1.5f;
  const double a = -69.875 + 50.0 + g + delta, b = -69.875 + 45.0 + g + delta;
  const double expected = 10.0 * std::log10(0.5 * std::pow(10.0, a / 10.0) + 0.5 * std::pow(10.0, b / 10.0));
  float tp = 0.0f, red = 0.0f;
  // 0.01 LU: the quiet render reads a few thousandths off Lpre + g (the limiter's delay drops
  // a few ms), and the bins move by that loss.
  EXPECT_NEAR(zd::master::predictLoudness(c.make(false, delta), &tp, &red, g), expected, 0.01);

  float tpRender = 0.0f, redRender = 0.0f;
  const float render = zd::master::renderAndMeasure(c.make(false), &tpRender, &redRender, g);
  EXPECT_EQ(zd::master::predictLoudness(c.make(true, delta), &tp, &red, g), render);
  EXPECT_EQ(tp, tpRender);
  c.measured = Measurement{};
  EXPECT_EQ(zd::master::predictLoudness(c.make(false, delta), &tp, &red, g), render);
}

// ---------------------------------------------------------------- failed allocations

// Every allocation of a render, then of a whole targeting, fails in turn: each time the
// failure reaches the caller as std::bad_alloc, and (under ASan) nothing leaks.
TEST(TargetingMeasuresFailure, AFailedAllocationPropagatesAndLeavesNothingBehind) {
  ContextFor c;
  c.rendered = {wholeOf(pink(2.5, 0.1, 25))};
  c.lpre = zd::master::integratedLoudness(c.rendered, nullptr, kFs);
  const TargetingContext ctx = c.make(false);
  const float clean = zd::master::renderAndMeasure(ctx, nullptr, nullptr, 10.0f);

  long failures = 0;
  float lufs = 0.0f;
  for (long n = 1;; ++n) {
    bool threw = false;
    {
      mastertest::FailingAllocation scope(n);
      try {
        lufs = zd::master::renderAndMeasure(ctx, nullptr, nullptr, 10.0f);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) break;
    ++failures;
    ASSERT_LT(n, 1000);
  }
  EXPECT_GE(failures, 6);  // the limiter's five buffers and the scratch chunk at the least
  EXPECT_EQ(lufs, clean);

  const Stereo x = pink(2.5, 0.05, 27);
  const std::vector<Excerpt> xs = {wholeOf(x)};
  const Measurement M = measure(x);
  ChainSettings first = withDeHarshDepths();
  ASSERT_TRUE(zd::master::targetLoudness(first, M, xs, false, {}, kFs));
  long targetingFailures = 0;
  for (long n = 1;; ++n) {
    ChainSettings S = withDeHarshDepths();
    bool threw = false, done = false;
    {
      mastertest::FailingAllocation scope(n);
      try {
        done = zd::master::targetLoudness(S, M, xs, false, {}, kFs);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) {
      EXPECT_TRUE(done);
      EXPECT_TRUE(sameBits(S, first));
      break;
    }
    ++targetingFailures;
    ASSERT_LT(n, 5000);
  }
  EXPECT_GT(targetingFailures, failures);
}

}  // namespace
