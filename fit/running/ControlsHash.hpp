#pragma once
// The fingerprint of the user's controls that decides whether the running chain applies them
// again on its cheap path. Pure.
#include <cstdint>

#include "chain/Controls.hpp"

namespace zd::fit {

// FNV-1a over a 56-byte image (the first seven controls as stored, 16 zero bytes, the shelf
// switch as stored, the int32 value 1 twice), then the EQ adjustments' bytes; bit 0 set.
// The plate and echo amounts, the output offset, the echo division and the cut gate stand
// as fixed bytes, so they never call for the cheap path on their own: the engine reads them
// at once and no output compensation depends on them.
std::int32_t hashControls(const chain::Controls& controls, const chain::EqAdjust& adjust) noexcept;

}  // namespace zd::fit
