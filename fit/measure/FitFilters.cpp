/*
 * Designs second-order sections from a frequency and a bandwidth factor, and maps sample positions
 * to analysis frames. Coefficients come out divided by a0, so the filter needs no further scaling.
 */
#include "fit/measure/FitFilters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd::fit {

BiquadCoeffs alphaSection(unsigned type, double sampleRate, double frequency, double alphaPerSine) noexcept {
  const double f = std::clamp(frequency, 5.0, 0.4995 * sampleRate);
  const double w = 2.0 * std::numbers::pi * f / sampleRate;
  // alphaPerSine stands for 1 / (2 Q): 0.5 means a Q of 1.
  const double alpha = alphaPerSine * std::sin(w);
  const double c = std::cos(w);
  const double a0 = 1.0 + alpha;
  BiquadCoeffs out;
  if (type == BiquadType::lowPass) {
    out.b0 = (1.0 - c) / 2.0 / a0;
    out.b1 = (1.0 - c) / a0;
    out.b2 = out.b0;
  } else if (type == BiquadType::highPass) {
    out.b0 = (1.0 + c) / 2.0 / a0;
    out.b1 = -(1.0 + c) / a0;
    out.b2 = out.b0;
  } else {
    // Any type other than low-pass or high-pass ends here as a band-pass.
    out.b0 = alpha / a0;
    out.b1 = 0.0;
    out.b2 = -alpha / a0;
  }
  out.a1 = -2.0 * c / a0;
  out.a2 = (1.0 - alpha) / a0;
  return out;
}

std::int64_t frameOfSample(const analysis::TakeAnalysis& take, std::int64_t position) noexcept {
  const auto frames = static_cast<std::int64_t>(take.frameClasses.size());
  // With a hop of 480 and a frame length of 1200, frame 2 is centred on sample 1560 and answers
  // for positions 1320 to 1799.
  const std::int64_t hop = take.hop;
  if (frames == 0 || hop <= 0) return 0;
  // Truncating division: a position before the first centre lands on frame 0 either way.
  const std::int64_t t = (position + hop / 2 - take.frameLength / 2) / hop;
  return std::clamp<std::int64_t>(t, 0, frames - 1);
}

analysis::FrameClass classAtSample(const analysis::TakeAnalysis& take, std::int64_t position) noexcept {
  if (take.frameClasses.empty() || take.hop <= 0) return analysis::FrameClass::Silent;
  return static_cast<analysis::FrameClass>(take.frameClasses[static_cast<std::size_t>(frameOfSample(take, position))]);
}

}  // namespace zd::fit
