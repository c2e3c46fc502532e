#pragma once
// The integer decimator, the YIN pitch estimate and the take analysis's
// percentile rule. Also used by the voice tracking and the room estimate.
//
// Threads: pure functions, safe from any thread; decimate allocates (the output
// vector), yinPitch only when its scratch is too short (or its window and lags
// exceed a few thousand samples).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/FrameSplit.hpp"

namespace zd::analysis {

// Low-pass (windowed-sinc FIR of 8 factor + 1 taps, Blackman window, cut-off
// 0.42 / factor of the input rate) and keep every factor-th sample: count/factor
// outputs, out[i] centred on input sample factor i. factor <= 1 copies. Every output
// stands alone, so a split (FrameSplit.hpp) may work them out in chunks side by side.
void decimate(const float* samples, std::int64_t count, int factor, std::vector<float>& out,
              const FrameSplit* split = nullptr);

// YIN on signal[start .. start + window - 1] with lags minLag..maxLag at the
// signal's rate. scratch should hold maxLag + 2 floats (it is grown when
// shorter). The aperiodicity is the normalised difference at the chosen lag
// (near 0 for a clean period), 1 when the window runs off the signal or holds
// no energy; f0 is 0 unless the chosen lag lies strictly inside the range.
void yinPitch(const std::vector<float>& signal, std::int64_t start, int window, int minLag, int maxLag,
              std::vector<float>& scratch, double rate, float& f0, float& aperiodicity);

namespace detail {
// The loops yinPitch can run for its difference function. All give the same
// bits; by default the fastest one the processor offers runs.
enum class YinLoop { Automatic, Portable, Sse2, Avx2 };
// Runs the given loop in every later call (for tests and benchmarks; Automatic
// goes back to the default). False, and nothing changed, when this processor or
// build lacks the loop.
bool useYinLoop(YinLoop loop) noexcept;
// The differences d(tau) = sum_i (x[i] - x[i + tau])^2 for tau = 1..maxLag
// (diff[tau]; diff[0] = 0) that yinPitch sums for the window x[0 .. window - 1]
// under the loop in force; x must hold window + maxLag values. For tests: the
// double sums show every rounding step that the float results may hide.
void yinDifferences(const float* x, int window, int maxLag, std::vector<double>& diff);
}  // namespace detail

// The element that would stand at index trunc(fraction (n - 1)) of the sorted
// values (so the median is the lower median), clamped into 0..n - 1; the values
// are reordered by partial selection. An empty list gives 0.
float percentileTruncated(float* values, std::size_t n, double fraction) noexcept;
inline float percentileTruncated(std::vector<float>& values, double fraction) noexcept {
  return percentileTruncated(values.data(), values.size(), fraction);
}

// The same rule with the percentile in percent, working in place.
float percentile(std::vector<float>& values, float percent) noexcept;

}  // namespace zd::analysis
