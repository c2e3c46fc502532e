/*
 * Groups preset rows by category and family, and finds the category behind a parameter value. Both
 * public builders pass their table to one template, which splits each name and appends the row to
 * the last entry of its category's group or starts a new entry. Values are row numbers plus one
 * throughout, which leaves 0 free to mean no preset.
 */
#include "ui/edits/PresetIndex.hpp"

#include <algorithm>
#include <cstring>

namespace zd::ui {
namespace {

// The two tables differ only in their row type; a row gives its name and its category.
template <typename Row>
void buildPresetIndex(const Row* table, int32_t rowCount, int32_t variantsPerEntry,
                      std::vector<PresetIndexEntry>* groups, int32_t groupCount) {
  // The groups are emptied before the table is checked, so a null table leaves an empty index and
  // not an old one.
  if (groups == nullptr) return;
  for (int32_t g = 0; g < groupCount; ++g) groups[g].clear();
  if (table == nullptr) return;
  // An entry holds at most five variants, whatever the caller asks.
  const int32_t limit = std::clamp(variantsPerEntry, int32_t{1}, kPresetIndexMaxVariants);
  std::string family;
  std::string variant;
  for (int32_t i = 0; i < rowCount; ++i) {
    const int32_t category = table[i].category;
    // The category is used as an index into groups, so it is checked first.
    if (category < 0 || category >= groupCount) continue;
    splitPresetName(table[i].name, family, variant);
    std::vector<PresetIndexEntry>& group = groups[category];
    // Only the last entry is compared. With a limit of 2, three rows in a row of family A give one
    // entry with two variants and another with one.
    if (group.empty() || group.back().family != family || group.back().count >= limit) {
      group.emplace_back();
      group.back().family = family;
    }
    PresetIndexEntry& entry = group.back();
    entry.presetValue[entry.count] = i + 1;
    entry.variant[entry.count] = variant;
    ++entry.count;
  }
}

}  // namespace

void splitPresetName(const char* name, std::string& family, std::string& variant) {
  family = name != nullptr ? name : "";
  variant.clear();
  if (family.size() <= 2) return;
  const size_t at = family.rfind(" - ");
  // The last separator counts: "Pop - Soft - Wide" gives the family "Pop - Soft" and the variant
  // "Wide". The variant must be copied out before the family is cut.
  if (at == std::string::npos || at == 0) return;
  variant = family.substr(at + 3);
  family.resize(at);
}

void buildStylePresetIndex(const fit::StylePreset* table, int32_t rowCount, int32_t variantsPerEntry,
                           std::vector<PresetIndexEntry>* groups, int32_t groupCount) {
  buildPresetIndex(table, rowCount, variantsPerEntry, groups, groupCount);
}

void buildFxPresetIndex(const fit::FxPreset* table, int32_t rowCount, int32_t variantsPerEntry,
                        std::vector<PresetIndexEntry>* groups, int32_t groupCount) {
  buildPresetIndex(table, rowCount, variantsPerEntry, groups, groupCount);
}

// The range check comes before the table is read; value 1 reads row 0, and 0 gives -1.
int stylePresetCategory(int value) {
  return value >= 1 && value <= fit::kStylePresetCount ? fit::kStylePresets[value - 1].category : -1;
}

int fxPresetCategory(int value) {
  return value >= 1 && value <= fit::kFxPresetCount ? fit::kFxPresets[value - 1].category : -1;
}

}  // namespace zd::ui
