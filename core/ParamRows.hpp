#pragma once
// Rows of the parameter tables and the index layout of the 430 parameters:
//   0..16    global controls        kGlobalParams
//   17..58   EQ adjustments of eight bands, generated (see EqParams.hpp)
//   59..61   rack switches          kRackSwitchParams
//   62..429  module parameters      kModuleParams (suite index = parameter - 62),
//            whose rows live with the rack (suite/ModuleParams.hpp)
// The tables are constant data, safe to read from any thread.
#include <cstdint>

#include "suite/ModuleParams.hpp"

namespace zd {

inline constexpr uint32_t kParamCount = 430;
inline constexpr uint32_t kGlobalParamCount = 17;
inline constexpr uint32_t kEqParamFirst = 17;
inline constexpr uint32_t kEqParamCount = 42;
inline constexpr uint32_t kRackSwitchFirst = 59;
inline constexpr uint32_t kRackSwitchCount = 3;
static_assert(kModuleParamFirst + kModuleParamCount == kParamCount);
static_assert(kEqParamFirst + kEqParamCount == kRackSwitchFirst);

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

extern const GlobalParamSpec kGlobalParams[kGlobalParamCount];
extern const GlobalParamSpec kRackSwitchParams[kRackSwitchCount];

// Labels of the global list rows 1, 2 and 12.
extern const char* const kStyleLabels[5];
extern const char* const kTargetLabels[2];
extern const char* const kDelayTimeLabels[9];

}  // namespace zd
