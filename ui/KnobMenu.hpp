#pragma once
// State of the knob menu "##knobmenu" (opened on a knob to type a value or reset it).
#include <cstdint>

namespace zd::ui {

struct KnobMenuState {
  bool open = false;
  uint32_t parameter = 0;
  float value = 0.0f;
};

}  // namespace zd::ui
