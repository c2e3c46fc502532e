#pragma once
// The user's main controls and EQ adjustments as read from the plug-in's parameter values. The
// running chain builds both records afresh from the values on every service pass.
//
// Threads: pure.
#include "chain/Controls.hpp"

namespace zd {

// values: the 430 parameter values, in index order.
chain::Controls controlsFromParameters(const float* values) noexcept;
void eqAdjustFromParameters(const float* values, chain::EqAdjust& out) noexcept;

}  // namespace zd
