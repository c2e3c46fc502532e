#pragma once
// zd::fastPow2(-kDbToLog2 * r) over a whole buffer of reductions r (dB): the amplitude gains of
// a de-esser's reduction curve, bit for bit what the scalar call gives, four at a time where
// the processor has SSE2.
//
// Threads: a pure function; allocates nothing.
#include <cstddef>

namespace zd::fit {

void gainsFromReductionDb(const float* reductionDb, float* gains, std::size_t count) noexcept;

}  // namespace zd::fit
