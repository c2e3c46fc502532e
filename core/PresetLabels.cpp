/*
 * Builds the value labels for the two preset lists from the preset tables and keeps one finished
 * vector per list for the life of the process.
 */
#include "core/PresetLabels.hpp"

#include "fit/presets/PresetTables.hpp"

namespace zd {

namespace {

const char* const kStyleCategories[] = {"Male", "Female", "Industry"};
const char* const kFxCategories[] = {"FENO", "Lead", "Hook", "Dynamics", "Space", "Color"};

template <typename Row, int N>
std::vector<std::string> buildLabels(PresetList list, const Row (&rows)[N]) {
  std::vector<std::string> labels;
  // One extra place for "None": it takes value 0, so table row r has parameter value r + 1.
  labels.reserve(N + 1);
  labels.emplace_back("None");
  for (const Row& row : rows) labels.push_back(presetLabel(list, row.category, row.name));
  return labels;
}

}  // namespace

std::string presetLabel(PresetList list, int category, const char* name) {
  const char* const* names = list == PresetList::Style ? kStyleCategories : kFxCategories;
  // These counts must match the lengths of the two category arrays, since they guard the lookup
  // below.
  const int count = list == PresetList::Style ? 3 : 6;
  std::string label = (category >= 0 && category < count) ? names[category] : "";
  label += ": ";
  label += name != nullptr ? name : "";
  return label;
}

const std::vector<std::string>& presetLabels(PresetList list) {
  static const std::vector<std::string> style = buildLabels(PresetList::Style, fit::kStylePresets);
  static const std::vector<std::string> fx = buildLabels(PresetList::Fx, fit::kFxPresets);
  return list == PresetList::Style ? style : fx;
}

}  // namespace zd
