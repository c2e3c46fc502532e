#pragma once
// Repairs a suite learned-level block restored from the plug-in state: every value outside
// its range, and every group whose values do not fit together, goes back to its "not
// learned" value. NaN always counts as out of range. Pure; any thread.
#include "suite/LearnedLevels.hpp"

namespace zd {

void sanitizeLearnedLevels(suite::LearnedLevels& block) noexcept;
void sanitizeLearnedLevels(float* block) noexcept;  // 213 floats

}  // namespace zd
