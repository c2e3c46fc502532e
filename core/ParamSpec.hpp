#pragma once
// Rows of the parameter tables and the index layout of the 430 parameters:
//   0..16    global controls        kGlobalParams
//   17..58   EQ adjustments of eight bands, generated (see EqParams.hpp)
//   59..61   rack switches          kRackSwitchParams
//   62..429  module parameters      kModuleParams (suite index = parameter - 62)
// The tables are constant data, safe to read from any thread.
#include <cstdint>

namespace zd {

inline constexpr uint32_t kParamCount = 430;
inline constexpr uint32_t kGlobalParamCount = 17;
inline constexpr uint32_t kEqParamFirst = 17;
inline constexpr uint32_t kEqParamCount = 42;
inline constexpr uint32_t kRackSwitchFirst = 59;
inline constexpr uint32_t kRackSwitchCount = 3;
inline constexpr uint32_t kModuleParamFirst = 62;
inline constexpr uint32_t kModuleParamCount = 368;
static_assert(kModuleParamFirst + kModuleParamCount == kParamCount);
static_assert(kEqParamFirst + kEqParamCount == kRackSwitchFirst);

// `kind` of a module row.
inline constexpr uint8_t kKindContinuous = 0;
inline constexpr uint8_t kKindInteger = 1;
inline constexpr uint8_t kKindSwitch = 2;  // 0/1
inline constexpr uint8_t kKindList = 3;    // integer with labels
inline constexpr uint8_t kKindSteps = 4;   // bit pattern of a step sequence, 0..65535

struct GlobalParamSpec {
  const char* name;
  const char* shortName;
  const char* symbol;
  const char* unit;
  float def;
  float min;
  float max;
  uint8_t integer;  // 1: rounded on write
};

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

extern const GlobalParamSpec kGlobalParams[kGlobalParamCount];
extern const GlobalParamSpec kRackSwitchParams[kRackSwitchCount];
extern const ParamSpec kModuleParams[kModuleParamCount];

// Labels of the global list rows 1, 2 and 12.
extern const char* const kStyleLabels[5];
extern const char* const kTargetLabels[2];
extern const char* const kDelayTimeLabels[9];

}  // namespace zd
