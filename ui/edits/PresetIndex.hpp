#pragma once
// The preset browser index: the style and FX preset rows grouped by category, one entry per
// preset family with its variants side by side, so that a browser can show a family on one
// line and its variants as choices. Built once with the window; no page of this window draws it.
#include <cstdint>
#include <string>
#include <vector>

#include "fit/presets/PresetTables.hpp"

namespace zd::ui {

inline constexpr int32_t kPresetIndexMaxVariants = 5;

// One family within one category.
struct PresetIndexEntry {
  std::string family;  // the preset names' text before their last " - "
  int32_t count = 0;   // variants held, 1..5
  // The parameter value that selects each variant (table row + 1; 0 for none).
  int32_t presetValue[kPresetIndexMaxVariants] = {};
  // Each variant's text after the last " - " (empty when the name has none).
  std::string variant[kPresetIndexMaxVariants];
};

// Splits a preset name at its last " - ": only when the name is longer than 2 characters and
// that " - " does not start the name; otherwise the family is the whole name, the variant empty.
void splitPresetName(const char* name, std::string& family, std::string& variant);

// Empties every one of the groupCount groups, then adds the rows in table order to the group
// of their category. A row joins the group's last entry when that entry has the same family
// (byte for byte) and fewer than variantsPerEntry variants (1..5); otherwise it starts a new
// entry. A family split by another family's row, or with too many variants, thus has more
// than one entry. Rows of a category outside 0..groupCount - 1 are left out.
void buildStylePresetIndex(const fit::StylePreset* table, int32_t rowCount, int32_t variantsPerEntry,
                           std::vector<PresetIndexEntry>* groups, int32_t groupCount);
void buildFxPresetIndex(const fit::FxPreset* table, int32_t rowCount, int32_t variantsPerEntry,
                        std::vector<PresetIndexEntry>* groups, int32_t groupCount);

// The category of the preset a parameter value (1..300) selects, or -1 for none.
int stylePresetCategory(int value);
int fxPresetCategory(int value);

}  // namespace zd::ui
