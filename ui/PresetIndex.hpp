#pragma once
// The preset browser index: the style and FX preset rows grouped by their category, with
// each name split into family and variant.
#include <string>
#include <vector>

namespace zd::ui {

struct PresetIndexEntry {
  int row = 0;          // row of the preset table (parameter value row + 1 selects it)
  std::string family;   // the name before " - "
  std::string variant;  // the name after " - "; empty when the name has none
};

// groups[c] gets the rows of category c in table order; rows of another category are left out.
void buildStylePresetIndex(std::vector<PresetIndexEntry> (&groups)[3]);
void buildFxPresetIndex(std::vector<PresetIndexEntry> (&groups)[6]);

// The category of the preset a parameter value (1..300) selects, or -1 for none.
int stylePresetCategory(int value);
int fxPresetCategory(int value);

}  // namespace zd::ui
