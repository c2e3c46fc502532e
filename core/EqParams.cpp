/*
 * Describes the EQ parameter block without a table entry per parameter: eqParamAt splits an index
 * into band and field, and eqField returns the name, range and labels for that pair. The middle
 * bands share one set of fields, and the cut bands differ from it only in field 1.
 */
#include "core/EqParams.hpp"

#include "core/ParamRows.hpp"

namespace zd {

namespace {

// In the label lists the position is the parameter value, so their order must match the integers
// the chain receives.
const char* const kOnLabels[] = {"Auto", "On", "Off"};
const char* const kTypeLabels[] = {"Auto", "Bell", "Low Shelf", "High Shelf", "Notch"};
const char* const kSlopeLabels[] = {"Auto", "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct"};
const char* const kDynamicsLabels[] = {"Auto", "Off"};

// clang-format off
const EqFieldSpec kFields[6] = {
    {"On",          "on",   0.0f,   2.0f,  "",    true,  kOnLabels,       3},
    {"Type",        "type", 0.0f,   4.0f,  "",    true,  kTypeLabels,     5},
    {"Freq Adjust", "freq", -4.0f,  4.0f,  "oct", false, nullptr,         0},
    {"Gain Adjust", "gain", -24.0f, 24.0f, "dB",  false, nullptr,         0},
    {"Q Adjust",    "q",    -3.0f,  3.0f,  "oct", false, nullptr,         0},
    {"Dynamics",    "dyn",  0.0f,   1.0f,  "",    true,  kDynamicsLabels, 2},
};
const EqFieldSpec kSlopeField = {"Slope", "type", 0.0f, 4.0f, "", true, kSlopeLabels, 5};
// clang-format on

bool isCutBand(int band) { return band == 1 || band == kEqBandCount; }

}  // namespace

EqParamRef eqParamAt(uint32_t index) {
  if (index < kEqParamFirst || index >= kRackSwitchFirst) return {0, 0};
  // The block is 3 + 36 + 3 fields. Index 31 gives offset 14, then 11 after the low cut, so band 2
  // + 11 / 6 = 3 and field 11 % 6 = 5, its Dynamics.
  uint32_t offset = index - kEqParamFirst;
  if (offset < 3) return {1, static_cast<int>(offset)};
  offset -= 3;
  if (offset < 36) return {2 + static_cast<int>(offset / 6), static_cast<int>(offset % 6)};
  return {kEqBandCount, static_cast<int>(offset - 36)};
}

const EqFieldSpec& eqField(int band, int field) {
  if (field == 1 && isCutBand(band)) return kSlopeField;
  // A field out of range falls back to the On description, which keeps the array access in bounds.
  if (field < 0 || field > 5) field = 0;
  return kFields[field];
}

}  // namespace zd
