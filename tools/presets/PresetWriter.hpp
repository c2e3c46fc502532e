#pragma once
// Rounding, checking and writing the preset tables: each value rounded to its column's step,
// each row checked against the bounds the preset code relies on, and the table source files
// written whole. A row that breaks a bound stops the program with a message.
#include <string>
#include <vector>

#include "tools/presets/PresetFamilies.hpp"

namespace zd::presettool {

// The text of fit/presets/StylePresets.cpp and of fit/presets/FxPresets.cpp.
std::string styleTableText(const std::vector<Category<kStyleCount>>& categories);
std::string fxTableText(const std::vector<Category<kFxCount>>& categories);

// Writes through a temporary file beside it, so a failed write leaves the old file.
void writeFile(const std::string& path, const std::string& text);

// Prints "make_presets: <row>: <what>" and exits with 1.
[[noreturn]] void fail(const std::string& row, const std::string& what);

}  // namespace zd::presettool
