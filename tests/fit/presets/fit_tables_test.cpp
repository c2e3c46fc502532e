/*
 * Pins the shipped preset data so that an accidental edit to a number, name or description fails a
 * test. Rows are flattened to float arrays and hashed bit for bit, and a mismatch prints the row's
 * values. Names and descriptions are checked against the category lists, which also fixes the row
 * order, while a separate pass holds the figures to their ranges. The last test runs the generator
 * and compares its output with the committed sources, so a deliberate change has to go through the
 * generator and then update the checksums and lists here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "fit/presets/GenreProfiles.hpp"
#include "fit/presets/PresetTables.hpp"
#include "support/TestSupport.hpp"
#include "tests/fit/presets/PresetRowsTesting.hpp"

namespace {

using zd::fit::FxPreset;
using zd::fit::FxRecipe;
using zd::fit::kFxPresets;
using zd::fit::kGenreProfiles;
using zd::fit::kStylePresets;
using zd::fit::StylePreset;
using zd::fit::test::effect;
using zd::fit::test::gains;
using zd::fit::test::style;

// FNV-1a 32 over the little-endian bytes of the floats.
std::uint32_t fnv1a(const float* values, int count, std::uint32_t hash = 0x811c9dc5u) {
  // Passing an earlier result as the hash continues it, so hashing rows one after another gives
  // the same figure as hashing them as one long array. A count of zero returns the hash unchanged.
  for (int i = 0; i < count; ++i) {
    std::uint32_t bits;
    // The bit pattern is hashed, not the value, so 0.0 and -0.0 give different checksums although
    // they compare equal.
    std::memcpy(&bits, &values[i], sizeof bits);
    // Shifting takes the low byte first whatever the machine's byte order: 1.0f is 0x3f800000 and
    // goes in as 00, 00, 80, 3f.
    for (int b = 0; b < 4; ++b) {
      hash ^= (bits >> (8 * b)) & 0xffu;
      // The product must wrap modulo 2^32, which unsigned arithmetic guarantees.
      hash *= 0x01000193u;
    }
  }
  return hash;
}

// The float fields of a value record, in declaration order (each record is floats only).
template <typename Record>
std::array<float, sizeof(Record) / sizeof(float)> floatsOf(const Record& record) {
  // This catches a size that is not a whole number of floats. An integer member of four bytes
  // would pass and be read as a float, so keeping the records float-only is up to whoever edits
  // them.
  static_assert(sizeof(Record) % sizeof(float) == 0);
  std::array<float, sizeof(Record) / sizeof(float)> out;
  std::memcpy(out.data(), &record, sizeof record);
  return out;
}

// A row's values in table order, for the checksums and the failure messages.
std::array<float, 41> styleValues(const StylePreset& p) {
  std::array<float, 41> out;
  const auto tone = floatsOf(p.tone);
  const auto recipe = floatsOf(p.recipe);
  // Adding or removing a field in either record stops the build here. The 41 in this function and
  // in its callers then has to change, and so do the style checksums.
  static_assert(tone.size() + recipe.size() == out.size());
  std::copy(tone.begin(), tone.end(), out.begin());
  std::copy(recipe.begin(), recipe.end(), out.begin() + tone.size());
  return out;
}

std::array<float, 37> fxValues(const FxPreset& p) {
  std::array<float, 37> out;
  const auto recipe = floatsOf(p.recipe);
  // The recipe supplies 36 values and the row's trailing field the 37th, so that field is covered
  // by the checksum too.
  static_assert(recipe.size() + 1 == out.size());
  std::copy(recipe.begin(), recipe.end(), out.begin());
  out.back() = p.unused;
  return out;
}

std::string listed(const float* values, int count) {
  std::ostringstream out;
  // Nine significant digits are enough to restore any float exactly, so a printed list can be
  // compared with the table without rounding doubt; 0.1f prints as 0.100000001.
  out.precision(9);
  for (int i = 0; i < count; ++i) out << (i ? ", " : "") << values[i];
  return out.str();
}

TEST(FitTables, GenreProfilesMatchTheirChecksums) {
  // These lists are indexed by genre number and hold five entries each, so a larger kGenreCount
  // needs a new entry in every one of them.
  const char* names[] = {"Hip-Hop / Rap", "Pop / R&B", "Rock / Worship / Country",
                         "Acoustic / Singer-Songwriter", "Spoken Word / Podcast"};
  const std::uint32_t toneRows[] = {0x73299c32u, 0x890b13ecu, 0xb0586bfdu, 0x302d306au, 0x3bccd454u};
  const std::uint32_t styleRows[] = {0xe8b7363bu, 0x7ade1d5fu, 0x0c24e6eeu, 0x1bf15c36u, 0x16953333u};
  std::uint32_t toneAll = 0x811c9dc5u, styleAll = 0x811c9dc5u;
  for (int g = 0; g < zd::fit::kGenreCount; ++g) {
    const auto& p = kGenreProfiles[g];
    EXPECT_STREQ(p.name, names[g]);
    EXPECT_EQ(fnv1a(p.toneCurve, 24), toneRows[g]) << "tone curve " << g << ": " << listed(p.toneCurve, 24);
    const auto style = floatsOf(p.style);
    // The 48 is written out, so a field added to the style record beyond it stays out of the
    // checksum until the count is raised.
    EXPECT_EQ(fnv1a(style.data(), 48), styleRows[g]) << "style " << g << ": " << listed(style.data(), 48);
    // The running hashes cover the same values as the row hashes. The row hashes tell which genre
    // changed; the totals also depend on the order of the rows.
    toneAll = fnv1a(p.toneCurve, 24, toneAll);
    styleAll = fnv1a(style.data(), 48, styleAll);
  }
  EXPECT_EQ(toneAll, 0x837a7e95u);
  EXPECT_EQ(styleAll, 0xece33247u);
  EXPECT_EQ(fnv1a(zd::fit::kFixedVoiceLevelHistogram, 40), 0x26d5945au)
      << listed(zd::fit::kFixedVoiceLevelHistogram, 40);
}

TEST(FitTables, LookupsClampTheirIndex) {
  // Addresses are compared, so the lookup has to return a reference into the table and not a copy.
  // Genre numbers count from 0: -3 lands on the first row and 9 on the last.
  EXPECT_EQ(&zd::fit::genreProfileFor(-3), &kGenreProfiles[0]);
  EXPECT_EQ(&zd::fit::genreProfileFor(2), &kGenreProfiles[2]);
  EXPECT_EQ(&zd::fit::genreProfileFor(9), &kGenreProfiles[4]);

  // Preset values count from 1, and zero or less means no preset, hence a null pointer that
  // callers must expect. Values past the end stay on the last row: 301 gives index 299, the same
  // as 300.
  EXPECT_EQ(zd::fit::stylePresetForValue(0), nullptr);
  EXPECT_EQ(zd::fit::stylePresetForValue(-5), nullptr);
  EXPECT_EQ(zd::fit::stylePresetForValue(1), &kStylePresets[0]);
  EXPECT_EQ(zd::fit::stylePresetForValue(300), &kStylePresets[299]);
  EXPECT_EQ(zd::fit::stylePresetForValue(301), &kStylePresets[299]);
  EXPECT_EQ(zd::fit::fxPresetForValue(0), nullptr);
  EXPECT_EQ(zd::fit::fxPresetForValue(59), &kFxPresets[58]);
  EXPECT_EQ(zd::fit::fxPresetForValue(1000), &kFxPresets[299]);

  // Categories 0 and 1 have voices of their own; 2, 7 and -1 stand for the rest and share one
  // voice, so an unknown category does not fail.
  const struct {
    int category;
    float f0, sibilance;
  } voices[] = {{0, 125, 6300}, {1, 215, 7800}, {2, 160, 6300}, {7, 160, 6300}, {-1, 160, 6300}};
  for (const auto& v : voices) {
    EXPECT_EQ(zd::fit::voiceCategoryFor(v.category).f0Hz, v.f0) << v.category;
    EXPECT_EQ(zd::fit::voiceCategoryFor(v.category).sibilanceHz, v.sibilance) << v.category;
  }
}

TEST(FitTables, ListedRowsAreExact) {
  const struct {
    int row;
    const char* name;
    std::uint32_t hash;
  } styleRows[] = {{1, "Trap Lead - Clean", 0x90473d6fu},
                   {101, "Trap Queen Lead - Clean", 0x39e77d1bu},
                   {234, "Slapback - Medium", 0x52e72648u},
                   {262, "Telephone - Medium", 0x87ba4e5fu}};
  for (const auto& c : styleRows) {
    const StylePreset& p = style(c.row);
    // The name is compared separately because the checksum covers the numbers alone.
    EXPECT_STREQ(p.name, c.name) << "style " << c.row;
    const auto values = styleValues(p);
    EXPECT_EQ(fnv1a(values.data(), 41), c.hash) << "style " << c.row << ": " << listed(values.data(), 41);
  }
  const struct {
    int row;
    const char* name;
    std::uint32_t hash;
  } fxRows[] = {{3, "Hard S - Heavy", 0x2f0f1d0cu},
                {53, "Raspy Storyteller - Classic", 0x801edad7u},
                {202, "Vintage Plate - Medium", 0x5baca9ddu},
                {258, "Tube Warmth - Driven", 0x87bc1db0u}};
  for (const auto& c : fxRows) {
    const FxPreset& p = effect(c.row);
    EXPECT_STREQ(p.name, c.name) << "fx " << c.row;
    const auto values = fxValues(p);
    EXPECT_EQ(fnv1a(values.data(), 37), c.hash) << "fx " << c.row << ": " << listed(values.data(), 37);
  }
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // prefix test. The variant's sentence that follows is left to the name checks.
  const std::string trap = style(1).description, plate = effect(202).description;
  EXPECT_EQ(trap.rfind("Aggressive modern trap lead: tight low end, forward 3-4 kHz, 8:1 fast peak control, "
                       "short plate, 1/4 echo. ", 0),
            0u)
      << trap;
  EXPECT_EQ(plate.rfind("Lead-vocal plate: 2.5 s decay, long (87 ms) pre-delay, low cut at 180 Hz on the "
                        "return. ",
                        0),
            0u)
      << plate;
}

// Family order, variant names and sentences as the preset lists show them. nullptr marks
// the pitch-corrected lead family, whose name is the table's own.
struct CategoryNames {
  // The arrays are sized for the largest table. Entries a category does not fill are null, just
  // like the marker for the unlisted family, so the counts given to checkNames must stop before
  // them: a null variant or sentence would be added to a string, which is undefined.
  const char* families[25];
  const char* variants[5];
  const char* sentences[5];
};

// The position in these lists fixes the row: category x 100 + family x 4 + variant + 1, with all
// three counted from 0. "Slapback - Medium" is category 2, family 8, variant 1, so 200 + 32 + 1 +
// 1 = 234. Moving an entry therefore means moving four table rows.
const CategoryNames kStyleNames[3] = {
    {{"Trap Lead", "Melodic Trap", "Drill", "Boom Bap", "West Coast", "Southern Bounce", "Conscious Lyrical",
      "Emo Rap", "Cloud Rap", "Hard Street", "Battle Freestyle", "Old School 90s", "Jazz Rap", "Gangsta Dark",
      "Club Banger", "Rage", "Lo-Fi", "Phonk", "Grime", "Afro Melodic", "Storyteller", nullptr, "Hook Stack",
      "Ad-Libs", "Doubles"},
     {"Clean", "Thick", "Crisp", "Spacey"},
     {"Clean: the recipe as designed.", "Thick: more body and saturation, mud kept in check.",
      "Crisp: extra presence and air with stronger de-essing.",
      "Spacey: longer, louder reverb and delay plus width."}},
    {{"Trap Queen Lead", "Melodic R&B Rap", "Drill", "Boom Bap", "Southern Bounce", "Club Party",
      "Conscious Spoken", "Soulful Hook", "Sultry Intimate", "Hard Bars", "Pop Rap", "Afro Dancehall", "Emo Alt",
      "Cloud Dreamy", "Old School", "Fast Flow", "Gritty", "Breathy Whisper", "Lo-Fi", "Hook Stack", "Harmonies",
      "Ad-Libs", "Doubles", nullptr, "Live Performance"},
     {"Clean", "Silky", "Bright", "Airy"},
     {"Clean: the recipe as designed.", "Silky: smoother top, stronger de-essing and leveling, tape color.",
      "Bright: extra presence and air with de-essing to match.", "Airy: lifted air and a bigger space."}},
    {{"FET into Opto", "Fast FET Grab", "NY Parallel Punch", "British Console", "Vintage Console",
      "Tube EQ Air Lift", "Radio Ready", "Classic Plate", "Slapback", "Echo Throw", "Dotted Eighth Bounce",
      "Tape Warmth", "Vari-Mu Glue", "Modern Hit", "Big Hook", "Telephone", "Megaphone", "Lo-Fi Tape",
      "Dark Moody", "Intimate Close-Mic", "Live Room", "Stadium Hall", "Slowed Reverb", "Dry Upfront",
      "Full Chain Max"},
     {"Light", "Medium", "Heavy", "Wet"},
     {"Light: same recipe at about 60 % intensity.", "Medium: the recipe as designed.",
      "Heavy: about 1.3x EQ and 1.35x compression, more color.", "Wet: the recipe with a bigger, longer space."}},
};

// Here a category spans 50 rows and a family five: "Tube Warmth - Driven" is category 5, family 1,
// variant 2, so 250 + 5 + 2 + 1 = 258.
const CategoryNames kFxNames[6] = {
    {{"Hard S", "Whistle S", "Bright Mic", "Proximity Boom", "Boxy Room", "Chesty Baritone", "Bright Soprano",
      "Spitfire", "Melodic Silk", "Night Haze"},
     {"Light", "Firm", "Heavy", "Extreme", "Max"},
     {"Light: about half the de-essing and mud stripping.", "Firm: three quarters of the full treatment.",
      "Heavy: the recipe as designed.",
      "Extreme: about 1.3x deeper de-essing and mud stripping, firmer leveling and peak control, darker tails.",
      "Max: about 1.6x, firmest leveling and peak control - for the harshest, muddiest takes."}},
    {{"Raspy Storyteller", "Night Drive", "Trap Room Squeeze", "Neon Drip", "Bronx Bark", "Glide Lead",
      "Half-Time Rage", "Villain Arc", "Uptown Classic", "Double-Track Bars"},
     {"Dry", "Tight", "Classic", "Wide", "Wet"},
     {"Dry: the dynamics and color only, no reverb, delay or double.",
      "Tight: firmer compression, shorter and lower space.", "Classic: the recipe as designed.",
      "Wide: adds a wide double and a ping-pong echo.", "Wet: longer, louder reverb and echo."}},
    {{"Anthem Hook", "Stack Glue", "Ad-Lib Grit", "Ad-Lib Throw", "Harmony Bed", "Melodic Chorus", "Gang Chant",
      "Call & Response", "Background Oohs", "Vox Throw FX"},
     {"Tight", "Classic", "Wide", "Huge", "Wet"},
     {"Tight: firmer and drier.", "Classic: the recipe as designed.",
      "Wide: stronger, wider double and ping-pong echo.",
      "Huge: harder compression, exciter, double and a bigger space.", "Wet: longer, louder reverb and echo."}},
    {{"FET Into Opto", "All Buttons", "Rear Parallel", "Vari-Mu Glue", "Double Stage", "Tube Leveler",
      "Auto Rider", "Peak Bark", "Gentle Touch", "Radio Squash"},
     {"Light", "Medium", "Heavy", "Parallel", "Slam"},
     {"Light: about 60 % of the gain reduction.", "Medium: the recipe as designed.",
      "Heavy: about 1.4x the gain reduction.", "Parallel: the peak stage crushed and blended under the dry vocal.",
      "Slam: about 1.8x the gain reduction, higher ratio, more drive."}},
    {{"Vintage Plate", "Filtered Plate", "Medium Room", "Quarter Throw", "Dotted Bounce", "Half-Note Hall",
      "Ducked Wash", "Tape Slap", "Ensemble Hall", "Chamber Glue"},
     {"Short", "Medium", "Long", "Ducked", "Drenched"},
     {"Short: shorter decay, a little lower.", "Medium: the recipe as designed.",
      "Long: 1.4x the decay and more pre-delay.",
      "Ducked: the space ducks hard under the dry vocal and blooms in the gaps.",
      "Drenched: much more reverb and echo for effect moments."}},
    {{"Tape Glue", "Tube Warmth", "Grit Drive", "Bite & Presence", "Amp Crunch", "Bad Speaker", "Voice Note",
      "Air Shine", "Console Drive", "Shimmer Comp"},
     {"Subtle", "Medium", "Driven", "Crushed", "Vintage"},
     {"Subtle: half the saturation.", "Medium: the recipe as designed.", "Driven: more drive and a higher blend.",
      "Crushed: heavy drive, almost fully wet.", "Vintage: tape character, darker top, a slap echo."}},
};

bool endsWith(const std::string& text, const std::string& tail) {
  // The size test must come first, since the unsigned subtraction would wrap for a tail longer
  // than the text.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Checks one table against its category lists: names, categories, family order and that
// each description is one family sentence (shared by the family's rows) and the variant's.
template <typename Row>
void checkNames(const Row* rows, const CategoryNames* categories, int categoryCount, int familyCount,
                int variantCount, const char* table) {
  // The index runs on through all three loops and is never reset, so rows must be stored by
  // category, then family, then variant. The product of the three counts must not exceed the
  // table's length, as nothing here checks it.
  int index = 0;
  for (int c = 0; c < categoryCount; ++c) {
    for (int f = 0; f < familyCount; ++f) {
      std::string familySentence, familyName;
      for (int v = 0; v < variantCount; ++v, ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(std::string(table) + " row " + std::to_string(index + 1) + " \"" + row.name + "\"");
        EXPECT_EQ(row.category, c);
        const std::string name = row.name, description = row.description;
        const std::string variantTail = std::string(" - ") + categories[c].variants[v];
        // Later steps cut the tail off by length, which makes sense only if it is there. A failure
        // leaves this function, skipping the rest of this table, but the caller still goes on to
        // the next one.
        ASSERT_TRUE(endsWith(name, variantTail));
        const std::string family = name.substr(0, name.size() - variantTail.size());
        if (categories[c].families[f]) {
          EXPECT_EQ(family, categories[c].families[f]);
        } else {
          // An unlisted family has no expected name here, but its variants must still agree with
          // each other through the comparison with familyName below.
          EXPECT_FALSE(family.empty());
        }
        // The joining space belongs to the tail, so the remaining family sentence ends at its own
        // full stop.
        const std::string sentenceTail = std::string(" ") + categories[c].sentences[v];
        ASSERT_TRUE(endsWith(description, sentenceTail)) << description;
        const std::string sentence = description.substr(0, description.size() - sentenceTail.size());
        EXPECT_FALSE(sentence.empty());
        // The first variant sets the reference for its family, and the later ones are compared
        // with it.
        if (v == 0) {
          familySentence = sentence;
          familyName = family;
        }
        EXPECT_EQ(sentence, familySentence);
        EXPECT_EQ(family, familyName);
      }
    }
  }
}

TEST(FitTables, NamesCategoriesAndDescriptionsFollowTheFamilyOrder) {
  // Both calls cover 300 rows: 3 x 25 x 4 styles and 6 x 10 x 5 effects.
  checkNames(kStylePresets, kStyleNames, 3, 25, 4, "style");
  checkNames(kFxPresets, kFxNames, 6, 10, 5, "fx");
  // The two pitch-corrected families differ from every listed family of their category.
  for (int row : {85, 193}) {
    // Rows 85 and 193 are the first variants of the null entries: 21 x 4 + 1 = 85 and 100 + 23 x 4
    // + 1 = 193. Reordering the families moves these numbers.
    const std::string name = style(row).name;
    const std::string family = name.substr(0, name.find(" - "));
    for (const char* listedFamily : kStyleNames[row > 100 ? 1 : 0].families) {
      // The list contains the null marker itself, which must not reach a string comparison.
      if (listedFamily) {
        EXPECT_NE(family, listedFamily) << row;
      }
    }
  }
}

bool oneOf(float v, std::initializer_list<float> allowed) {
  // Exact comparison is sound because the allowed values are small whole numbers, which a float
  // holds without rounding.
  for (float a : allowed)
    if (v == a) return true;
  return false;
}

TEST(FitTables, ValuesStayWithinTheirBounds) {
  for (int row = 1; row <= zd::fit::kStylePresetCount; ++row) {
    const StylePreset& s = style(row);
    // The temporary array lives until the end of this statement, and its values are already copied
    // into text by then.
    SCOPED_TRACE("style row " + std::to_string(row) + ": " + listed(styleValues(s).data(), 41));
    for (float gain : gains(s.tone)) {
      EXPECT_GE(gain, -7.8f);
      EXPECT_LE(gain, 6.5f);
    }
    EXPECT_GE(s.tone.lowCutFactor, 0.95f);
    EXPECT_LE(s.tone.lowCutFactor, 5.0f);
    EXPECT_TRUE(oneOf(s.tone.lowCutSlope, {0, 12, 24, 48}));
    EXPECT_TRUE(oneOf(s.tone.highCutSlope, {0, 12, 24, 48}));
    // Zero is accepted as a value of its own; anything else must be positive and at most 15000, so
    // a negative or NaN figure fails both halves.
    EXPECT_TRUE(s.tone.highCutFrequency == 0.0f ||
                (s.tone.highCutFrequency > 0.0f && s.tone.highCutFrequency <= 15000.0f));
    EXPECT_GE(s.tone.dynamicsFactor, 0.0f);
    EXPECT_LE(s.tone.dynamicsFactor, 1.75f);
    EXPECT_GE(s.recipe.comp1Ratio, 2.0f);
    EXPECT_LE(s.recipe.comp1Ratio, 10.0f);
    EXPECT_GE(s.recipe.comp2Ratio, 2.0f);
    EXPECT_LE(s.recipe.comp2Ratio, 4.0f);
    // These two fields hold one fixed value in every style row, so they are tested for equality
    // instead of a range.
    EXPECT_EQ(s.recipe.riderRangeFactor, 1.0f);
    EXPECT_EQ(s.recipe.outputTrim, 0.0f);
    EXPECT_TRUE(oneOf(s.recipe.saturationType, {0, 1, 2}));
  }
  for (int row = 1; row <= zd::fit::kFxPresetCount; ++row) {
    const FxPreset& p = effect(row);
    const FxRecipe& r = p.recipe;
    SCOPED_TRACE("fx row " + std::to_string(row) + ": " + listed(fxValues(p).data(), 37));
    EXPECT_EQ(p.unused, 0.0f);
    EXPECT_TRUE(oneOf(r.saturationType, {0, 1, 2}));
    EXPECT_GE(r.comp1Amount, 0.0f);
    EXPECT_LE(r.comp1Amount, 1.0f);
    EXPECT_LE(r.echoFeedback, 0.9f);  // echo feedback the echo accepts
  }
}

std::string fileText(const std::string& path) {
  // Binary mode leaves line endings untouched, which a byte comparison needs. A file that cannot
  // be opened gives an empty string and no error, so callers have to check for that.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The committed tables are the generator's output, byte for byte.
TEST(FitTables, GeneratorReproducesTheCommittedTables) {
  const std::string tool = std::string(ZD_TEST_BUILD_DIR) + "/../tools/make_presets";
  // Opening the tool first turns a missing build step into a clear message instead of a failed
  // command.
  ASSERT_TRUE(std::ifstream(tool).good()) << "build the make_presets tool first: " << tool;
  const std::string out = zd::test::makeTempFolder("presets");
  ASSERT_EQ(zd::test::runCommand("'" + tool + "' '" + out + "'"), 0);
  for (const char* file : {"StylePresets.cpp", "FxPresets.cpp"}) {
    const std::string committed = fileText(std::string(ZD_SOURCE_DIR) + "/fit/presets/" + file);
    // Without this, a missing committed file and a missing generated one would both read as empty
    // and compare equal.
    ASSERT_FALSE(committed.empty()) << file;
    // Comparing inside EXPECT_TRUE keeps a mismatch to one line; EXPECT_EQ would print the
    // contents of both files.
    EXPECT_TRUE(fileText(out + "/" + file) == committed) << file << " differs from the generator's output";
  }
}

}  // namespace
