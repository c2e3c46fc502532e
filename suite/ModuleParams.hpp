#pragma once
// The rows of the module parameters (plug-in parameters 62..429), read by the rack for its
// defaults and by the plug-in, the editor and the tools for names, ranges and labels.
// Constant data, safe to read from any thread.
#include <cstdint>

namespace zd {

inline constexpr uint32_t kModuleParamFirst = 62;
inline constexpr uint32_t kModuleParamCount = 368;  // suite index = parameter - 62

// `kind` of a module row.
inline constexpr uint8_t kKindContinuous = 0;
inline constexpr uint8_t kKindInteger = 1;
inline constexpr uint8_t kKindSwitch = 2;  // 0/1
inline constexpr uint8_t kKindList = 3;    // integer with labels
inline constexpr uint8_t kKindSteps = 4;   // bit pattern of a step sequence, 0..65535

struct ParamSpec {
  const char* name;
  const char* shortName;
  const char* symbol;   // stable identifier, used by the chain files
  const char* caption;  // editor label; on a module's first row the module's caption
  const char* unit;
  float def;
  float min;
  float max;
  uint8_t kind;
  uint8_t logScale;     // the controls span the range logarithmically
  uint8_t automatable;
  const char* const* labels;  // kind 3: max - min + 1 labels, else null
};

extern const ParamSpec kModuleParams[kModuleParamCount];

}  // namespace zd
