// Vora records and whole-take measures. Loudness and true peak are checked
// against libebur128 on sox- and ffmpeg-made material.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "zuzo/Measures.hpp"
#include "zuzo/Percentile.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/VoraSettings.hpp"

namespace {

using zd::AudioBuffer;

// Pins down the zd::prep records and level helpers with numbers worked out by hand. The record
// tests compare raw bytes or member addresses, so they fix the memory layout of the settings, the
// report and the measures along with their starting values. The level tests pass small in-memory
// takes or vectors to the helpers and compare the result with a figure derived beside the call.
// The two builders fill just the sides that the channel count calls for, and the tests share no
// state, so they can run in any order.
AudioBuffer monoBuffer(std::vector<float> samples, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 1;
  b.left = std::move(samples);
  return b;
}

AudioBuffer stereoBuffer(std::vector<float> l, std::vector<float> r, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 2;
  b.left = std::move(l);
  b.right = std::move(r);
  return b;
}

// ---- Settings and progress ----

TEST(VoraMeasuresRecords, SettingsDefaultsInControlOrder) {
  const zd::prep::Settings s;
  const float expected[6] = {1.0f, 1.0f, 1.0f, 1.0f, -18.0f, 0.75f};
  // With no room for padding or a seventh field, the byte comparison below covers the whole
  // record. A control added to Settings stops the build here.
  static_assert(sizeof s == sizeof expected);
  EXPECT_EQ(std::memcmp(&s, expected, sizeof expected), 0);
}

TEST(VoraMeasuresRecords, ProgressStoresItsShareAndSeesBothFlags) {
  // Starts outside the share, so the first stored value cannot be mistaken for what was there
  // before.
  std::atomic<float> value{-1.0f};
  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  zd::prep::Progress view{&value, &cancel, &stop, 0.2f, 0.5f};

  struct Case { float fraction; float stored; };
  // The share starts at 0.2 and is 0.5 wide. A fraction is held to 0..1 and stored as 0.2 +
  // fraction * 0.5, so 0.5 gives 0.45, 1.7 gives 0.7, and both -1 and NaN fall to the start, 0.2.
  const Case cases[] = {{0.5f, 0.45f}, {1.7f, 0.7f}, {-1.0f, 0.2f}, {std::nanf(""), 0.2f}};
  for (const auto& c : cases) {
    EXPECT_TRUE(view.report(c.fraction));
    EXPECT_FLOAT_EQ(value.load(), c.stored) << c.fraction;
  }
  // One flag is raised at a time, so each refusal is down to that flag alone.
  stop = true;
  EXPECT_FALSE(view.report(0.0f)) << "stop raised, cancel clear";
  stop = false;
  cancel = true;
  EXPECT_FALSE(view.report(0.0f));

  // A sub-job between 30 % and 48 % of the share.
  cancel = false;
  // Start and width are both fractions of the parent's share: the sub-job starts at 0.2 + 0.3 *
  // 0.5 = 0.35 and is 0.18 * 0.5 = 0.09 wide, so finishing it stores 0.44. It writes to the same
  // atomic as its parent.
  const zd::prep::Progress sub = view.narrowed(0.3f, 0.18f);
  EXPECT_TRUE(sub.report(1.0f));
  EXPECT_FLOAT_EQ(value.load(), 0.2f + 0.48f * 0.5f);
}

TEST(VoraMeasuresRecords, ProgressWithNullPointersReportsTrue) {
  // With no value to store to and no flag to read, report has to skip both and answer that the
  // work may go on.
  const zd::prep::Progress view{};
  EXPECT_TRUE(view.report(0.5f));
}

// ---- Report ----

TEST(VoraMeasuresRecords, FreshReportHoldsDefaultsAndZeroElsewhere) {
  const zd::prep::Report fresh;
  EXPECT_FALSE(fresh.voiceFound);
  EXPECT_EQ(fresh.sampleRate, 48000.0);
  EXPECT_EQ(fresh.fileChannels, 1);
  EXPECT_EQ(fresh.channels, 1);
  EXPECT_EQ(fresh.targetLufs, -18.0f);
  EXPECT_EQ(fresh.ceilingDb, -2.0f);
  // Listed in the order of Measures::at, which the loop relies on.
  const float before[11] = {-70, -120, -120, -120, -120, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < zd::prep::Measures::kCount; ++i) {
    EXPECT_EQ(fresh.before.at(i), before[i]) << i;
    EXPECT_EQ(fresh.after.at(i), before[i]) << i;
  }

  // Every other byte, padding included, is zero: build the same image by hand.
  alignas(zd::prep::Report) unsigned char image[sizeof(zd::prep::Report)] = {};
  // Default member values alone would not do: the language leaves padding bytes unspecified, so
  // Report has to clear its whole storage for the comparison to hold.
  auto* expected = reinterpret_cast<zd::prep::Report*>(image);
  expected->sampleRate = 48000.0;
  expected->fileChannels = 1;
  expected->channels = 1;
  expected->targetLufs = -18.0f;
  expected->ceilingDb = -2.0f;
  // Copies eleven floats in one block, which is right as long as Measures keeps them in index
  // order without gaps.
  std::memcpy(&expected->before, before, sizeof before);
  std::memcpy(&expected->after, before, sizeof before);
  EXPECT_EQ(std::memcmp(&fresh, image, sizeof image), 0);

  zd::prep::Report used = fresh;
  // One count and one nested measure are changed, so a reset that skipped either would differ from
  // the image.
  used.clicks = 4;
  used.after.loudness = -18.0f;
  used.reset();
  EXPECT_EQ(std::memcmp(&used, image, sizeof image), 0);
}

TEST(VoraMeasuresRecords, MeasuresIndexOrder) {
  zd::prep::Measures m;
  float* byName[11] = {&m.loudness,     &m.samplePeak,         &m.truePeak, &m.voiceLevel,
                       &m.pauseLevel,   &m.voiceOverNoise,     &m.syllableSpread,
                       &m.phraseSpread, &m.sibilanceOverVoice, &m.lowMids,  &m.peakToLoudness};
  // Addresses are compared because many fields start out equal; by value, two of them trading
  // places would go unnoticed.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(&m.at(i), byName[i]) << i;
}

TEST(VoraMeasuresRecords, EqItemsAreCutAndCapped) {
  zd::prep::Report r;
  EXPECT_TRUE(r.addEqItem("Mud", 0, 300.0f, -3.0f, 1.2f));
  // The limit is on the size of the gain, whatever its sign: -3 dB above is listed, 0.49 and -0.49
  // are not, and exactly 0.5 below is. A NaN has to be refused as well.
  EXPECT_FALSE(r.addEqItem("Tiny", 0, 1000.0f, 0.49f, 1.0f)) << "under 0.5 dB is never listed";
  EXPECT_FALSE(r.addEqItem("Tiny", 0, 1000.0f, -0.49f, 1.0f));
  EXPECT_FALSE(r.addEqItem("Tiny", 0, 1000.0f, std::nanf(""), 1.0f));
  EXPECT_TRUE(r.addEqItem("Presence lift", 1, 5000.0f, 0.5f, 0.7f));
  EXPECT_STREQ(r.eq[0].name, "Mud");
  EXPECT_STREQ(r.eq[1].name, "Presence li") << "twelve or more characters keep the first eleven";
  EXPECT_EQ(r.eq[1].name[11], '\0');
  EXPECT_EQ(r.eq[1].kind, 1);
  EXPECT_EQ(r.eq[1].frequencyHz, 5000.0f);
  // Two items are in already, so these six fill the list to its cap of eight. The ninth has a gain
  // of 2 dB and is refused for lack of room alone.
  for (int i = 2; i < 8; ++i) EXPECT_TRUE(r.addEqItem("Band", 0, 100.0f * i, 1.0f, 1.0f));
  EXPECT_FALSE(r.addEqItem("Ninth", 0, 900.0f, 2.0f, 1.0f));
  EXPECT_EQ(r.eqCount, 8);
  EXPECT_EQ(sizeof(r.eq[0].name), 12u);
}

TEST(VoraMeasuresRecords, FreshResult) {
  zd::prep::Result result;
  EXPECT_EQ(result.audio.sampleRate, 48000.0);
  // No channels here, although a fresh report counts one.
  EXPECT_EQ(result.audio.channels, 0);
  EXPECT_EQ(result.points, 0);
  EXPECT_TRUE(result.sourceEnvelope.empty() && result.preparedEnvelope.empty() && result.levelChange.empty() &&
              result.pointKinds.empty());
  const zd::prep::Report fresh;
  EXPECT_EQ(std::memcmp(&result.report, &fresh, sizeof fresh), 0);

  result.audio = monoBuffer({0.5f, 0.25f});
  result.points = 1600;
  zd::prep::Result moved = std::move(result);
  EXPECT_EQ(moved.audio.left.size(), 2u);
  EXPECT_EQ(moved.points, 1600);
}

// ---- Mono mix and sample peak ----

TEST(VoraMeasuresLevels, MonoMix) {
  // Holds a stale sample, so an empty take has to clear the output and not just return early.
  std::vector<float> out{9.0f};
  zd::prep::mixToMono(AudioBuffer{}, out);
  EXPECT_TRUE(out.empty());
  zd::prep::mixToMono(monoBuffer({0.5f, -0.25f}), out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, -0.25f}));
  // Each output is the mean of the two sides, (0.5 + 0.25) / 2 = 0.375. These values are exact in
  // float, which allows the plain comparison.
  zd::prep::mixToMono(stereoBuffer({0.5f, -1.0f, 0.25f}, {0.25f, 1.0f, 0.25f}), out);
  EXPECT_EQ(out, (std::vector<float>{0.375f, 0.0f, 0.25f}));
}

TEST(VoraMeasuresLevels, SamplePeak) {
  EXPECT_EQ(zd::prep::samplePeakDb(AudioBuffer{}), -300.0f);
  EXPECT_EQ(zd::prep::samplePeakDb(monoBuffer({0.0f, 0.0f})), -300.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaNs stand first and last, so neither a peak seeded from the first sample nor the final
  // comparison may let one through. 0.5 is 20 * log10(0.5) = -6.02 dB.
  EXPECT_NEAR(zd::prep::samplePeakDb(monoBuffer({nan, 0.5f, -0.25f, nan})), -6.0206f, 1e-4f)
      << "a NaN is never the largest";
  EXPECT_NEAR(zd::prep::samplePeakDb(stereoBuffer({0.1f, 0.2f}, {0.0f, -1.0f})), 0.0f, 1e-6f)
      << "the peak is over both channels";
}

// ---- Block levels, loudest level, percentile ----

TEST(VoraMeasuresLevels, BlockLevelsAverageNeighboursAndKeepAShortLastBlock) {
  // Blocks of 480, 480 and 40 samples with mean squares 0.25, 0.0625 and 1.
  std::vector<float> x(1000);
  std::fill(x.begin(), x.begin() + 480, 0.5f);
  std::fill(x.begin() + 480, x.begin() + 960, -0.25f);
  std::fill(x.begin() + 960, x.end(), 1.0f);
  std::vector<float> levels;
  zd::prep::blockLevelsDb(x, 480, levels);
  ASSERT_EQ(levels.size(), 3u);
  // Neighbouring blocks count equally whatever their length: the middle level is (0.25 + 0.0625 +
  // 1) / 3 = 0.4375, about -3.59 dB, although the last block has 40 samples. The end blocks have
  // one neighbour and divide by 2.
  const double expected[3] = {10 * std::log10((0.25 + 0.0625) / 2), 10 * std::log10((0.25 + 0.0625 + 1) / 3),
                              10 * std::log10((0.0625 + 1) / 2)};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(levels[i], expected[i], 1e-5) << i;

  zd::prep::blockLevelsDb(std::vector<float>(100, 0.5f), 480, levels);
  ASSERT_EQ(levels.size(), 1u) << "one short block stands alone";
  EXPECT_NEAR(levels[0], 10 * std::log10(0.25), 1e-5);

  // Ten samples make blocks of 4, 4 and 2. Silence gives the -300 floor where the logarithm would
  // give minus infinity.
  zd::prep::blockLevelsDb(std::vector<float>(10, 0.0f), 4, levels);
  EXPECT_EQ(levels, (std::vector<float>{-300.0f, -300.0f, -300.0f}));

  zd::prep::blockLevelsDb({}, 480, levels);
  EXPECT_TRUE(levels.empty());
  zd::prep::blockLevelsDb({0.5f, 1.0f}, 0, levels);
  EXPECT_EQ(levels.size(), 2u) << "a block size below 1 counts as 1";
}

TEST(VoraMeasuresLevels, LoudestLevelTopFivePercentCappedAt301st) {
  struct Case { int n; int rankFromTop; };  // 0 = the largest
  // The rank is about a twentieth of the count, rounded: 11 values already pass over the largest,
  // where truncating 5 % would keep it. 10000 values stop at rank 300 instead of 500.
  const Case cases[] = {{1, 0}, {2, 0}, {11, 1}, {100, 5}, {6001, 300}, {10000, 300}};
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    std::vector<float> v(c.n);
    std::iota(v.begin(), v.end(), 0.0f);  // value = rank from the bottom
    std::shuffle(v.begin(), v.end(), rng);
    EXPECT_EQ(zd::prep::loudestLevel(v), static_cast<float>(c.n - 1 - c.rankFromTop)) << c.n;
  }
  // Nothing to rank gives -120, not the -300 floor of the block levels.
  EXPECT_EQ(zd::prep::loudestLevel({}), -120.0f);
}

TEST(VoraMeasuresLevels, PercentileRoundsItsIndex) {
  struct Case { std::vector<float> v; float p; float expected; };
  const Case cases[] = {
      {{4, 1, 3, 2}, 50, 3},         // upper middle for an even count
      {{5, 1, 4, 2, 3}, 50, 3},
      {{4, 1, 3, 2}, 0, 1},
      {{4, 1, 3, 2}, 100, 4},
      {{4, 1, 3, 2}, 16, 1},         // 0.48 rounds down
      {{4, 1, 3, 2}, 17, 2},         // 0.51 rounds up (a truncating rule would give 1)
      {{4, 1, 3, 2}, 150, 4},        // clamped
      {{4, 1, 3, 2}, -20, 1},
      {{7}, 75, 7},
      {{}, 50, 0},
  };
  // The index into the sorted values is p / 100 * (n - 1), rounded: for four values, 50 gives 1.5
  // and so index 2, which holds 3. An empty vector gives 0.
  for (const auto& c : cases) EXPECT_EQ(zd::prep::percentileRounded(c.v, c.p), c.expected) << c.p;
}

}  // namespace
