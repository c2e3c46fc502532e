#pragma once
// The YIN pitch estimate as first written: one serial double sum per lag. Kept
// in the test program only, as the bit-for-bit reference for the fast loops in
// zd::analysis::yinPitch.
#include <cstdint>
#include <vector>

namespace zd::analysis::test {

void yinPitchReference(const std::vector<float>& signal, std::int64_t start, int window, int minLag, int maxLag,
                       std::vector<float>& scratch, double rate, float& f0, float& aperiodicity);

}  // namespace zd::analysis::test
