/*
 * Pins the chain's settings block, 683 floats addressed by index, against values typed out here by
 * hand: its defaults bit by bit, its record offsets, and copies that keep the bits. The layout
 * table that describes the block is tested through its own checker, with small faulty tables at
 * compile time and with a copy of the real header handed to g++. A change to a default or an index
 * must therefore be made here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "support/TestSupport.hpp"

namespace {

using zd::chain::FieldRange;
using zd::chain::Reader;
using zd::chain::Settings;

// Comparing patterns tells -0 from +0 and lets a NaN equal itself, which == on floats does not.
std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// The default table typed out again by index, as the block's documentation
// lists it, independent of the named list the constructor uses. Values are
// written as double literals and narrowed, which gives the nearest float.
struct Row {
  // The values fill consecutive indices from here: {3, {-60, 2, 6}} sets 3, 4 and 5.
  int first;
  std::initializer_list<double> values;
};

// An index that neither these rows nor the two repeated records below cover is expected to be 0.
const Row kDocumentedDefaults[] = {
    {3, {-60, 2, 6}},
    {6, {-20, 6, -45, 300}},
    {10, {150, 40}},
    {102, {4, 6, 1, 70}},
    {108, {1}},
    {110, {3, 8, 12, 80, 900}},
    {117, {6500, 4500}},
    {120, {5, 10}},
    {124, {1}},
    {127, {3200}},
    {129, {1, 1.5, 25, 300, 8000, 0.35, -100, 4, 1, 1}},
    {140, {0.2}},
    {142, {0.5, 300, 5000, -100, 6, -100, 1}},
    {149, {90, -18, -40}},
    {153, {-40}},
    {155, {6, 0.5, 3, 0.8, 13}},
    {180, {-20}},
    {221, {320, 1.2, -5}},
    {225, {3500, 1.4, -16.5}},
    {229, {9000, 6750, -6}},
    {233, {-5, -16.5, -6}},
    {467, {-99, -99}},
    {473, {150}},
    {475, {5, 150, 16000}},
    {479, {0.5}},
    {481, {-70}},
    {485, {0.5}},
    {487, {-40, 0.2}},
    {597, {-99}},
    {607, {-99, -99}},
    {615, {-99, -99, -99, -99}},
    {679, {-45, -99}},
};
// Repeated for 11 bands from index 13, so it covers 13 to 100.
const double kEqRecord[8] = {0, 0, 1000, 0, 0.7, 24, 0, 0};
// Repeated for 14 bands from index 351, so it covers 351 to 462.
const double kBankRecord[8] = {1000, 2, 40, 0, 0.6, 40, 0, 0.8};

// Keeps what was typed apart from its value, so that a default typed as 0 still counts as assigned
// and a second entry for the same index is caught. The index must lie in 0 to 682.
struct Expected {
  float value[683] = {};
  bool assigned[683] = {};
  void set(int i, double v) {
    ASSERT_FALSE(assigned[i]) << "index " << i << " typed twice";
    assigned[i] = true;
    value[i] = static_cast<float>(v);
  }
};

}  // namespace

TEST(ChainSettings, DefaultBlockMatchesTheDocumentedTable) {
  Expected e;
  for (const Row& r : kDocumentedDefaults) {
    int i = r.first;
    for (double v : r.values) e.set(i++, v);
  }
  for (int k = 0; k < 11; ++k)
    for (int f = 0; f < 8; ++f) e.set(13 + 8 * k + f, kEqRecord[f]);
  for (int b = 0; b < 14; ++b)
    for (int f = 0; f < 8; ++f) e.set(351 + 8 * b + f, kBankRecord[f]);

  int assignments = 0, nonZero = 0;
  for (int i = 0; i < 683; ++i) {
    assignments += e.assigned[i];
    nonZero += e.value[i] != 0.0f;
  }
  // The rows give 85 values, the EQ bands 11 * 8 = 88 and the bank bands 14 * 8 = 112. Non-zero
  // are the 85, 3 per EQ band (33) and 6 per bank band (84), together 202. Both counts change with
  // the tables above.
  EXPECT_EQ(assignments, 285);
  EXPECT_EQ(nonZero, 202);

  const Settings s;
  for (int i = 0; i < 683; ++i)
    EXPECT_EQ(bits(s[i]), bits(e.value[i])) << "index " << i << ": " << s[i] << " vs " << e.value[i];
  // The default chain is off and leaves every optional stage idle.
  EXPECT_FALSE(s.isOn(zd::chain::idx::kChainOn));
}

TEST(ChainSettings, DefaultsAreNearestFloatsOfTheDecimalValues) {
  const Settings s;
  // Bit patterns worked out by hand from the decimal values, so a literal
  // written in double or rounded another way cannot pass.
  struct Case {
    // For example 0.6 is 1.2 * 2^-1, and 0.2 * 2^23 = 1677721.6 rounds up to 0x19999a; cutting it
    // off would end in 999.
    int index;
    std::uint32_t pattern;
  } cases[] = {
      {17, 0x3f333333u},   // 0.7, EQ band 0 Q
      {134, 0x3eb33333u},  // 0.35
      {140, 0x3e4ccccdu},  // 0.2
      {355, 0x3f19999au},  // 0.6, bank band 0 vowel slope
      {358, 0x3f4ccccdu},  // 0.8
      {222, 0x3f99999au},  // 1.2
      {226, 0x3fb33333u},  // 1.4
      {142, 0x3f000000u},  // 0.5
  };
  for (const Case& c : cases) EXPECT_EQ(bits(s[c.index]), c.pattern) << "index " << c.index;
}

TEST(ChainSettings, RecordStridesAndRanges) {
  using namespace zd::chain::idx;
  // The block must hold its 683 floats and nothing else, with no padding, so that comparing or
  // copying its bytes covers exactly the settings.
  static_assert(sizeof(Settings) == 683 * 4);
  static_assert(std::is_trivially_copyable_v<Settings>);
  for (int k = 0; k < 11; ++k) {
    EXPECT_EQ(eqBand(k), 13 + 8 * k);
    // The gain is field 3 of a record: band 0 starts at 13, so its gain is at 16.
    EXPECT_EQ(eqField(k, kEqGain), 16 + 8 * k);
  }
  for (int b = 0; b < 14; ++b) EXPECT_EQ(bankBand(b), 351 + 8 * b);
  EXPECT_EQ(bankBand(kFirstHighBankBand), 399);
  EXPECT_EQ(kHumBase, 324);
  EXPECT_EQ(kHumCount, 325);
  EXPECT_EQ(kHumFrequencies, 326);
  EXPECT_EQ(kHumDepths, 334);
  EXPECT_EQ(kHumQs, 342);
  EXPECT_EQ(kPauseNoiseSpectrum, 489);
  EXPECT_EQ(kResonanceMap, 541);
  EXPECT_EQ(kResonanceMakeup, 623);
  EXPECT_EQ(scoreTake(kScoreTone), 601);
  EXPECT_EQ(scoreOutput(kScoreLoudness), 618);
  // Six points to the octave from 50 Hz: point 6 is 100 Hz, and point 51 is 8.5 octaves up, about
  // 18102 Hz.
  EXPECT_DOUBLE_EQ(zd::chain::spectrumPointHz(0), 50.0);
  EXPECT_DOUBLE_EQ(zd::chain::spectrumPointHz(6), 100.0);
  EXPECT_NEAR(zd::chain::spectrumPointHz(51), 50.0 * std::pow(2.0, 8.5), 1e-9);

  // Record helpers address the same floats as the indices.
  Settings s;
  // Written through the record helper and read back by plain index: 64 is 13 + 8 * 6 + 3, the gain
  // of band 6.
  s.eqBand(kAirBand)[kEqGain] = 3.0f;
  s.bankBand(9)[kBankSibilanceRange] = -7.0f;
  EXPECT_EQ(s[64], 3.0f);
  EXPECT_EQ(s[351 + 8 * 9 + 6], -7.0f);
}

TEST(ChainSettings, CopiesCarryEveryFloatUnchanged) {
  Settings a;
  // The half keeps the values distinct and away from 0, so a float lost or moved in the copy
  // shows.
  for (int i = 0; i < 683; ++i) a[i] = static_cast<float>(i) - 341.5f;
  a[5] = -0.0f;
  a[600] = std::numeric_limits<float>::quiet_NaN();
  a[682] = std::numeric_limits<float>::denorm_min();
  const Settings b = a;
  // Bytes are compared because the NaN would fail == and the -0 would pass as +0.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

namespace {
// The first row covers 0 to 3 and the second starts at 3, so one shared index must be enough to
// fail.
constexpr std::array kOverlapping{FieldRange{0, 4, "a", Reader::Update}, FieldRange{3, 2, "b", Reader::Update}};
constexpr std::array kUnsorted{FieldRange{5, 1, "a", Reader::Update}, FieldRange{2, 1, "b", Reader::Update}};
// 680 + 4 is 684, one past the block's end.
constexpr std::array kPastTheEnd{FieldRange{680, 4, "a", Reader::Update}};
constexpr std::array kNegative{FieldRange{-1, 2, "a", Reader::Update}};
constexpr std::array kEmptyRow{FieldRange{0, 0, "a", Reader::Update}};
// Index 2 belongs to no row. That is still a valid layout, sorted and disjoint, but it does not
// tile the block.
constexpr std::array kGap{FieldRange{0, 2, "a", Reader::Update}, FieldRange{3, 680, "b", Reader::Update}};
constexpr std::array kWhole{FieldRange{0, 2, "a", Reader::Update}, FieldRange{2, 681, "b", Reader::Update}};

// The same checker that guards the real table rejects each fault at compile time.
static_assert(!zd::chain::isValidLayout(kOverlapping));
static_assert(!zd::chain::isValidLayout(kUnsorted));
static_assert(!zd::chain::isValidLayout(kPastTheEnd));
static_assert(!zd::chain::isValidLayout(kNegative));
static_assert(!zd::chain::isValidLayout(kEmptyRow));
static_assert(zd::chain::isValidLayout(kGap) && !zd::chain::tilesBlock(kGap));
static_assert(zd::chain::tilesBlock(kWhole));
}  // namespace

TEST(ChainSettings, FieldNamesAreUnique) {
  // Coverage of the block is a compile-time check beside the table; names are
  // only checkable here.
  std::set<std::string> names;
  for (const FieldRange& r : zd::chain::kFields)
    EXPECT_TRUE(names.insert(r.name).second) << "duplicate field name " << r.name;
}

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compiles a copy of the layout header, as it is or with one more row, and
// gives the compiler's exit status and messages.
int compileLayoutCopy(const std::string& extraRowAfter, const std::string& extraRow, std::string* messages) {
  std::string header = readFile(std::string(ZD_SOURCE_DIR) + "/chain/SettingsLayout.hpp");
  if (!extraRow.empty()) {
    const std::size_t at = header.find(extraRowAfter);
    // -2 marks a missing anchor row, so the caller can tell it from a compiler's refusal.
    if (at == std::string::npos) return -2;
    const std::size_t lineEnd = header.find('\n', at);
    header.insert(lineEnd + 1, extraRow + "\n");
  }
  const std::string dir = zd::test::makeTempFolder("layout");
  // The temporary stream is closed at the end of the statement, so the file is complete before g++
  // reads it.
  std::ofstream(dir + "/Layout.hpp") << header;
  // Including the header is enough, as its static_asserts are checked even with -fsyntax-only. No
  // include path is passed, so the header has to compile on its own.
  std::ofstream(dir + "/check.cpp") << "#include \"Layout.hpp\"\nint main() { return 0; }\n";
  int status = 0;
  *messages = zd::test::captureCommand("g++ -std=c++20 -fsyntax-only '" + dir + "/check.cpp' 2>&1", &status);
  return status;
}

}  // namespace

TEST(ChainSettings, OverlappingFieldInTheLayoutFailsToCompile) {
  ZD_REQUIRE_TOOL("g++");
  std::string messages;
  // The unchanged copy must compile first; otherwise a failure below would not show that the added
  // row caused it.
  ASSERT_EQ(compileLayoutCopy("", "", &messages), 0) << messages;

  // Must match the row's text in the header character for character.
  const std::string after = "FieldRange{kCleanupRatio, 1, \"cleanup ratio\", R::Update},";
  // The added row starts at the same index as the row before it, so the two overlap.
  const int status = compileLayoutCopy(after, "    FieldRange{kCleanupRatio, 2, \"overlap\", R::Update},", &messages);
  ASSERT_NE(status, -2) << "row to insert after not found";
  EXPECT_NE(status, 0);
  // Looks for the layout check's own message, so that a syntax error in the added row does not
  // pass as the expected refusal.
  EXPECT_NE(messages.find("sorted, disjoint"), std::string::npos) << messages;
}
