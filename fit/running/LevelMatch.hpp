#pragma once
// One preset level match: how far a chain with these presets must be lifted or lowered to
// keep the learned loudness. Fields in the order the "levels" state writes them.
#include <cstdint>

namespace zd::fit {

struct LevelMatch {
  int32_t genre = 0;
  int32_t target = 0;
  int32_t stylePreset = 0;
  int32_t fxPreset = 0;
  uint32_t settingsHash = 0;
  float offsetDb = 0.0f;  // -24..24
};

}  // namespace zd::fit
