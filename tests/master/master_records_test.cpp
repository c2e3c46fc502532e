/*
 * Checks the ring buffer of an Entry, the shared ownership in EntryList, the clean-up and
 * arithmetic of Measurement and ChainSettings, and the agreement of the fixed tables. The two flat
 * float records are compared with hand-typed runs that expand() turns into full arrays and
 * expectValues() compares index by index. Literal indices are used on purpose, so a shifted layout
 * constant or a changed default shows up as a mismatch. The sanitize() tests put bad values into a
 * fresh record, call it and read the same record back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Entry.hpp"
#include "master/EntryList.hpp"
#include "master/Measurement.hpp"
#include "master/Tables.hpp"

namespace {

using zd::master::ChainSettings;
using zd::master::Entry;
using zd::master::EntryList;
using zd::master::Measurement;

// A NaN compares unequal to everything, itself included, so one that survives sanitize() fails any
// EXPECT_EQ below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A run of equal values at literal indices, typed from the record descriptions
// so that the layout constants and the default tables are checked against data
// nobody derived from the code.
struct Run {
  // Index of the first value in the run; the run covers first to first + count − 1, so {4, 3, -70}
  // sets 4, 5 and 6.
  int first;
  int count;
  float value;
};

// Fills the array with the marker 12345 before writing the runs, so an index that no run covers
// can be recognised by expectValues(). Runs must stay inside N, as nothing checks the index, and
// where two runs overlap the later one wins.
template <int N>
std::vector<float> expand(const std::vector<Run>& runs) {
  std::vector<float> v(N, 12345.0f);
  for (const Run& r : runs) {
    for (int i = 0; i < r.count; ++i) v[static_cast<std::size_t>(r.first + i)] = r.value;
  }
  return v;
}

// Compares exactly, without a tolerance, because defaults and substitutes are stored constants
// rather than computed results. The size check comes first, since the loop indexes both sides by
// Record::size(). An ASSERT that fails leaves just this helper, and the calling test goes on.
template <class Record>
void expectValues(const Record& rec, const std::vector<float>& expected) {
  ASSERT_EQ(static_cast<int>(expected.size()), Record::size());
  for (int i = 0; i < Record::size(); ++i) {
    ASSERT_NE(expected[static_cast<std::size_t>(i)], 12345.0f) << "expected table leaves index " << i << " out";
    EXPECT_EQ(rec[i], expected[static_cast<std::size_t>(i)]) << "index " << i;
  }
}

// ---------------------------------------------------------------- Entry

// A fresh entry from the list is in the state prepare(48 kHz) leaves: an entry that heard a
// wrapped ring at another rate and was then prepared at 48 kHz cannot be told from it.
TEST(MasterRecordsEntry, AFreshEntryIsOnePreparedAtFortyEightKilohertz) {
  EntryList list;
  const auto fresh = list.add();
  Entry used;
  used.prepare(96000.0);
  std::vector<float> chunk(4096, 0.25f);
  // Writes one chunk more than the ring holds, so the ring has wrapped. Together with the phase
  // set by hand below, this leaves state behind that the second prepare() has to clear.
  for (std::int64_t s = 0; s < Entry::kRingSize + 4096; s += 4096) used.append(chunk.data(), 4096, s * 8);
  used.writer.phase = 3;
  used.prepare(48000.0);

  for (const Entry* e : {fresh.get(), &used}) {
    const char* which = e == &used ? "prepared" : "fresh";
    EXPECT_EQ(e->decimation.load(), used.decimation.load()) << which;
    EXPECT_EQ(e->decimatedRate.load(), 12000.0) << which;
    EXPECT_EQ(e->sampleRate.load(), 48000.0) << which;
    EXPECT_EQ(e->written.load(), 0) << which;
    EXPECT_EQ(e->position.load(), -1) << which;
    EXPECT_EQ(e->writer.phase, 0u) << which;
    std::vector<float> w(3, 9.0f);
    // With nothing written even one sample is refused, while a window of zero samples succeeds and
    // empties the vector. The vector starts with three values so that this emptying can be seen.
    EXPECT_FALSE(e->copyWindow(1, 0, w)) << which << ": nothing heard yet";
    EXPECT_TRUE(e->copyWindow(0, 0, w) && w.empty()) << which;
  }
  // The fresh ring takes the longest window once that much is written.
  Entry& f = *fresh;
  for (std::int64_t s = 0; s < Entry::kMaxWindow; s += 4096) f.append(chunk.data(), 4096, s);
  std::vector<float> w;
  ASSERT_TRUE(f.copyWindow(Entry::kMaxWindow, 0, w));
  EXPECT_EQ(w.size(), static_cast<std::size_t>(Entry::kMaxWindow));
  EXPECT_EQ(w.front(), 0.25f);
}

// The rate is halved until it is 16 kHz or less, but at most four times. 44,100 goes to 22,050,
// still too high, then to 11,025, so two halvings; 64,000 stops at exactly 16,000, since the limit
// is inclusive. 384,000 would need five, so it stays at 24,000 after four.
TEST(MasterRecordsEntry, PrepareChoosesFewestHalvingsToSixteenKilohertz) {
  struct Case {
    double rate;
    int halvings;
    double decimated;
  };
  const Case cases[] = {
      {8000.0, 0, 8000.0},      {16000.0, 0, 16000.0},   {22050.0, 1, 11025.0},  {44100.0, 2, 11025.0},
      {48000.0, 2, 12000.0},    {64000.0, 2, 16000.0},   {96000.0, 3, 12000.0},  {192000.0, 4, 12000.0},
      {384000.0, 4, 24000.0},   {768000.0, 4, 48000.0},
  };
  Entry e;
  for (const Case& c : cases) {
    // One entry serves all the cases and is dirtied before each prepare(), so the zero count, the
    // position of −1 and the cleared writer state must come from that call and not from a new
    // object.
    e.append(std::vector<float>(10, 0.5f).data(), 10, 1234);
    e.writer.phase = 7;
    e.writer.work[3] = 1.0f;
    e.prepare(c.rate);
    EXPECT_EQ(e.decimation.load(), c.halvings) << c.rate;
    EXPECT_EQ(e.decimatedRate.load(), c.decimated) << c.rate;
    EXPECT_EQ(e.sampleRate.load(), c.rate);
    EXPECT_EQ(e.written.load(), 0) << c.rate;
    EXPECT_EQ(e.position.load(), -1) << c.rate;
    EXPECT_EQ(e.writer.phase, 0u) << c.rate;
    EXPECT_EQ(e.writer.work[3], 0.0f) << c.rate;
  }
}

// The window that ends k samples before the newest is samples W−k−n .. W−k−1 of
// the stream, so after the ring has wrapped the copy must stitch across its end.
TEST(MasterRecordsEntry, WindowsFollowTheStreamAcrossTheRingEnd) {
  Entry e;
  // More than one full ring, so the oldest 5000 samples have been overwritten when the window is
  // read.
  const std::int64_t total = Entry::kRingSize + 5000;
  std::vector<float> chunk(4096);
  std::int64_t s = 0;
  while (s < total) {
    const int n = static_cast<int>(std::min<std::int64_t>(4096, total - s));
    // Every sample carries its own stream index, so a copied value tells where it came from. A
    // float holds whole numbers exactly up to 16,777,216, far above the total here, so the
    // comparison can be exact.
    for (int i = 0; i < n; ++i) chunk[static_cast<std::size_t>(i)] = static_cast<float>(s + i);
    // The position handed over belongs to the last sample of the chunk, at four units per sample,
    // which is why the final position is (total − 1) * 4 even though the last chunk is shorter.
    e.append(chunk.data(), n, (s + n - 1) * 4);
    s += n;
  }
  ASSERT_EQ(e.written.load(), total);
  EXPECT_EQ(e.position.load(), (total - 1) * 4);

  std::vector<float> w;
  // The stream is 168,840 samples long, so the window starts at 168,840 − 3000 − 10,000 = 155,840
  // and ends at 165,839. The first 8000 samples come from ring indices 155,840 to 163,839, and the
  // other 2000 from 0 to 1999.
  ASSERT_TRUE(e.copyWindow(10000, 3000, w));  // crosses index 163,839 → 0
  ASSERT_EQ(w.size(), 10000u);
  for (std::int64_t j = 0; j < 10000; ++j) {
    ASSERT_EQ(w[static_cast<std::size_t>(j)], static_cast<float>(total - 3000 - 10000 + j)) << j;
  }
}

TEST(MasterRecordsEntry, WindowsNeverReachPastTheLimitOrTheWrittenCount) {
  Entry fresh;
  std::vector<float> w(3, 9.0f);
  EXPECT_TRUE(fresh.copyWindow(0, 0, w));
  EXPECT_TRUE(w.empty());

  Entry e;
  std::vector<float> ones(1000, 1.0f);
  e.append(ones.data(), 1000, 0);
  struct Case {
    std::int64_t count, offset;
    bool ok;
  };
  // With 1000 samples written, count + offset may reach 1000 but not pass it: 999 + 1 fits, 1000 +
  // 1 does not. A negative count or offset is refused even where the sum would fit, as with 10 −
  // 1.
  const Case small[] = {{1000, 0, true}, {999, 1, true}, {1001, 0, false}, {1000, 1, false}, {-1, 0, false}, {10, -1, false}};
  for (const Case& c : small) {
    // Refilled for each case, so the size of 3 after a refusal cannot be left over from an earlier
    // one.
    w.assign(3, 9.0f);
    EXPECT_EQ(e.copyWindow(c.count, c.offset, w), c.ok) << c.count << "+" << c.offset;
    if (!c.ok) {
      EXPECT_EQ(w.size(), 3u) << "a refused copy leaves the vector alone";
    }
  }

  // Now more samples have been written than the ring holds, so the written count no longer sets
  // the limit. The longest reach is 159,744 samples, and the offset counts towards it: 159,743 + 1
  // passes, 159,744 + 1 fails.
  std::vector<float> block(Entry::kRingSize, 0.25f);
  e.append(block.data(), static_cast<int>(block.size()), 1);
  const Case big[] = {{159744, 0, true}, {159743, 1, true}, {159745, 0, false}, {159744, 1, false}};
  for (const Case& c : big) EXPECT_EQ(e.copyWindow(c.count, c.offset, w), c.ok) << c.count << "+" << c.offset;
}

// ---------------------------------------------------------------- EntryList

TEST(MasterRecordsEntryList, SnapshotKeepsARemovedEntryAlive) {
  EntryList list;
  auto first = list.add();
  auto second = list.add();
  // A weak pointer watches the entry without keeping it alive, so expired() tells when the last
  // owner has gone.
  std::weak_ptr<Entry> watch = first;

  // The argument names the entry to leave out, which is how an instance asks for the others
  // without getting itself.
  auto held = list.snapshot(second.get());
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0], first);

  // The list drops its reference here and the test drops its own on the next line, which leaves
  // the snapshot as the sole owner.
  list.remove(first);  // the first instance is destroyed
  first.reset();
  EXPECT_FALSE(watch.expired()) << "the earlier snapshot still holds the entry";
  held[0]->level.store(-20.0f);  // and it is still usable
  EXPECT_TRUE(list.snapshot(second.get()).empty());

  held.clear();
  // Expiring now shows that neither the list nor its later snapshot kept a hidden reference.
  EXPECT_TRUE(watch.expired());
}

TEST(MasterRecordsEntryList, RemoveAndSnapshotKeepListOrder) {
  EntryList list;
  std::vector<std::shared_ptr<Entry>> e;
  for (int i = 0; i < 5; ++i) e.push_back(list.add());

  // Shared pointers compare by address, so equal vectors mean the same entries in the same order.
  EXPECT_EQ(list.snapshot(nullptr), e);
  EXPECT_EQ(list.snapshot(e[2].get()), (std::vector<std::shared_ptr<Entry>>{e[0], e[1], e[3], e[4]}));

  list.remove(e[1]);
  EXPECT_EQ(list.snapshot(nullptr), (std::vector<std::shared_ptr<Entry>>{e[0], e[2], e[3], e[4]}));

  auto stranger = std::make_shared<Entry>();
  // Removing an entry that was never listed, one already removed, or a null pointer must leave the
  // list as it was.
  list.remove(stranger);
  list.remove(e[1]);  // already gone
  list.remove(nullptr);
  EXPECT_EQ(list.snapshot(nullptr), (std::vector<std::shared_ptr<Entry>>{e[0], e[2], e[3], e[4]}));
  // Excluding an entry that is not in the list filters nothing out.
  EXPECT_EQ(list.snapshot(stranger.get()).size(), 4u);
}

TEST(MasterRecordsEntryList, ExcludingTheOnlyEntryGivesNothing) {
  EntryList list;
  auto only = list.add();
  EXPECT_TRUE(list.snapshot(only.get()).empty());
  EXPECT_EQ(list.snapshot(nullptr).size(), 1u);
  // Both accessors must hand out the same process-wide object, or instances using different ones
  // would not see each other.
  EXPECT_EQ(&EntryList::instance(), &EntryList::initGuard());
}

// ---------------------------------------------------------------- Measurement

// Measurement defaults, index by index.
const std::vector<Run> kMeasurementDefaults = {
    {0, 1, 0.0f},       {1, 1, 48000.0f},  {2, 2, 0.0f},     {4, 3, -70.0f},   {7, 1, 0.0f},
    {8, 2, -100.0f},    {10, 1, 0.0f},     {11, 2, -150.0f}, {13, 1, 1.0f},    {14, 2, -60.0f},
    {16, 1, 0.0f},      {17, 31, 0.0f},    {48, 31, 0.0f},   {79, 31, 0.0f},   {110, 12, 0.0f},
    {122, 18, 0.0f},    {140, 160, 0.0f},  {300, 3, 0.0f},
};

// What a record of NaNs becomes.
const std::vector<Run> kMeasurementFromNaN = {
    {0, 1, 0.0f},       {1, 1, 48000.0f},  {2, 2, 0.0f},     {4, 3, -70.0f},   {7, 1, 0.0f},
    {8, 2, -100.0f},    {10, 1, 0.0f},     {11, 2, -150.0f}, {13, 1, 1.0f},    {14, 2, -60.0f},
    {16, 1, 0.0f},      {17, 31, -60.0f},  {48, 31, -60.0f}, {79, 31, 0.0f},   {110, 3, -60.0f},
    {113, 3, -40.0f},   {116, 3, -30.0f},  {119, 3, -25.0f}, {122, 9, -20.0f}, {131, 9, -15.0f},
    {140, 160, 0.0f},   {300, 3, 0.0f},
};

// The reference curve, dB per third-octave band.
const float kReference[31] = {-10, -6, -2, 2, 5, 7, 8, 8, 7, 6, 5, 4.3f, 3.6f, 3.0f, 2.3f, 1.5f,
                              0.8f, 0, -0.8f, -1.7f, -2.6f, -3.5f, -4.4f, -5.3f, -6.3f, -7.5f, -9.0f,
                              -11.0f, -13.5f, -17.0f, -22.0f};

TEST(MasterRecordsMeasurement, DefaultsAndNaNSubstitutesFollowTheLayout) {
  Measurement m;
  expectValues(m, expand<303>(kMeasurementDefaults));

  // The substitute for NaN depends on the index and is not always the default: the levels at 17 to
  // 78 start at 0 but become −60. That is why two tables are needed.
  for (float& v : m.values) v = kNaN;
  // The return value is the active frame count after cleaning, and a NaN count becomes 0.
  EXPECT_EQ(m.sanitize(), 0.0f);
  expectValues(m, expand<303>(kMeasurementFromNaN));
}

TEST(MasterRecordsMeasurement, ValuesAreLimitedToTheirRanges) {
  struct Case {
    int index;
    float in, out;
  };
  const Case cases[] = {
      {1, 1000.0f, 8000.0f},   {1, kInf, 384000.0f},  {2, -5.0f, 0.0f},      {4, 30.0f, 10.0f},
      {4, -kInf, -70.0f},      {7, 99.0f, 60.0f},     {8, -400.0f, -150.0f}, {10, -30.0f, -20.0f},
      {12, 3.0f, 0.0f},        {13, -1.5f, -1.0f},    {16, 20.0f, 10.0f},    {17, -200.0f, -120.0f},
      {48 + 30, 50.0f, 30.0f}, {79, 61.0f, 60.0f},    {121, 11.0f, 10.0f},   {139, -101.0f, -100.0f},
      {300, 2e9f, 1e9f},       {302, -61.0f, -60.0f}, {0, 1.5f, 0.0f},       {0, -0.1f, 0.0f},
  };
  // A new record for each case keeps one bad value from affecting the result of the next.
  // Infinities are limited like any large number, in contrast to NaN, which gets a substitute.
  for (const Case& c : cases) {
    Measurement m;
    m[c.index] = c.in;
    m.sanitize();
    EXPECT_EQ(m[c.index], c.out) << "index " << c.index << " from " << c.in;
  }
}

TEST(MasterRecordsMeasurement, ValidityNeedsOneSecondAndFourFrames) {
  struct Case {
    float valid, seconds, frames, out;
  };
  const Case cases[] = {
      {1.0f, 2.0f, 3.0f, 0.0f},   // too few frames
      {1.0f, 1.0f, 4.0f, 1.0f},   // just enough of both
      {1.0f, 0.99f, 400.0f, 0.0f},
      {0.6f, 10.0f, 400.0f, 0.6f},  // kept as it is inside 0..1
      {kNaN, 10.0f, 400.0f, 0.0f},
      {1.0f, kNaN, 400.0f, 0.0f},   // NaN seconds become 0
  };
  for (const Case& c : cases) {
    Measurement m;
    m[zd::master::measure::kValid] = c.valid;
    m[zd::master::measure::kSeconds] = c.seconds;
    m[zd::master::measure::kActiveFrames] = c.frames;
    EXPECT_EQ(m.sanitize(), std::isnan(c.frames) ? 0.0f : c.frames);
    // Reads index 0 literally although the value was written through kValid, so the constant is
    // checked against the layout too. Validity drops to 0 if either the seconds or the frames fall
    // short: 0.99 s fails even with 400 frames.
    EXPECT_EQ(m[0], c.out) << c.valid << " " << c.seconds << " s " << c.frames << " frames";
  }
}

TEST(MasterRecordsMeasurement, DistributionRenormalisesOnlyAboveOnePointZeroOne) {
  // 1.005: 0.5 + 0.3 + 0.205, left alone.
  Measurement a;
  a[140] = 0.5f;
  a[141] = 0.3f;
  // Index 299 is the last of the 160 shares, so the sum has to cover the whole range from 140.
  a[299] = 0.205f;
  a.sanitize();
  EXPECT_EQ(a[140], 0.5f);
  EXPECT_EQ(a[141], 0.3f);
  EXPECT_EQ(a[299], 0.205f);

  // 2: halved exactly.
  Measurement b;
  // The shares add up to 2, above 1.01, so each is divided by 2: 0.75 becomes 0.375. Halving is
  // exact in binary floating point, which allows EXPECT_EQ.
  const float shares[] = {0.5f, 0.75f, 0.25f, 0.5f};
  for (int i = 0; i < 4; ++i) b[150 + 10 * i] = shares[i];
  b.sanitize();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b[150 + 10 * i], shares[i] * 0.5f) << i;

  // Out-of-range shares are limited before the sum: 1 + 0 + 0 + 1 = 2 → halves.
  Measurement c;
  // The order matters: 3 is limited to 1, −1 to 0, and NaN becomes 0 before the sum is taken. A
  // NaN left in the sum would spoil every share.
  c[140] = 3.0f;
  c[141] = -1.0f;
  c[142] = kNaN;
  c[143] = 1.0f;
  c.sanitize();
  EXPECT_EQ(c[140], 0.5f);
  EXPECT_EQ(c[141], 0.0f);
  EXPECT_EQ(c[142], 0.0f);
  EXPECT_EQ(c[143], 0.5f);
}

TEST(MasterRecordsMeasurement, CompareToReferenceRemovesTheMeanOverTheMiddleBands) {
  // Levels 3 dB above the reference inside bands 7..26 and a tilt outside them:
  // the outside bands must not move the mean.
  Measurement m;
  for (int k = 0; k < 31; ++k) {
    const bool middle = k >= 7 && k <= 26;
    // After the mean of 3 is taken off, the middle bands come to 0 and the outer ones to 10 + k −
    // 3 = 7 + k, so band 30 ends at 37. Index 302 receives the mean, and 79 onwards the
    // differences.
    m[17 + k] = kReference[k] + (middle ? 3.0f : 10.0f + static_cast<float>(k));
  }
  m.compareToReference();
  EXPECT_FLOAT_EQ(m[302], 3.0f);
  for (int k = 0; k < 31; ++k) {
    const bool middle = k >= 7 && k <= 26;
    EXPECT_NEAR(m[79 + k], middle ? 0.0f : 7.0f + static_cast<float>(k), 1e-5f) << k;
  }

  // Flat levels of 0 dB: the mean is minus the reference's mean over 7..26.
  Measurement flat;
  for (int k = 0; k < 31; ++k) flat[17 + k] = 0.0f;
  flat.compareToReference();
  // The twenty reference values from 7 to 26 add up to about 0.4, so their mean is about 0.02.
  // Flat levels therefore give a mean of −0.02, and band 0, with a reference of −10, ends near
  // 10.02.
  double refMean = 0.0;
  for (int k = 7; k <= 26; ++k) refMean += kReference[k];
  refMean /= 20.0;
  EXPECT_NEAR(flat[302], -refMean, 1e-6);
  EXPECT_NEAR(flat[79 + 0], -kReference[0] + refMean, 1e-5);
  EXPECT_NEAR(flat[79 + 30], -kReference[30] + refMean, 1e-5);
}

TEST(MasterRecordsMeasurement, BandDeviationWeighsTheThirdOctavesInsideTheBand) {
  Measurement m;
  // The squares grow with k, so no two bands share a value and a wrong band or weight shifts the
  // result.
  for (int k = 0; k < 31; ++k) m[79 + k] = static_cast<float>(k * k) - 40.0f;  // distinct per band
  auto dev = [&](int k) { return static_cast<double>(m[79 + k]); };
  struct Case {
    int band;
    std::vector<std::pair<int, double>> bandsAndWeights;
  };
  const std::vector<Case> cases = {
      {0, {{1, 0.25}, {2, 0.25}, {3, 0.6}, {4, 0.6}}},   // sub 20..60: 24.8, 31.25, 39.4, 49.6 Hz
      {-3, {{1, 0.25}, {2, 0.25}, {3, 0.6}, {4, 0.6}}},  // below 0 is sub
      {1, {{5, 1}, {6, 1}, {7, 1}, {8, 1}}},             // lows 60..150: 62.5 .. 125 Hz
      {2, {{9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}}}, // mud 150..400: 157.5 .. 396.9 Hz
      {3, {{14, 1}, {15, 1}, {16, 1}}},                  // box 400..800: 500, 630, 793.7 Hz
      {5, {{21, 1}, {22, 1}, {23, 1}}},                  // presence 2.5..5 kHz
      {6, {{21, 1}, {22, 1}, {23, 1}}},                  // harsh shares the presence range
      {8, {{27, 0.6}, {28, 0.6}, {29, 0.3}}},            // air 9..20 kHz; 20,159 Hz lies above
      {40, {{27, 0.6}, {28, 0.6}, {29, 0.3}}},           // above 8 is air
  };
  for (const Case& c : cases) {
    // Works out the weighted mean independently of the code under test. For band 0 the deviations
    // are −39, −36, −31 and −24, so the sum is 0.25 * −75 + 0.6 * −55 = −51.75, the weights total
    // 1.7, and the result is about −30.44.
    double sum = 0.0, total = 0.0;
    for (const auto& [k, w] : c.bandsAndWeights) {
      sum += w * dev(k);
      total += w;
    }
    EXPECT_NEAR(zd::master::bandDeviation(m, c.band), sum / total, 1e-4) << "report band " << c.band;
  }
  EXPECT_EQ(zd::master::bandDeviation(m, 5), zd::master::bandDeviation(m, 6));
}

// ---------------------------------------------------------------- ChainSettings

const std::vector<Run> kBandDefaults = {{0, 1, 0.0f}, {1, 1, 1000.0f}, {2, 1, 0.0f}, {3, 1, 0.8f}, {4, 2, 0.0f}};

// Lays the same six-value band out eight times from index 5, filling 5 to 52, between the head at
// 0 to 4 and the tail from 53. Run starts inside the band are relative: {3, 1, 0.8} lands at 5 +
// 18 + 3 = 26 for band 3.
std::vector<Run> withBands(std::vector<Run> head, const std::vector<Run>& band, const std::vector<Run>& tail) {
  for (int k = 0; k < 8; ++k) {
    for (const Run& r : band) head.push_back({5 + 6 * k + r.first, r.count, r.value});
  }
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(MasterRecordsSettings, DefaultsAndNaNSubstitutesFollowTheLayout) {
  const auto defaults = withBands(
      {{0, 1, 0.0f}, {1, 1, -14.0f}, {2, 1, -1.0f}, {3, 1, 0.0f}, {4, 1, 1.0f}}, kBandDefaults,
      {{53, 1, 1.0f},   {54, 1, 120.0f}, {55, 1, 3000.0f}, {56, 3, -20.0f}, {59, 3, 1.5f},  {62, 1, 30.0f},
       {63, 1, 10.0f},  {64, 1, 5.0f},   {65, 1, 250.0f},  {66, 1, 150.0f}, {67, 1, 80.0f}, {68, 3, 0.0f},
       {71, 1, 1.0f},   {72, 1, 0.0f},   {73, 1, 1.0f},    {74, 1, 0.0f},   {75, 1, 1.0f},  {76, 1, 1.0f},
       {77, 1, 0.6f},   {78, 1, 0.0f},   {79, 1, 0.0f},    {80, 1, 1.0f},   {81, 1, 80.0f}, {82, 1, 1.0f},
       {83, 1, 1.0f},   {84, 1, -70.0f}, {85, 1, -100.0f}, {86, 1, 0.0f},   {87, 3, 0.0f},  {90, 1, 1.0f},
       {91, 3, 1.0f}});
  ChainSettings s;
  expectValues(s, expand<94>(defaults));

  const auto fromNaN = withBands(
      {{0, 1, 0.0f}, {1, 1, -14.0f}, {2, 1, -1.0f}, {3, 1, 0.0f}, {4, 1, 0.0f}}, kBandDefaults,
      {{53, 1, 0.0f},   {54, 1, 120.0f}, {55, 1, 3000.0f}, {56, 3, -20.0f}, {59, 3, 1.5f},  {62, 3, 10.0f},
       {65, 3, 150.0f}, {68, 3, 0.0f},   {71, 1, 0.0f},    {72, 1, 0.0f},   {73, 1, 0.0f},  {74, 1, 0.0f},
       {75, 1, 0.0f},   {76, 1, 1.0f},   {77, 1, 0.6f},    {78, 1, 0.0f},   {79, 1, 0.0f},  {80, 1, 0.0f},
       {81, 1, 80.0f},  {82, 1, 0.0f},   {83, 1, 1.0f},    {84, 1, -70.0f}, {85, 1, -100.0f}, {86, 1, 0.0f},
       {87, 3, 0.0f},   {90, 1, 0.0f},   {91, 3, 1.0f}});
  // Switches that are on by default, such as 4, 53 and 80, turn off when they hold NaN. The
  // triples at 62 and 65 each fall back to one shared value, although their defaults differ.
  for (float& v : s.values) v = kNaN;
  s.sanitize();
  expectValues(s, expand<94>(fromNaN));
}

TEST(MasterRecordsSettings, SanitizeRoundsSwitchesAndLimits) {
  struct Case {
    int index;
    float in, out;
  };
  // Three rules meet here. Types and modes round to the nearest whole number and are then limited,
  // so 2.5 gives 3 and 7 gives 5. Switches turn on strictly above 0.5, so 0.5 gives 0 and 0.51
  // gives 1. Index 0 is neither rounded nor limited: 0.7 stays, while 1.2 falls back to 0.
  const Case cases[] = {
      {5, 2.5f, 3.0f},      {5, -0.2f, 0.0f},     {5, 7.0f, 5.0f},      {5 + 6 * 7, 0.5f, 1.0f},  // band types
      {5 + 6 * 3, 4.49f, 4.0f},                   {76, 1.5f, 2.0f},     {76, 0.49f, 0.0f},        // glue mode
      {76, 9.0f, 2.0f},
      {0, 0.7f, 0.7f},      {0, 1.2f, 0.0f},      {0, -0.1f, 0.0f},     {0, 1.0f, 1.0f},          // on
      {4, 0.5f, 0.0f},      {4, 0.51f, 1.0f},     {80, -3.0f, 0.0f},    {90, kInf, 1.0f},         // switches
      {9, -1.0f, 0.0f},     {9, 20.0f, 12.0f},    {72, -5.0f, 0.0f},    {72, 500.0f, 400.0f},     // depth, LOW
      {91, -0.5f, 0.0f},    {92, 2.0f, 1.5f},     {93, 1.25f, 1.25f},                             // amounts
      {1, -50.0f, -40.0f},  {2, 0.5f, 0.0f},      {6, 5.0f, 20.0f},     {8, 0.0f, 0.1f},
      {62, 0.0f, 0.1f},     {67, 4000.0f, 3000.0f}, {79, -kInf, -40.0f},
  };
  for (const Case& c : cases) {
    ChainSettings s;
    s[c.index] = c.in;
    s.sanitize();
    EXPECT_EQ(s[c.index], c.out) << "index " << c.index << " from " << c.in;
  }
}

// ---------------------------------------------------------------- Tables and small records

TEST(MasterRecordsTables, BandsAndTargetsAgreeWithEachOther) {
  using namespace zd::master;
  // Centres are a third of an octave apart around band 17 at 1000 Hz, so band 30 is 1000 *
  // 2^(13/3), about 20,159 Hz. Neighbouring bands must share an edge, so no frequency falls
  // between them.
  EXPECT_NEAR(thirdOctaveCentreHz(0), 19.69, 0.005);
  EXPECT_EQ(thirdOctaveCentreHz(17), 1000.0);
  EXPECT_NEAR(thirdOctaveCentreHz(30), 20159.0, 0.5);
  EXPECT_NEAR(thirdOctaveHighEdgeHz(16), thirdOctaveLowEdgeHz(17), 1e-9);

  for (int b = 0; b < kReportBandCount; ++b) {
    const int tone = kReportBandToTone[static_cast<std::size_t>(b)];
    EXPECT_LT(kReportBands[static_cast<std::size_t>(b)].lowHz, kReportBands[static_cast<std::size_t>(b)].highHz);
    EXPECT_EQ(tone < 0, std::string(kReportBandNames[static_cast<std::size_t>(b)]).empty()) << b;
    // A negative entry means the report band has no TONE band, and its name must then be empty. It
    // has to be skipped before the lookup, because a negative number cast to size_t would index
    // far outside the table.
    if (tone < 0) continue;
    const ToneBand& t = kToneBands[static_cast<std::size_t>(tone)];
    EXPECT_EQ(t.reportBand, b) << "the TONE map and the TONE bands point at each other";
    const ReportBand& r = kReportBands[static_cast<std::size_t>(b)];
    // The range includes its low edge but not its high one, so a frequency on a shared edge
    // belongs to the upper band.
    EXPECT_TRUE(t.hz >= r.lowHz && t.hz < r.highHz) << "TONE band " << tone << " sits in its report band";
  }

  // Every fixed target's description opens with its own numbers.
  for (int i = 0; i < kMasterTargetCount; ++i) {
    const MasterTarget& t = kMasterTargets[static_cast<std::size_t>(i)];
    if (i == kCustomTarget) continue;
    char head[64];
    // %g drops trailing zeros, so −14 prints as "-14" and −0.3 as "-0.3". The description has to
    // be written the same way, and changing a target's numbers means changing its text as well.
    std::snprintf(head, sizeof head, "%g LUFS, %g dBTP: ", t.lufs, t.truePeak);
    EXPECT_EQ(std::string(t.description).rfind(head, 0), 0u) << t.name;
  }
  EXPECT_STREQ(kMasterTargets[kCustomTarget].name, "Custom");
}

}  // namespace
