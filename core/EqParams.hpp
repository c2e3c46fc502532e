#pragma once
// The generated EQ block, parameters 17..58: eight bands, the two cut bands with three
// fields (On, Slope, Freq Adjust), the six others with six (On, Type, Freq, Gain, Q, Dynamics).
#include <cstdint>

namespace zd {

inline constexpr int kEqBandCount = 8;
// The bands are the plan's eight user bands; their names are chain::kEqBandNames.

struct EqFieldSpec {
  const char* name;    // "On", "Type" / "Slope", ...
  const char* suffix;  // symbol suffix; the cut bands' Slope keeps "type"
  float min;
  float max;
  const char* unit;
  bool integer;        // the list fields 0, 1 and 5
  const char* const* labels;
  uint32_t labelCount;
};

struct EqParamRef {
  int band;   // 1..8
  int field;  // 0..5
};

// Band and field of an EQ parameter index (17..58); band 0 for any other index.
EqParamRef eqParamAt(uint32_t index);

// The field description of a band: band 1 and 8 use the Slope list for field 1.
const EqFieldSpec& eqField(int band, int field);

}  // namespace zd
