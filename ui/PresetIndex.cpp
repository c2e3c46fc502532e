/*
 * Sorts the preset tables' rows into one list per category and splits their names into family and
 * variant. The build functions empty the caller's groups and refill them, while the category
 * lookups go straight to the tables. Rows count from 0 and parameter values from 1, so value 1
 * means row 0.
 */
#include "ui/PresetIndex.hpp"

#include <cstring>

#include "fit/PresetTables.hpp"

namespace zd::ui {
namespace {

PresetIndexEntry entryFor(int row, const char* name) {
  PresetIndexEntry entry;
  entry.row = row;
  // The first " - " splits: "Pop - Soft - Wide" gives "Pop" and "Soft - Wide". A null name gives
  // an empty family.
  const char* split = name != nullptr ? std::strstr(name, " - ") : nullptr;
  if (split == nullptr) {
    entry.family = name != nullptr ? name : "";
  } else {
    entry.family.assign(name, split);
    entry.variant = split + 3;
  }
  return entry;
}

}  // namespace

void buildStylePresetIndex(std::vector<PresetIndexEntry> (&groups)[3]) {
  for (auto& group : groups) group.clear();
  for (int row = 0; row < fit::kStylePresetCount; ++row) {
    const int category = fit::kStylePresets[row].category;
    if (category >= 0 && category < 3) groups[category].push_back(entryFor(row, fit::kStylePresets[row].name));
  }
}

void buildFxPresetIndex(std::vector<PresetIndexEntry> (&groups)[6]) {
  for (auto& group : groups) group.clear();
  for (int row = 0; row < fit::kFxPresetCount; ++row) {
    const int category = fit::kFxPresets[row].category;
    if (category >= 0 && category < 6) groups[category].push_back(entryFor(row, fit::kFxPresets[row].name));
  }
}

int stylePresetCategory(int value) {
  // The range is tested before indexing; value 0 gives -1.
  return value >= 1 && value <= fit::kStylePresetCount ? fit::kStylePresets[value - 1].category : -1;
}

int fxPresetCategory(int value) {
  return value >= 1 && value <= fit::kFxPresetCount ? fit::kFxPresets[value - 1].category : -1;
}

}  // namespace zd::ui
