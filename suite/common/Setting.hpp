#pragma once
// zd::suite::Setting: a setting of a space or modulation module as it sounds now and as last
// set; the control update moves the one toward the other with smoothToward.
#include "suite/common/SmoothToward.hpp"

namespace zd::suite {

struct Setting {
  float current = 0.0f;
  float target = 0.0f;

  void smooth(float coeff, float snap) noexcept { smoothToward(current, target, coeff, snap); }
  void settle() noexcept { current = target; }
  void set(float value) noexcept { current = target = value; }
};

}  // namespace zd::suite
