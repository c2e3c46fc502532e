// The preset browser index: how names split, when a row joins the entry before it, and what
// the real preset tables give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ParamIndex.hpp"
#include "fit/presets/PresetTables.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/edits/PresetIndex.hpp"

using PresetIndexUi = zd::test::UiFixture;

namespace {

// Starts from a value-initialised row, so any field the tests do not set keeps its zero or
// default, and two rows can differ only in name and category.
zd::fit::FxPreset fxRow(const char* name, int category) {
  zd::fit::FxPreset row{};
  row.name = name;
  row.description = "";
  row.category = category;
  return row;
}

}  // namespace

// The separator is the three characters " - " with both spaces, so the hyphens in "Lo-Fi" and
// "x-y" do not split. With several separators the last one wins: "Lo-Fi - Tape - Worn" gives
// "Lo-Fi - Tape" and "Worn". A separator at position 0 does not count, because it would leave the
// family empty; one at the end gives an empty variant, the same as a name without a separator.
TEST(PresetIndex, NamesSplitAtTheirLastSeparator) {
  const struct {
    const char* name;
    const char* family;
    const char* variant;
  } rows[] = {
      {"Trap Lead - Clean", "Trap Lead", "Clean"},
      {"Lo-Fi - Tape - Worn", "Lo-Fi - Tape", "Worn"},
      {"Plain", "Plain", ""},
      {" - Start", " - Start", ""},
      {"A - ", "A", ""},
      {" - ", " - ", ""},
      {"ab", "ab", ""},
      {"", "", ""},
      {"x-y", "x-y", ""},
  };
  for (const auto& row : rows) {
    std::string family;
    std::string variant;
    zd::ui::splitPresetName(row.name, family, variant);
    EXPECT_EQ(family, row.family) << '"' << row.name << '"';
    EXPECT_EQ(variant, row.variant) << '"' << row.name << '"';
  }
}

// A preset value is the table row plus one, so "Warm - A" in row 0 has value 1. A row is compared
// only with the last entry of its own group: "Warm - D" in row 4 (value 5) joins {3}, because the
// Cold row between them went to group 1.
TEST(PresetIndex, OnlyAGroupsLastEntryIsJoinedUpToTheLimit) {
  const zd::fit::FxPreset table[] = {
      fxRow("Warm - A", 0), fxRow("Warm - B", 0), fxRow("Warm - C", 0),  // three, limit 2: two entries
      fxRow("Cold - A", 1),                                             // another group
      fxRow("Warm - D", 0),                                             // joins the second Warm entry
      fxRow("Dry - A", 0), fxRow("Warm - E", 0),                        // split by Dry: a new entry
      fxRow("Solo", 1), fxRow("Bad - X", 7), fxRow("Bad - Y", -1),      // no " - "; categories out of range
  };
  std::vector<zd::ui::PresetIndexEntry> groups[2];
  groups[1].emplace_back();  // emptied first
  // Ten rows, at most two variants per entry, two groups. The table is passed without its length,
  // so the 10 has to follow any change to the rows above.
  zd::ui::buildFxPresetIndex(table, 10, 2, groups, 2);

  ASSERT_EQ(groups[0].size(), 4u);
  const struct {
    const char* family;
    std::vector<int> values;
    std::vector<std::string> variants;
  } expected0[] = {
      {"Warm", {1, 2}, {"A", "B"}},
      {"Warm", {3, 5}, {"C", "D"}},
      {"Dry", {6}, {"A"}},
      {"Warm", {7}, {"E"}},
  };
  for (size_t e = 0; e < 4; ++e) {
    const zd::ui::PresetIndexEntry& entry = groups[0][e];
    EXPECT_EQ(entry.family, expected0[e].family);
    // Must stop the test on a mismatch, since count bounds the reads from the expected lists
    // below.
    ASSERT_EQ(entry.count, static_cast<int>(expected0[e].values.size()));
    for (int v = 0; v < entry.count; ++v) {
      EXPECT_EQ(entry.presetValue[v], expected0[e].values[static_cast<size_t>(v)]);
      EXPECT_EQ(entry.variant[v], expected0[e].variants[static_cast<size_t>(v)]);
    }
    // Slots past count hold 0, the value that means no preset, so an unused slot cannot name a
    // row.
    for (int v = entry.count; v < zd::ui::kPresetIndexMaxVariants; ++v) EXPECT_EQ(entry.presetValue[v], 0);
  }
  // The entry placed here before the build would make this three. The two Bad rows, with
  // categories 7 and -1, appear in neither group.
  ASSERT_EQ(groups[1].size(), 2u);
  EXPECT_EQ(groups[1][0].family, "Cold");
  EXPECT_EQ(groups[1][1].family, "Solo");
  EXPECT_EQ(groups[1][1].presetValue[0], 8);
  EXPECT_EQ(groups[1][1].variant[0], "");
}

// The sizes account for every row: 3 groups of 25 families with 4 variants are 300 styles, and 6
// groups of 10 families with 5 variants are 300 effects. A family whose rows are not adjacent
// within its category would split into short entries and break both counts.
TEST(PresetIndex, TheRealTablesGiveWholeFamilies) {
  std::vector<zd::ui::PresetIndexEntry> style[3];
  std::vector<zd::ui::PresetIndexEntry> fx[6];
  zd::ui::buildStylePresetIndex(zd::fit::kStylePresets, 300, 4, style, 3);
  zd::ui::buildFxPresetIndex(zd::fit::kFxPresets, 300, 5, fx, 6);
  for (const auto& group : style) {
    EXPECT_EQ(group.size(), 25u);
    for (const auto& entry : group) EXPECT_EQ(entry.count, 4) << entry.family;
  }
  for (const auto& group : fx) {
    EXPECT_EQ(group.size(), 10u);
    for (const auto& entry : group) EXPECT_EQ(entry.count, 5) << entry.family;
  }
  // Returns the first match in group order as a pointer into the vectors, so it holds only while
  // they are left unchanged. The cast on the null return gives both returns one type, which the
  // lambda's return type deduction requires.
  auto find = [](const std::vector<zd::ui::PresetIndexEntry>* groups, int count, const std::string& family) {
    for (int g = 0; g < count; ++g)
      for (const auto& entry : groups[g])
        if (entry.family == family) return &entry;
    return static_cast<const zd::ui::PresetIndexEntry*>(nullptr);
  };
  const zd::ui::PresetIndexEntry* trap = find(style, 3, "Trap Lead");
  ASSERT_NE(trap, nullptr);
  EXPECT_EQ((std::vector<std::string>(trap->variant, trap->variant + 4)),
            (std::vector<std::string>{"Clean", "Thick", "Crisp", "Spacey"}));
  const zd::ui::PresetIndexEntry* hardS = find(fx, 6, "Hard S");
  ASSERT_NE(hardS, nullptr);
  EXPECT_EQ((std::vector<std::string>(hardS->variant, hardS->variant + 5)),
            (std::vector<std::string>{"Light", "Firm", "Heavy", "Extreme", "Max"}));
  // Each value selects the row it names.
  EXPECT_EQ(std::string(zd::fit::kFxPresets[hardS->presetValue[2] - 1].name), "Hard S - Heavy");
}

TEST_F(PresetIndexUi, CategoriesFollowTheSelectedPresets) {
  DISTRHO::ZandrelUI& ui = openUi();
  EXPECT_EQ(ui.stylePresetGroups[2].size(), 25u);
  EXPECT_EQ(ui.fxPresetGroups[5].size(), 10u);
  // Each match overwrites the one before, so this ends as the highest preset value in category 2;
  // r + 1 turns the row into its value.
  int lastStyleOfCategory2 = 0;
  for (int r = 0; r < 300; ++r)
    if (zd::fit::kStylePresets[r].category == 2) lastStyleOfCategory2 = r + 1;
  ui.parameterChanged(zd::param::kStylePreset, static_cast<float>(lastStyleOfCategory2));
  EXPECT_EQ(ui.styleCategory, 2);
  ui.parameterChanged(zd::param::kStylePreset, 0.0f);  // no preset: the category stays
  EXPECT_EQ(ui.styleCategory, 2);
}
