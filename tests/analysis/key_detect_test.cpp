// Key and tuning of sung passages: the profile correlation and the candidate choice against a
// reference computed here, and the estimate on synthetic voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/KeyEstimate.hpp"
#include "support/SungNotes.hpp"

namespace {

using zd::analysis::KeyEstimate;
using Chroma = std::array<double, 12>;

// The published probe-tone ratings, typed in again for the reference.
constexpr double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
// Entry 0 is the tonic and entry i the note i semitones above it, as in the major table, so one
// lookup serves both modes.
constexpr double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// Reference Pearson correlation in the sums form, reading the chroma from the tonic up
// instead of turning the profile.
double referenceCorrelation(const Chroma& c, const double* profile, int tonic) {
  // Plain sums are enough for Pearson's r: the n·Σxy − Σx·Σy form needs no means beforehand, so
  // one pass over the twelve classes does it.
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int i = 0; i < 12; ++i) {
    // The tonic's own class meets profile entry 0, and the modulo wraps the classes below the
    // tonic round to the end. For tonic 7, i = 5 reads class 12 % 12 = 0.
    const double x = c[(i + tonic) % 12];
    const double y = profile[i];
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double vx = 12 * sxx - sx * sx;
  const double vy = 12 * syy - sy * sy;
  // An all-zero chroma has no variance and would divide by zero, so it counts as uncorrelated.
  if (vx <= 1e-18 || vy <= 1e-18) return 0.0;
  return (12 * sxy - sx * sy) / std::sqrt(vx * vy);
}

// The winner of the 24 candidates and its runner-up. Tonic counts semitones from C, and mode is 1
// for major, 2 for minor. The -2 starts lie below any possible correlation, so the first real
// value replaces them.
struct Ranked {
  int tonic = 0;
  int mode = 1;
  double best = -2.0;
  double second = -2.0;  // the best of the other 23 candidates
};

// Candidates sit at index 2 * tonic + (mode - 1), so the winner's index decodes by division and
// remainder: 19 gives tonic 9 and mode 2, A minor.
Ranked referenceRanking(const Chroma& c) {
  Ranked r;
  std::array<double, 24> all{};
  for (int k = 0; k < 12; ++k) {
    all[2 * k] = referenceCorrelation(c, kMajor, k);
    all[2 * k + 1] = referenceCorrelation(c, kMinor, k);
  }
  int bestIndex = 0;
  for (int i = 1; i < 24; ++i) {
    // A later candidate has to win by more than 1e-12, so a tie blurred by rounding still goes to
    // the earlier index.
    if (all[i] > all[bestIndex] + 1e-12) bestIndex = i;
  }
  r.best = all[bestIndex];
  r.tonic = bestIndex / 2;
  r.mode = bestIndex % 2 + 1;
  for (int i = 0; i < 24; ++i) {
    // The winner is skipped by index and not by value, so an equal rival still counts and makes
    // second equal to best.
    if (i != bestIndex) r.second = std::max(r.second, all[i]);
  }
  return r;
}

// Runs the analysis code's own correlation and choice. The array must have the same major, minor
// interleaving as referenceRanking, since chooseKey sees only positions.
zd::analysis::KeyChoice chooseFromChroma(const Chroma& c) {
  std::array<double, 24> r{};
  for (int k = 0; k < 12; ++k) {
    r[2 * k] = zd::analysis::keyCorrelation(c, zd::analysis::kMajorKeyProfile, k);
    r[2 * k + 1] = zd::analysis::keyCorrelation(c, zd::analysis::kMinorKeyProfile, k);
  }
  return zd::analysis::chooseKey(r);
}

// Each chroma goes through three checks: all 24 correlations against the reference, the reference
// against the four-digit figures where there are any, then the final choice against both the
// expected key and the reference.
TEST(KeyDetect, CorrelationAndChoiceMatchTheReference) {
  struct Case {
    const char* name;
    Chroma chroma;
    int tonic;
    int mode;
    double best;    // < -1: no published figure
    double second;
  };
  // Seven equal shares, so the scale's chroma sums to 1.
  const double s = 1.0 / 7.0;
  Chroma gMajorProfile{};
  // Moves the tonic's rating to class 7: j = 7 reads kMajor[0] and j = 0 reads kMajor[5]. Dividing
  // by 100 changes only the scale, which a correlation ignores, so G major must still reach 1.0.
  for (int j = 0; j < 12; ++j) gMajorProfile[j] = kMajor[(j - 7 + 12) % 12] / 100.0;
  const Case cases[] = {
      {"every note on A", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 9, 1, 0.6845, 0.6842},
      {"the C major scale", {s, 0, s, 0, s, s, 0, s, 0, s, 0, s}, 0, 1, 0.7564, 0.7121},
      {"the major profile turned to G", gMajorProfile, 7, 1, 1.0, -9.0},
      {"an E minor triad", {0, 0, 0, 0, 0.4, 0, 0, 0.3, 0, 0, 0, 0.3}, 4, 2, -9.0, -9.0},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 12; ++k) {
      EXPECT_NEAR(zd::analysis::keyCorrelation(c.chroma, zd::analysis::kMajorKeyProfile, k),
                  referenceCorrelation(c.chroma, kMajor, k), 1e-12)
          << c.name << " major " << k;
      EXPECT_NEAR(zd::analysis::keyCorrelation(c.chroma, zd::analysis::kMinorKeyProfile, k),
                  referenceCorrelation(c.chroma, kMinor, k), 1e-12)
          << c.name << " minor " << k;
    }
    const Ranked want = referenceRanking(c.chroma);
    if (c.best > -1.0) {
      // 5e-5 is half a unit in the fourth decimal, the precision to which the figures are given.
      EXPECT_NEAR(want.best, c.best, 5e-5) << c.name;
    }
    if (c.second > -1.0) {
      EXPECT_NEAR(want.second, c.second, 5e-5) << c.name;
    }

    const zd::analysis::KeyChoice got = chooseFromChroma(c.chroma);
    EXPECT_EQ(got.tonic, c.tonic) << c.name;
    EXPECT_EQ(got.mode, c.mode) << c.name;
    EXPECT_EQ(got.tonic, want.tonic) << c.name;
    EXPECT_EQ(got.mode, want.mode) << c.name;
    EXPECT_NEAR(got.best, want.best, 1e-12) << c.name;
    EXPECT_NEAR(got.second, want.second, 1e-12) << c.name << ": the runner-up is another candidate";
    // Confidence rests mostly on the lead over the runner-up. The C major scale gives 0.2 * 0.7564
    // + 2.5 * (0.7564 - 0.7121) = 0.262, while the single A, with a lead of only 0.0003, gets
    // 0.138.
    const double confidence = std::clamp(0.2 * want.best + 2.5 * (want.best - want.second), 0.0, 1.0);
    EXPECT_NEAR(got.confidence, confidence, 1e-6) << c.name;
  }
  EXPECT_NEAR(chooseFromChroma(cases[0].chroma).confidence, 0.138, 0.001);
  EXPECT_NEAR(chooseFromChroma(cases[1].chroma).confidence, 0.262, 0.001);
}

TEST(KeyDetect, FlatChromaAndTiesKeepTheEarlierCandidate) {
  Chroma flat;
  flat.fill(1.0 / 12.0);
  // The comparison is exact: a flat chroma has to return a true zero and not a rounding residue,
  // or noise would pick the key.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(zd::analysis::keyCorrelation(flat, zd::analysis::kMinorKeyProfile, k), 0.0);
  const zd::analysis::KeyChoice none = chooseFromChroma(flat);
  // With all candidates level at 0, index 0 wins, which is C major, and confidence 0 marks it as
  // no finding.
  EXPECT_EQ(none.tonic, 0);
  EXPECT_EQ(none.mode, 1);
  EXPECT_EQ(none.confidence, 0.0f);

  // Correlations given directly, in the order C major, C minor, C sharp major, ...
  struct Case {
    const char* name;
    int first;
    // Index of the equal rival, always above first: 19 is 2 * 9 + 1, A minor, and 23 is 2 * 11 +
    // 1, B minor.
    int later;
    int tonic;
    int mode;
  };
  const Case cases[] = {{"C major and A minor", 0, 19, 0, 1},
                        {"C minor and B minor", 1, 23, 0, 2},
                        {"F sharp major and F sharp minor", 12, 13, 6, 1}};
  for (const Case& c : cases) {
    std::array<double, 24> r;
    r.fill(0.1);
    r[c.first] = 0.8;
    r[c.later] = 0.8;
    const zd::analysis::KeyChoice got = zd::analysis::chooseKey(r);
    EXPECT_EQ(got.tonic, c.tonic) << c.name;
    EXPECT_EQ(got.mode, c.mode) << c.name;
    EXPECT_EQ(got.second, 0.8) << c.name;
    // With no lead only the first term is left: 0.2 * 0.8 = 0.16.
    EXPECT_NEAR(got.confidence, 0.16, 1e-6) << c.name;
  }
}

// A tone of four harmonics whose pitch in semitones (MIDI) `note(t)` gives at every moment.
template <class Note>
std::vector<float> harmonicTone(double rate, double seconds, Note note) {
  std::vector<float> x(static_cast<size_t>(seconds * rate));
  double phase = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double f = 440.0 * std::pow(2.0, (note(i / rate) - 69.0) / 12.0);
    // The phase is summed step by step, so a change of pitch bends the wave without a jump;
    // computing it from the time and the current frequency would click at each change.
    phase += 2.0 * std::numbers::pi * f / rate;
    double v = 0.0;
    for (int h = 1; h <= 4; ++h) v += std::sin(h * phase) / h;
    // The harmonics' amplitudes add to at most 1 + 1/2 + 1/3 + 1/4 = 2.08, so the peak stays under
    // 0.42 of full scale.
    x[i] = static_cast<float>(0.2 * v);
  }
  return x;
}

// Tonic 0 with mode 1 would also read as C major, so the zero confidence and empty chroma are what
// tell the two apart. Pitched time and tuning are left to the caller, because a take without a key
// can still have both.
void expectNoKey(const KeyEstimate& e, const char* name) {
  EXPECT_EQ(e.tonic, 0) << name;
  EXPECT_EQ(e.mode, 1) << name;
  EXPECT_EQ(e.confidence, 0.0f) << name;
  for (float c : e.chroma) EXPECT_EQ(c, 0.0f) << name;
}

TEST(KeyDetect, TooFewPitchesOrStableNotesGiveNoKey) {
  const double rate = 48000.0;
  const double hopSeconds = 256.0 / rate;

  const std::vector<float> silence(static_cast<size_t>(2 * rate), 0.0f);
  const KeyEstimate quiet = zd::analysis::estimateKey(silence.data(), static_cast<int64_t>(silence.size()), rate);
  expectNoKey(quiet, "silence");
  EXPECT_EQ(quiet.pitchedSeconds, 0.0f);
  EXPECT_EQ(quiet.tuningCents, 0.0f);

  // One frame and 14 hops of a steady A: at most 15 detections.
  const std::vector<float> brief = harmonicTone(rate, (2048 + 14 * 256) / rate, [](double) { return 57.0; });
  const KeyEstimate few = zd::analysis::estimateKey(brief.data(), static_cast<int64_t>(brief.size()), rate);
  expectNoKey(few, "15 detections");
  EXPECT_GT(few.pitchedSeconds, 0.0f);
  // 15 hops are 15 * 256 / 48000 = 0.08 s; the small margin covers float rounding.
  EXPECT_LE(few.pitchedSeconds, 15 * hopSeconds + 1e-6);
  // std::remainder gives the signed distance to the nearest whole number, so 14.9999 and 15.0001
  // both pass, where fmod would return nearly 1 for the first.
  EXPECT_NEAR(std::remainder(few.pitchedSeconds / hopSeconds, 1.0), 0.0, 1e-3) << "a whole number of hops";
  EXPECT_EQ(few.tuningCents, 0.0f) << "under 20 pitches there is no tuning";

  // A glide of 150 semitones a second, rising 24 semitones again and again: plenty of
  // pitches, each more than 0.35 semitones from its neighbours.
  const std::vector<float> glide =
      harmonicTone(rate, 2.0, [](double t) { return 45.0 + 150.0 * std::fmod(t, 0.16); });
  const KeyEstimate sliding = zd::analysis::estimateKey(glide.data(), static_cast<int64_t>(glide.size()), rate);
  expectNoKey(sliding, "glide");
  // Shows that the key is refused for want of stable notes and not of pitches: one hop moves the
  // glide 150 * 256 / 48000 = 0.8 semitones. With 20 pitches a tuning may be reported, so only its
  // range is checked.
  EXPECT_GE(sliding.pitchedSeconds, 20 * hopSeconds);
  EXPECT_GE(sliding.tuningCents, -50.0f);
  EXPECT_LE(sliding.tuningCents, 50.0f);
}

TEST(KeyDetect, SungNotesGiveTheirTuningAndKey) {
  for (const double rate : {48000.0, 96000.0}) {
    for (const double cents : {0.0, 30.0}) {
      // A3, C4 and E4.
      const std::vector<float> x = zd::test::sungNotes(rate, cents, {57.0, 60.0, 64.0});
      const KeyEstimate e = zd::analysis::estimateKey(x.data(), static_cast<int64_t>(x.size()), rate);
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << cents << " cents");
      EXPECT_NEAR(e.tuningCents, cents, 3.0);
      EXPECT_GT(e.pitchedSeconds, 6.0f);
      // MIDI 57, 60 and 64 modulo 12 are classes 9, 0 and 4. At 30 cents sharp this holds only if
      // the tuning offset does not leak into neighbouring classes.
      EXPECT_GT(e.chroma[9] + e.chroma[0] + e.chroma[4], 0.99f) << "the notes stay in their own classes";
      for (const int p : {9, 0, 4}) EXPECT_GT(e.chroma[p], 0.2f) << p;
      float sum = 0.0f;
      for (float c : e.chroma) sum += c;
      EXPECT_NEAR(sum, 1.0f, 1e-5f);

      Chroma chroma{};
      for (int p = 0; p < 12; ++p) chroma[p] = e.chroma[p];
      // Ranking the chroma that the estimate returned tests its choice apart from its pitch
      // detection; the fixed A minor below then tests the whole chain.
      const Ranked want = referenceRanking(chroma);
      EXPECT_EQ(e.tonic, want.tonic);
      EXPECT_EQ(e.mode, want.mode);
      EXPECT_EQ(e.tonic, 9);
      EXPECT_EQ(e.mode, 2) << "A minor";
      EXPECT_NEAR(e.confidence, std::clamp(0.2 * want.best + 2.5 * (want.best - want.second), 0.0, 1.0), 1e-4);
    }
  }
}

}  // namespace
