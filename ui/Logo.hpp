#pragma once
// The logo's textures and spin.
#include <cstdint>

namespace zd::ui {

struct LogoState {
  bool loaded = false;
  bool failed = false;
  uint32_t texture = 0;
  int width = 0;
  int height = 0;
  float spin = 0.0f;
};

}  // namespace zd::ui
