#pragma once
// The names of the eight EQ plan bands, in band order (idx::kLowCutBand ..
// idx::kHighCutBand). The parameter labels and the fitting's diagnostics read
// this one table. Constant data, any thread.
#include "chain/SettingsLayout.hpp"

namespace zd::chain {

inline constexpr const char* kEqBandNames[idx::kUserEqBandCount] = {"Low Cut", "Low",      "Body", "Mud",
                                                                    "Box",     "Presence", "Air",  "High Cut"};

}  // namespace zd::chain
