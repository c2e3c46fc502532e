#pragma once
// The rack's limiter rows (lim_on .. lim_tp) as the limiter's parameter values.
#include "dsp/dynamics/Limiter.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

LimiterParameters limiterParameters(const ParamBlock& block) noexcept;

// Writes the rows into the limiter; enabled is suite_on && lim_on. Switched on from fully off,
// the limiter is reset.
inline void applyLimiterSettings(Limiter& limiter, const ParamBlock& block, bool enabled) noexcept {
  limiter.setParameters(limiterParameters(block), enabled);
}

}  // namespace zd::suite
