/*
 * Checks the text form of float arrays, a decimal count, a colon and eight hex digits per value,
 * by comparing bit patterns instead of float values. An independent snprintf formatter supplies
 * the expected text for the encoder, and the decoder is fed round trips, a table of malformed
 * texts and randomly damaged ones. Output buffers are filled with a marker pattern beforehand, so
 * a write past the reported count shows up. The reader tests then walk length-prefixed blocks over
 * a decoded array, where each successful read moves the position on to the next length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/state/FloatText.hpp"

namespace {

// Compares through the bits because == would call two NaNs different and -0 equal to +0; memcpy
// reads them without breaking the aliasing rules.
std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

float fromBits(std::uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// An exponent field of all ones means infinity or NaN, whatever the sign: 0xff800000 masks to
// 0x7f800000 and counts, while 0x7f7fffff, the largest finite float, does not.
bool isNonFinite(std::uint32_t b) { return (b & 0x7F800000u) == 0x7F800000u; }

// The text as snprintf writes it, an independent formatter for the encoder.
std::string referenceText(const std::vector<std::uint32_t>& patterns) {
  std::string t = std::to_string(patterns.size()) + ":";
  // Eight digits plus the terminating zero that snprintf writes.
  char word[9];
  for (std::uint32_t p : patterns) {
    std::snprintf(word, sizeof word, "%08x", p);
    t += word;
  }
  return t;
}

}  // namespace

TEST(FloatText, EncodesCountAndLowerCasePatterns) {
  EXPECT_EQ(zd::encodeFloats(nullptr, 0), "0:");
  const float two[] = {1.0f, -2.0f};
  EXPECT_EQ(zd::encodeFloats(two, 2), "2:3f800000c0000000");
  // A negative count is treated as no values, so the pointer's contents do not matter.
  EXPECT_EQ(zd::encodeFloats(two, -3), "0:");
  // NaN payloads, signed zero, denormals and infinities are written as their bits.
  const std::vector<std::uint32_t> specials = {0x7fc00001u, 0xffffffffu, 0x7f800001u, 0x80000000u,
                                               0x00000001u, 0x7f800000u, 0xff800000u, 0x0000abcdu};
  std::vector<float> v;
  for (std::uint32_t p : specials) v.push_back(fromBits(p));
  EXPECT_EQ(zd::encodeFloats(v.data(), static_cast<int>(v.size())), referenceText(specials));
}

TEST(FloatText, RoundTripIsBitExactAndNonFiniteWordsBecomeZero) {
  const unsigned seed = 20240518u;
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> patterns = {0x00000000u, 0x80000000u, 0x00000001u, 0x807fffffu, 0x00800000u,
                                         0x7f7fffffu, 0xff7fffffu, 0x7f800000u, 0xff800000u, 0x3f800000u,
                                         0x7fc00000u, 0x7fc00001u, 0xffffffffu, 0x7f800001u, 0xff800001u};
  // The first loop draws arbitrary patterns. The second keeps the random sign and mantissa, sets
  // the whole exponent and forces the lowest bit, so the mantissa is never zero and the word is a
  // NaN and not an infinity.
  for (int i = 0; i < 20000; ++i) patterns.push_back(rng());
  // Force a run of NaNs with random payloads.
  for (int i = 0; i < 200; ++i) patterns.push_back(0x7f800000u | (rng() & 0x807fffffu) | 1u);

  std::vector<float> in;
  for (std::uint32_t p : patterns) in.push_back(fromBits(p));
  const int n = static_cast<int>(in.size());
  const std::string text = zd::encodeFloats(in.data(), n);
  ASSERT_EQ(text, referenceText(patterns)) << "seed " << seed;

  // One element more than the text holds, and the decoder is told about it: the count in the text
  // has to stop it, leaving the marker in out[n].
  std::vector<float> out(n + 1, fromBits(0x12345678u));
  ASSERT_EQ(zd::decodeFloats(text.c_str(), out.data(), n + 1), n);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t expected = isNonFinite(patterns[i]) ? 0u : patterns[i];
    ASSERT_EQ(bits(out[i]), expected) << "word " << i << " seed " << seed;
  }
  EXPECT_EQ(bits(out[n]), 0x12345678u);
}

TEST(FloatText, DecoderRules) {
  struct Case {
    const char* what;
    const char* text;
    int maxCount;
    int expected;
    std::vector<std::uint32_t> values;
  };
  // These two bracket the largest accepted count. Both carry just two words, so an accepted count
  // is still cut to the words present.
  const std::string big = "100000:3f800000c0000000";
  const std::string tooBig = "100001:3f800000c0000000";
  const Case cases[] = {
      {"null text", nullptr, 4, 0, {}},
      {"empty text", "", 4, 0, {}},
      {"no values", "0:", 4, 0, {}},
      {"upper case digits", "3:3F800000", 4, 1, {0x3f800000u}},
      {"a bad digit stops before the word", "3:3f80000g", 4, 0, {}},
      {"count 100001 is refused", tooBig.c_str(), 4, 0, {}},
      {"count 100000 gives the words there are", big.c_str(), 4, 2, {0x3f800000u, 0xc0000000u}},
      {"a huge count cannot overflow", "99999999999999999999999:3f800000", 4, 0, {}},
      {"leading zeros", "0002:3f800000c0000000", 4, 2, {0x3f800000u, 0xc0000000u}},
      {"maxCount limits", "2:3f800000c0000000", 1, 1, {0x3f800000u}},
      {"the count limits", "1:3f800000c0000000", 4, 1, {0x3f800000u}},
      {"must start with a digit", " 1:3f800000", 4, 0, {}},
      {"no sign", "-1:3f800000", 4, 0, {}},
      {"colon required", "1;3f800000", 4, 0, {}},
      {"colon required right after the digits", "1 :3f800000", 4, 0, {}},
      {"maxCount 0", "1:3f800000", 0, 0, {}},
      {"negative maxCount", "1:3f800000", -1, 0, {}},
      {"a separator stops", "2:3f800000 c0000000", 4, 1, {0x3f800000u}},
      {"a short last word stops", "2:3f800000c000", 4, 1, {0x3f800000u}},
      {"NaN becomes 0", "2:7fc00000ffc00001", 4, 2, {0u, 0u}},
      {"infinity becomes 0", "2:7F800000ff800000", 4, 2, {0u, 0u}},
  };
  for (const Case& c : cases) {
    // The table's largest maxCount is 4, so the fifth float is beyond every limit; elements from
    // the expected count on must keep the marker.
    float out[5];
    for (float& f : out) f = fromBits(0xdeadbeefu);
    ASSERT_EQ(zd::decodeFloats(c.text, out, c.maxCount), c.expected) << c.what;
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(bits(out[i]), c.values[i]) << c.what << " " << i;
    for (int i = c.expected; i < 5; ++i) EXPECT_EQ(bits(out[i]), 0xdeadbeefu) << c.what << ": wrote past " << i;
  }
}

TEST(FloatText, ReaderWalksBlocks) {
  // [version, 2, a, b, 3, c, d, e, 0, 2.7, f, g]
  const float array[] = {1.0f, 2.0f, 10.0f, 11.0f, 3.0f, 20.0f, 21.0f, 22.0f, 0.0f, 2.7f, 30.0f, 31.0f};
  const std::string text = zd::encodeFloats(array, 12);
  zd::FloatReader r;
  ASSERT_EQ(r.decode(text.c_str(), 64), 12);
  // Steps over the version, so the position rests on the first block length, 2. Reading that block
  // leaves it on index 4, the length 3.
  r.position = 1;
  float dest[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(r.readBlock(dest, 4));
  EXPECT_EQ(dest[0], 10.0f);
  EXPECT_EQ(dest[1], 11.0f);
  EXPECT_EQ(dest[2], -1.0f);
  // Copying stops at the destination's two values, yet the position moves by the whole block: 4 +
  // 1 + 3 = 8. Otherwise the next read would take 22 for a length.
  ASSERT_TRUE(r.readBlock(dest, 2));  // the third value is skipped
  EXPECT_EQ(dest[0], 20.0f);
  EXPECT_EQ(dest[1], 21.0f);
  EXPECT_EQ(dest[2], -1.0f);
  EXPECT_EQ(r.position, 8);
  ASSERT_TRUE(r.readBlock(dest, 4));  // an empty block
  EXPECT_EQ(r.position, 9);
  ASSERT_TRUE(r.readBlock(dest, 4));  // length 2.7 counts as 2
  EXPECT_EQ(dest[0], 30.0f);
  EXPECT_EQ(dest[1], 31.0f);
  EXPECT_FALSE(r.readBlock(dest, 4));  // nothing left
}

TEST(FloatText, ReaderRefusesBadLengths) {
  struct Case {
    const char* what;
    std::vector<float> array;
    bool ok;
  };
  // One length word plus 2000 values. The other array is complete too, so length 2001 is refused
  // for its size and not for missing data.
  std::vector<float> longest(2001, 0.5f);
  longest[0] = 2000.0f;
  std::vector<float> tooLong(2002, 0.5f);
  tooLong[0] = 2001.0f;
  const Case cases[] = {
      {"negative length", {-1.0f, 5.0f}, false},
      {"length past the end", {3.0f, 5.0f, 6.0f}, false},
      {"length exactly to the end", {2.0f, 5.0f, 6.0f}, true},
      {"length 2000", longest, true},
      {"length 2001", tooLong, false},
      // An infinite word decodes as 0, as a NaN word does: an empty block.
      {"infinite length", {std::numeric_limits<float>::infinity(), 1.0f}, true},
  };
  for (const Case& c : cases) {
    const std::string text = zd::encodeFloats(c.array.data(), static_cast<int>(c.array.size()));
    zd::FloatReader r;
    ASSERT_EQ(r.decode(text.c_str(), 4096), static_cast<int>(c.array.size())) << c.what;
    std::vector<float> dest(2000, -1.0f);
    EXPECT_EQ(r.readBlock(dest.data(), 2000), c.ok) << c.what;
    // A refused block must leave the destination as it was, so callers keep what they had.
    if (!c.ok) {
      EXPECT_EQ(dest[0], -1.0f) << c.what << ": destination touched";
    }
  }
  // A reader whose fields were set by hand never reads past its values.
  zd::FloatReader odd;
  // The first read takes length 1 and the value 7, ending at position 2. The second must fail
  // there although count claims 50, since only two values exist.
  odd.values = {1.0f, 7.0f};
  odd.count = 50;
  odd.position = 0;
  float d[4] = {};
  EXPECT_TRUE(odd.readBlock(d, 4));
  EXPECT_EQ(d[0], 7.0f);
  EXPECT_FALSE(odd.readBlock(d, 4));
  odd.position = -3;
  EXPECT_FALSE(odd.readBlock(d, 4));
}

TEST(FloatText, MutatedTextsNeverWritePastMaxCount) {
  const unsigned seed = 77u;
  std::mt19937 rng(seed);
  const float base[] = {1.0f, -2.0f, 0.5f, 3.25f, 100.0f, -0.0f};
  const std::string valid = zd::encodeFloats(base, 6);
  const char alphabet[] = "0123456789abcdefABCDEFxyz:- \x7f";
  for (int round = 0; round < 20000; ++round) {
    std::string t = valid;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // May equal the size, which is valid for inserting and resizing but not for replacing a
      // character, hence the check in case 0.
      const std::size_t at = rng() % (t.size() + 1);
      switch (rng() % 3) {
        case 0: if (at < t.size()) t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: t.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        default: t.resize(at); break;
      }
    }
    const int maxCount = static_cast<int>(rng() % 8);
    // Four marker floats follow the permitted range, so an overrun of up to four values is caught
    // even when maxCount is 0.
    std::vector<float> out(maxCount + 4, fromBits(0xdeadbeefu));
    const int got = zd::decodeFloats(t.c_str(), out.data(), maxCount);
    ASSERT_GE(got, 0) << t << " seed " << seed;
    ASSERT_LE(got, maxCount) << t << " seed " << seed;
    for (int i = got; i < maxCount + 4; ++i) ASSERT_EQ(bits(out[i]), 0xdeadbeefu) << t << " seed " << seed;
    for (int i = 0; i < got; ++i) ASSERT_FALSE(std::isnan(out[i])) << t;
  }
}
