#pragma once
// Value labels of the two preset parameters (15 style preset, 59 FX preset): "None", then
// "<category>: <name>" for each row of the preset table, in table order.
#include <string>
#include <vector>

namespace zd {

enum class PresetList { Style, Fx };

// Built once per process on first use (thread-safe), 301 labels each.
const std::vector<std::string>& presetLabels(PresetList list);

// "<category>: <name>"; a category outside the list gives an empty category text.
std::string presetLabel(PresetList list, int category, const char* name);

}  // namespace zd
