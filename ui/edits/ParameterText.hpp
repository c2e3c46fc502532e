#pragma once
// The texts the edit history and the knob menu show for a parameter: its label and the
// value text of a module parameter.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zd::ui {

// The label of parameter `index` (0..429; a larger index reads as the last module row).
std::string parameterLabel(uint32_t index);

// Writes the value text of module parameter 62 + suiteIndex (suiteIndex clamped to 0..367),
// by the row's kind and unit; rounding is half away from zero and the text is cut to size.
void formatParameterValue(int32_t suiteIndex, char* text, size_t size, float value);

// printf of `format` with one value rounded half away from zero to `decimals` places, so
// that halves round the same way whatever their binary neighbour.
void formatRounded(char* text, size_t size, const char* format, double value, int decimals);

}  // namespace zd::ui
