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

}  // namespace zd::ui
