#pragma once
// State of the knob menu "##knobmenu": reset to default, a typed value, the range, a hint and
// the undo item for one parameter. A control that opens the menu fills the first five fields
// and sets both requests.
#include <cstdint>
#include <string>

namespace zd::ui {

struct KnobMenuState {
  uint32_t paramIndex = 0;
  float defaultValue = 0.0f;
  float minValue = 0.0f;
  float maxValue = 1.0f;
  std::string title;
  bool openRequest = false;
  bool focusRequest = false;
  char editText[32] = {};
};

// The value the menu sets for parameter `index` from x: below the module parameters x is
// clamped to min..max; a module parameter takes its row's default for a NaN, is clamped to
// the row's range and, unless the row is continuous, rounded half away from zero.
float knobMenuValue(uint32_t index, float x, float minValue, float maxValue);

// The number a typed text gives (strtof), or false when nothing was parsed or it is NaN.
bool parseKnobMenuText(const char* text, float& value);

// The value text the menu shows: "%.2f" below the module parameters, else the module row's.
void knobMenuValueText(uint32_t index, float value, char* text, size_t size);

}  // namespace zd::ui
