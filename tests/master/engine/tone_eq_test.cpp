// The master's dynamic tone EQ: band requests, glides, bypass, the dynamic cut and its knee,
// block-size independence, and the free-standing band detector it shares with the fitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "master/FilterResponse.hpp"
#include "master/MasterSignals.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "master/engine/ToneEq.hpp"

namespace {

using mastertest::bandPassDb;
using mastertest::bellDb;
using mastertest::highPassDb;
using mastertest::lowPassDb;
using mastertest::sectionDb;
using zd::master::BandDetector;
using zd::master::ToneEq;
using zd::master::ToneEqBand;

// Sets bands on the tone EQ, runs audio through it, and reads the targets, current values,
// coefficients and envelopes in its core next to the output. A setBand call with true takes effect
// at once; with false it sets a target that the current values approach in steps, one per
// sub-block of 32 frames, whatever the block size. Many signals are therefore 32 frames or a
// multiple long, to keep a test on a step boundary. The detector is checked alone against closed
// forms and then against the one inside the EQ.
constexpr double kFs = 48000.0;

// The arguments are not in the order of the record: the switch comes last here, with a default of
// on, but first in ToneEqBand.
ToneEqBand band(float type, float hz, float gain, float q, float depth = 0.0f, float threshold = 0.0f,
                float on = 1.0f) {
  return ToneEqBand{on, type, hz, gain, q, depth, threshold};
}

ToneEq prepared(double fs = kFs) {
  ToneEq eq;
  eq.prepare(2, fs);
  return eq;
}

// Runs a mono signal through both channels in blocks of `block`; returns the left channel.
std::vector<float> run(ToneEq& eq, const std::vector<float>& x, int block = 256) {
  // The EQ keeps its filter memory and its place in the sub-block between calls, so successive
  // runs on one EQ continue a single stream.
  std::vector<float> l = x, r = x;
  for (std::size_t done = 0; done < x.size(); done += static_cast<std::size_t>(block)) {
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - done));
    eq.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, n);
  }
  return l;
}

TEST(MasterToneEq, RequestsAreLimitedAsTheBandsCanTakeThem) {
  struct Row {
    ToneEqBand in;
    int type;
    float hz, gain, q, depth;
  };
  // A fractional type is cut, not rounded: 0.7 becomes 0 and 2.9 becomes 2. A switch value of 0.4
  // already counts as off.
  const Row rows[] = {
      {band(0.7f, 10.0f, 3.0f, 0.05f, 2.0f), 0, 20.0f, 3.0f, 0.1f, 2.0f},             // Hz and Q floors
      {band(2.9f, 30000.0f, 3.0f, 40.0f, -1.0f), 2, 21600.0f, 3.0f, 18.0f, 0.0f},    // 0.45 fs, Q 18, depth >= 0
      {band(0.0f, 1000.0f, 6.0f, 1.0f, 4.0f, 0.0f, 0.4f), 0, 1000.0f, 0.0f, 1.0f, 0.0f},  // off: no gain or depth
      {band(5.0f, 300.0f, 6.0f, 1.0f, 4.0f), 5, 300.0f, 6.0f, 1.0f, 0.0f},           // a notch has no depth
  };
  for (const Row& row : rows) {
    ToneEq eq = prepared();
    eq.setBand(3, row.in, false);
    const zd::DynamicBandParams& t = eq.core.target[3];
    EXPECT_EQ(t.type, row.type);
    EXPECT_FLOAT_EQ(t.frequency, row.hz);
    EXPECT_FLOAT_EQ(t.gain, row.gain);
    EXPECT_FLOAT_EQ(t.q, row.q);
    EXPECT_FLOAT_EQ(t.range, row.depth);
  }
}

// A notch is the -30 dB bell with Q at least 2; at 300 Hz the bilinear design is used, which
// the warped analog peaking filter matches exactly.
TEST(MasterToneEq, ANotchIsTheMinus30DbBellWithQAtLeastTwo) {
  struct Row {
    float askedQ, builtQ;
  };
  for (const Row row : {Row{0.5f, 2.0f}, Row{5.0f, 5.0f}}) {
    ToneEq eq = prepared();
    // The gain asked for is 0, yet the section is expected 30 dB down at its centre: a notch does
    // not take its depth from the gain setting.
    eq.setBand(0, band(5.0f, 300.0f, 0.0f, row.askedQ), true);
    for (double f : {30.0, 150.0, 250.0, 300.0, 400.0, 800.0, 5000.0}) {
      EXPECT_NEAR(sectionDb(eq.core.section[0].c, f, kFs), bellDb(f, 300.0, row.builtQ, -30.0, kFs), 0.01)
          << "Q " << row.askedQ << " at " << f << " Hz";
    }
    const std::vector<float> out = run(eq, mastertest::sine(9600, 300.0, 0.5, kFs));
    // The second half of the output is compared with a newly made sine. Both hold 4800 samples, 30
    // whole periods of 300 Hz, so their different starting points do not matter.
    EXPECT_NEAR(mastertest::rmsDb(out.data() + 4800, 4800) - mastertest::rmsDb(mastertest::sine(4800, 300.0, 0.5, kFs).data(), 4800),
                -30.0, 0.5);
  }
}

// A band with gain 0 and depth 4: the cut follows a 4:1 ratio with a 6 dB knee of the band's
// level over the whole signal minus the threshold, never past the depth. Before any signal
// both levels read alike, so a band whose threshold is under 3 dB starts with a small cut;
// the quiet rows are judged once that has released.
TEST(MasterToneEq, ADeHarshBandCutsOnlyAboveItsKneeAndNeverPastItsDepth) {
  struct Row {
    const char* name;
    double sineHz, amplitude, bandHz;
    float threshold;
    float minCut, maxCut;
  };
  // For a sine at the band's centre, band level and whole level agree, so the excess is minus the
  // threshold. At 3.5 dB under, it lies below the knee, which reaches 3 dB to each side. At 0 dB
  // the cut is 0.75 * 3 * 3 / (2 * 6) = 0.56 dB. At 40 dB over, the ratio alone would give 30 dB,
  // and the depth of 4 holds it.
  const Row rows[] = {
      {"in band, 3.5 dB under the threshold", 1000.0, 0.5, 1000.0, 3.5f, 0.0f, 0.0f},
      {"out of band, about 10 dB under", 100.0, 0.9, 3000.0, -20.0f, 0.0f, 0.0f},
      {"at the threshold: the knee's middle", 1000.0, 0.5, 1000.0, 0.0f, 0.50f, 0.62f},
      {"40 dB over: the depth", 1000.0, 0.9, 1000.0, -40.0f, 3.95f, 4.0f},
  };
  // At 48 kHz the whole run is just under 3 s and the judged tail about 1 s, which leaves some 2 s
  // for the starting cut to release.
  constexpr std::size_t kFrames = 256 * 560, kJudged = 256 * 188;  // whole blocks
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ToneEq eq = prepared();
    eq.setBand(0, band(0.0f, static_cast<float>(row.bandHz), 0.0f, 1.0f, 4.0f, row.threshold), true);
    const std::vector<float> in = mastertest::sine(kFrames, row.sineHz, row.amplitude, kFs);
    std::vector<float> l = in, r = in;
    float judgedMax = 0.0f;
    for (std::size_t done = 0; done < kFrames; done += 256) {
      eq.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, 256);
      if (done >= kFrames - kJudged) judgedMax = std::max(judgedMax, eq.cutNow()[0]);
    }
    EXPECT_LE(eq.largestCut()[0], 4.0f) << "never past the depth";
    EXPECT_GE(judgedMax, row.minCut);
    EXPECT_LE(judgedMax, row.maxCut);
    const std::size_t from = kFrames - kJudged;
    if (row.maxCut == 0.0f) {
      EXPECT_EQ(std::memcmp(in.data() + from, l.data() + from, kJudged * sizeof(float)), 0)
          << "a band that does not cut stays out of the audio";
      // Only a threshold of at least 3 dB keeps the equal levels at the start below the knee, so
      // only then must the largest cut since prepare be zero too.
      if (row.threshold >= 3.0f) {
        EXPECT_EQ(eq.largestCut()[0], 0.0f);
      }
    } else {
      // At the band's centre the bell's response is the cut itself.
      const double change = mastertest::rmsDb(l.data() + from, kJudged) - mastertest::rmsDb(in.data() + from, kJudged);
      EXPECT_NEAR(change, -eq.cutNow()[0], 0.05);
    }
  }
}

TEST(MasterToneEq, ATypeChangeAppliesAtOnceWhileOtherChangesGlide) {
  ToneEq eq = prepared();
  eq.setBand(0, band(0.0f, 1000.0f, 6.0f, 1.0f), true);
  run(eq, mastertest::whiteNoise(256, 0.1, 1));

  eq.setBand(0, band(0.0f, 4000.0f, 6.0f, 1.0f), false);  // same type: glides
  EXPECT_FLOAT_EQ(eq.core.current[0].frequency, 1000.0f);
  run(eq, mastertest::whiteNoise(32, 0.1, 2));
  // The glide coefficient is per sub-block: 800 is 32 frames times 25 per second, a time constant
  // of 40 ms. One step covers 1.65 % of the way in log frequency, so 1000 Hz moves toward 4000 Hz
  // by 4^0.0165, to about 1023 Hz.
  const double glide = 1.0 - std::exp(-800.0 / kFs);
  EXPECT_NEAR(eq.core.current[0].frequency, 1000.0 * std::pow(4.0, glide), 0.05) << "one step of the log glide";

  eq.setBand(0, band(1.0f, 200.0f, 6.0f, 0.7f), false);  // a low shelf: at once
  EXPECT_EQ(eq.core.current[0].type, 1);
  EXPECT_FLOAT_EQ(eq.core.current[0].frequency, 200.0f);
  EXPECT_NEAR(sectionDb(eq.core.section[0].c, 5.0, kFs), 6.0, 0.05);
  EXPECT_NEAR(sectionDb(eq.core.section[0].c, 15000.0, kFs), 0.0, 0.05);
}

TEST(MasterToneEq, AFlatBandIsBypassedOnceItsGainHasGlidedHomeAndReturnsFromClearedState) {
  ToneEq eq = prepared();
  eq.setBand(0, band(0.0f, 1000.0f, 6.0f, 1.0f), true);
  run(eq, mastertest::whiteNoise(512, 0.3, 3));
  ASSERT_TRUE(eq.core.active[0]);

  eq.setBand(0, band(0.0f, 1000.0f, 0.0f, 1.0f), false);
  int chunks = 0;
  for (; chunks < 2000 && eq.core.active[0]; ++chunks) {
    run(eq, mastertest::whiteNoise(32, 0.3, 4 + static_cast<unsigned>(chunks)));
    // The band leaves the path in the very sub-block in which its gain comes within 0.005 dB of
    // zero; the gain is then set to exactly 0, as checked below.
    EXPECT_EQ(eq.core.active[0], std::fabs(eq.core.current[0].gain) > 0.005f);
  }
  EXPECT_GT(chunks, 10) << "the gain glides down over several sub-blocks";
  ASSERT_FALSE(eq.core.active[0]);
  EXPECT_EQ(eq.core.current[0].gain, 0.0f);
  const std::vector<float> noise = mastertest::whiteNoise(256, 0.3, 9);
  const std::vector<float> passed = run(eq, noise);
  EXPECT_EQ(std::memcmp(noise.data(), passed.data(), noise.size() * sizeof(float)), 0);

  // Back on: the first sub-block is the section run from silence, not from the memory it
  // held when it was bypassed.
  ASSERT_NE(eq.core.section[0].z1[0], 0.0);
  eq.setBand(0, band(0.0f, 1000.0f, 6.0f, 1.0f), false);
  const std::vector<float> first(noise.begin(), noise.begin() + 32);
  const std::vector<float> out = run(eq, first, 32);
  ASSERT_TRUE(eq.core.active[0]);
  zd::BiquadSection fromSilence;
  fromSilence.coeffs = eq.core.section[0].c;  // designed at this sub-block's start
  std::vector<float> expected = first;
  fromSilence.run(expected.data(), expected.size());
  EXPECT_EQ(std::memcmp(expected.data(), out.data(), 32 * sizeof(float)), 0);
}

// A notch has no gain to glide out with: switched off it runs one more sub-block, then stops.
TEST(MasterToneEq, ANotchSwitchedOffRunsOneMoreSubBlock) {
  ToneEq eq = prepared();
  eq.setBand(4, band(5.0f, 300.0f, 0.0f, 4.0f), true);
  run(eq, mastertest::whiteNoise(64, 0.3, 13), 32);
  ASSERT_TRUE(eq.core.active[4]);
  // The last argument is the switch; type, frequency and Q stay the same, so this is no type
  // change.
  eq.setBand(4, band(5.0f, 300.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f), false);
  run(eq, mastertest::whiteNoise(32, 0.3, 14), 32);
  EXPECT_TRUE(eq.core.active[4]);
  run(eq, mastertest::whiteNoise(32, 0.3, 15), 32);
  EXPECT_FALSE(eq.core.active[4]);
}

TEST(MasterToneEq, FramesBelowOneChangeNothing) {
  ToneEq eq = prepared();
  eq.setBand(0, band(0.0f, 1000.0f, 6.0f, 1.0f), true);
  // 40 frames are one sub-block and 8 frames of the next. With a glide to -6 dB then pending, a
  // call without frames that still advanced something would show in the phase or the gain.
  run(eq, mastertest::whiteNoise(40, 0.3, 5));  // mid sub-block
  eq.setBand(0, band(0.0f, 1000.0f, -6.0f, 1.0f), false);
  std::vector<float> l = mastertest::whiteNoise(64, 0.3, 6), r = l;
  const std::vector<float> before = l;
  const zd::DynamicBandParams current = eq.core.current[0];
  const int32_t phase = eq.core.chunkPhase;
  for (int frames : {0, -1, -256}) eq.process(zd::AudioBlock{{l.data(), r.data()}}, frames);
  EXPECT_EQ(eq.core.chunkPhase, phase);
  EXPECT_EQ(eq.core.current[0].gain, current.gain);
  EXPECT_EQ(std::memcmp(before.data(), l.data(), l.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(before.data(), r.data(), r.size() * sizeof(float)), 0);
}

// Eight bands, two of them cutting dynamically, with a glide started half-way: the result does
// not depend on how the audio was cut into blocks.
TEST(MasterToneEq, OnePassEqualsAnyBlockSplit) {
  const ToneEqBand bands[8] = {band(1, 90, 2, 0.7f),          band(0, 250, -2, 1.2f),
                               band(0, 800, 0, 1.0f, 4, -12), band(5, 1500, 0, 3.0f),
                               band(0, 3000, 0, 2.0f, 6, -18), band(0, 5000, 1.5f, 1.0f),
                               band(2, 9000, 3, 0.7f),        band(0, 12000, -1, 2.0f)};
  auto configured = [&] {
    ToneEq eq = prepared();
    for (int k = 0; k < 8; ++k) eq.setBand(k, bands[k], true);
    return eq;
  };
  const std::size_t n = 9000, half = 4500;
  const std::vector<float> l = mastertest::pinkNoise(n, 0.2, 7), r = mastertest::pinkNoise(n, 0.2, 8);
  auto render = [&](int block) {
    ToneEq eq = configured();
    std::vector<float> a = l, b = r;
    // Pieces never cross the half-way point, so the glide is set at frame 4500 for each block
    // size: blocks of 31 reach 4495 and then take 5. As 4500 is 140 sub-blocks and 20 frames, the
    // change arrives inside a sub-block.
    for (std::size_t done = 0; done < n;) {
      if (done == half) eq.setBand(1, band(0, 400, 3, 2.0f), false);
      const std::size_t stop = done < half ? half : n;
      const int m = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), stop - done));
      eq.process(zd::AudioBlock{{a.data() + done, b.data() + done}}, m);
      done += static_cast<std::size_t>(m);
    }
    // Both channels and the largest cuts of the two dynamic bands go into one vector, so a single
    // memcmp covers audio and metering.
    a.insert(a.end(), b.begin(), b.end());
    a.push_back(eq.largestCut()[2]);
    a.push_back(eq.largestCut()[4]);
    return a;
  };
  const std::vector<float> whole = render(static_cast<int>(n));
  EXPECT_GT(whole[whole.size() - 2], 0.1f) << "the dynamic bands cut";
  EXPECT_GT(whole[whole.size() - 1], 0.1f);
  for (int block : {1, 31, 256}) {
    const std::vector<float> split = render(block);
    EXPECT_EQ(std::memcmp(whole.data(), split.data(), whole.size() * sizeof(float)), 0) << "blocks of " << block;
  }
}

TEST(MasterToneEq, PrepareKeepsSectionsAndFlagsAndResetKeepsTheLargestCut) {
  ToneEq eq = prepared();
  eq.setBand(0, band(0.0f, 1000.0f, 0.0f, 1.0f, 4.0f, -30.0f), true);
  eq.setBand(1, band(2.0f, 8000.0f, 4.0f, 0.7f), true);
  run(eq, mastertest::sine(24000, 1000.0, 0.7, kFs));
  ASSERT_GT(eq.largestCut()[0], 3.0f);
  const double detectorMemory = eq.core.detector[0].z1;
  ASSERT_NE(detectorMemory, 0.0);
  eq.prepare(2, kFs);
  EXPECT_EQ(eq.core.detector[0].z1, detectorMemory) << "prepare keeps the detector states";
  // Preparing has switched the bands off and set the largest cuts to zero, so the bands are set
  // again and the sine is run again before reset is tested.
  eq.setBand(0, band(0.0f, 1000.0f, 0.0f, 1.0f, 4.0f, -30.0f), true);
  eq.setBand(1, band(2.0f, 8000.0f, 4.0f, 0.7f), true);
  run(eq, mastertest::sine(24000, 1000.0, 0.7, kFs));

  eq.reset();
  EXPECT_EQ(eq.core.detector[0].z1, 0.0) << "reset clears them";
  EXPECT_EQ(eq.cutNow()[0], 0.0f);
  EXPECT_GT(eq.largestCut()[0], 3.0f) << "the largest cut counts from prepare";
  EXPECT_EQ(eq.core.reduction[0], 0.0f);
  EXPECT_EQ(eq.core.chunkPhase, 0);

  const zd::BiquadCoeffs shelf = eq.core.section[1].c;
  const zd::BiquadCoeffs detector = eq.core.detector[1].c;
  // Preparing for another rate renews the glide and reduction coefficients but leaves the filters
  // as designed for 48 kHz. Bands have to be set again before the filters fit the new rate.
  eq.prepare(2, 44100.0);
  EXPECT_TRUE(eq.core.active[1]);
  EXPECT_EQ(std::memcmp(&shelf, &eq.core.section[1].c, sizeof shelf), 0);
  EXPECT_EQ(std::memcmp(&detector, &eq.core.detector[1].c, sizeof detector), 0);
  for (int k = 0; k < ToneEq::kBands; ++k) {
    EXPECT_FALSE(eq.core.target[k].on);
    EXPECT_EQ(eq.core.current[k].frequency, 1000.0f);
    EXPECT_EQ(eq.core.gainInUse[k], 0.0f);
    EXPECT_EQ(eq.largestCut()[k], 0.0f);
  }
  EXPECT_FLOAT_EQ(eq.core.glide, static_cast<float>(1.0 - std::exp(-800.0 / 44100.0)));
  EXPECT_FLOAT_EQ(eq.core.reductionAttack, static_cast<float>(1.0 - std::exp(-166.66666666666666 / 44100.0)));
  EXPECT_FLOAT_EQ(eq.core.reductionRelease, static_cast<float>(1.0 - std::exp(-9.090909090909092 / 44100.0)));
}

// The detector designs against the warped analog prototypes, set through the free-standing
// record and, for requests inside the band's range, identical to the tone EQ's own detector.
TEST(BandDetector, DesignsTheDetectorOfEachBandType) {
  struct Row {
    const char* name;
    int type;
    float hz, q;
    double (*expected)(double probe, double fs);
  };
  // The shelf detectors listen beside the corner: 6000 * 5/6 = 5000 Hz and 200 * 1.2 = 240 Hz. For
  // 20000 Hz the product would be 24000, so the limit of 0.45 fs = 21600 Hz applies.
  const Row rows[] = {
      {"high shelf: high-pass at 5/6 Hz", 2, 6000.0f, 1.0f,
       [](double f, double fs) { return highPassDb(f, 5000.0, 0.7071, fs); }},
      {"low shelf: low-pass at 1.2 Hz", 1, 200.0f, 3.0f,
       [](double f, double fs) { return lowPassDb(f, 240.0, 0.7071, fs); }},
      {"low shelf near the top: 0.45 fs", 1, 20000.0f, 1.0f,
       [](double f, double fs) { return lowPassDb(f, 21600.0, 0.7071, fs); }},
      {"bell: Q at most 4", 0, 1000.0f, 10.0f, [](double f, double fs) { return bandPassDb(f, 1000.0, 4.0, fs); }},
      {"notch: Q at least 0.7", 5, 2000.0f, 0.3f, [](double f, double fs) { return bandPassDb(f, 2000.0, 0.7, fs); }},
      {"type 3 acts as a bell", 3, 700.0f, 2.0f, [](double f, double fs) { return bandPassDb(f, 700.0, 2.0, fs); }},
      {"5 Hz floor", 0, 2.0f, 1.0f, [](double f, double fs) { return bandPassDb(f, 5.0, 1.0, fs); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BandDetector d;
    // The memory and levels are filled by hand so that the zeros below can only come from set.
    d.z1 = 1.0;
    d.bandLevel = d.broadbandLevel = 0.5f;
    d.set(row.type, kFs, row.hz, row.q);
    EXPECT_EQ(d.z1, 0.0);
    EXPECT_EQ(d.bandLevel, 0.0f);
    EXPECT_EQ(d.broadbandLevel, 0.0f);
    // step runs once per sample, so these are time constants of 96 samples (2 ms) for the attack
    // and 2400 samples (50 ms) for the release.
    EXPECT_FLOAT_EQ(d.attack, static_cast<float>(std::exp(-500.0 / kFs)));
    EXPECT_FLOAT_EQ(d.release, static_cast<float>(std::exp(-20.0 / kFs)));
    for (double probe : {25.0, 300.0, 1000.0, 2000.0, 5000.0, 12000.0}) {
      EXPECT_NEAR(sectionDb(d.c, probe, kFs), row.expected(probe, kFs), 1e-3) << probe << " Hz";
    }
    // The EQ raises a frequency to at least 20 Hz while the free detector goes down to 5, so the 2
    // Hz row would differ. The notch row does match: its detector uses the Q asked for, raised to
    // 0.7, and not the Q of at least 2 that its audio section is built with.
    if (row.hz >= 20.0f) {
      ToneEq eq = prepared();
      eq.setBand(2, band(static_cast<float>(row.type), row.hz, 1.0f, row.q), true);
      EXPECT_EQ(std::memcmp(&d.c, &eq.core.detector[2].c, sizeof d.c), 0);
    }
  }
}

// What the loudness targeting reads from the record is what the tone EQ compares.
TEST(BandDetector, FollowsTheLevelsTheToneEqComparesBitForBit) {
  ToneEq eq = prepared();
  eq.setBand(0, band(0.0f, 2500.0f, 0.0f, 1.5f, 6.0f, 100.0f), true);  // detects, never cuts
  BandDetector d;
  d.set(0, kFs, 2500.0f, 1.5f);
  const std::vector<float> l = mastertest::pinkNoise(5000, 0.2, 11), r = mastertest::pinkNoise(5000, 0.2, 12);
  std::vector<float> a = l, b = r;
  eq.process(zd::AudioBlock{{a.data(), b.data()}}, 5000);
  // The detector hears the mean of both input channels. For equal bits the sum is formed first and
  // then halved, in float, and step is called for each sample in order.
  for (std::size_t i = 0; i < l.size(); ++i) d.step((l[i] + r[i]) * 0.5f);
  EXPECT_EQ(d.bandLevel, eq.core.bandEnvelope[0]);
  EXPECT_EQ(d.broadbandLevel, eq.core.widebandEnvelope);
  // Two detectors that never moved would also agree, so the level must have risen above zero.
  EXPECT_GT(d.bandLevel, 0.0f);
}

}  // namespace
