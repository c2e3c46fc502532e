#pragma once
// The host-size watchdog: hosts that resize plug-in windows behind the UI's back are
// watched from the idle callback.
#include <cstdint>

namespace zd::ui {

struct HostSizeWatch {
  int32_t tick = 0;
  int32_t phase = 0;
  int32_t rememberedViewMode = -1;
  float zoom = 1.0f;
};

// Size scales of the window sizes M, S, L, XL (editor value 11 = 0..3).
inline constexpr float kSizeScales[4] = {1.0f, 0.85f, 1.2f, 1.4f};

// Editor value 11 rounded to nearest; a value outside 0..3 gives 0.
int sizeIndexFromEditorValue(float value);

}  // namespace zd::ui
