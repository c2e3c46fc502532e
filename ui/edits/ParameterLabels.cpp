// The labels of the global and EQ parameters, as the history shows them; the module
// parameters take their names from the module table.
#include <algorithm>

#include "core/ParamRows.hpp"
#include "ui/edits/ParameterText.hpp"

namespace zd::ui {
namespace {

constexpr const char* kGlobalLabels[17] = {
    "Bypass",      // 0
    "Style",       // 1
    "Target",      // 2
    "Tone Match",  // 3
    "Compression", // 4
    "De-ess",      // 5
    "Air",         // 6
    "Warmth",      // 7
    "Cleanup",     // 8
    "Rider",       // 9
    "Reverb",      // 10
    "Delay",       // 11
    "Delay Time",  // 12
    "Output",      // 13
    "A/B",         // 14
    "EQ Preset",   // 15
    "Ring Notches",// 16
};

struct EqBand {
  const char* name;
  uint32_t first;
  uint32_t count;
};

// The two cut bands have three parameters; their second one, the slope, reads as "type".
constexpr EqBand kEqBands[8] = {
    {"LOW CUT", 17, 3},
    {"LOW", 20, 6},
    {"BODY", 26, 6},
    {"MUD", 32, 6},
    {"BOX", 38, 6},
    {"PRESENCE", 44, 6},
    {"AIR", 50, 6},
    {"HIGH CUT", 56, 3},
};

constexpr const char* kEqAttributes[6] = {"on", "type", "frequency", "gain", "Q", "dynamics"};

}  // namespace

std::string parameterLabel(uint32_t index) {
  if (index < kGlobalParamCount) return kGlobalLabels[index];
  if (index == 59) return "FX Preset";
  if (index == 60) return "EQ on / off";
  if (index == 61) return "FX RACK on / off";
  if (index < kRackSwitchFirst) {
    for (const EqBand& band : kEqBands)
      if (index < band.first + band.count)
        return std::string("EQ ") + band.name + " " + kEqAttributes[index - band.first];
  }
  const uint32_t row = std::min(index - kModuleParamFirst, kModuleParamCount - 1);
  return kModuleParams[row].name;
}

}  // namespace zd::ui
