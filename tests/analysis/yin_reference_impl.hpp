#pragma once
// The YIN pitch estimate as first written: one serial double sum per lag. Kept
// in the test program only, as the bit-for-bit reference for the fast loops in
// zd::analysis::yinPitch.
#include <cstdint>
#include <vector>

namespace zd::analysis::test {

void yinPitchReference(const std::vector<float>& signal, std::int64_t start, int window, int minLag, int maxLag,
                       std::vector<float>& scratch, double rate, float& f0, float& aperiodicity);

// The difference sums of that implementation before normalisation: diff[tau]
// for tau = 1..maxLag (diff[0] = 0) over x[0 .. window - 1].
void yinDifferencesReference(const float* x, int window, int maxLag, std::vector<double>& diff);

}  // namespace zd::analysis::test
