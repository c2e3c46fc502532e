#pragma once
// Small pieces the fit measures share: bilinear sections whose bandwidth is
// given as a factor on sin w0 (so a Butterworth cascade passes its pole
// factors as they are), and the take frame that holds a sample.
//
// Threads: pure functions.
#include <cstdint>

#include "analysis/TakeAnalysis.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd::fit {

// A bilinear low-pass, high-pass or 0 dB band-pass (BiquadType::lowPass,
// highPass, bandPass) with alpha = alphaPerSine * sin w0; the frequency is held
// to 5 Hz .. 0.4995 fs.
BiquadCoeffs alphaSection(unsigned type, double sampleRate, double frequency, double alphaPerSine) noexcept;

// The analysis frame whose centre is nearest sample position: (position + hop/2 -
// frameLength/2) / hop clamped to the frames (0 without frames or hop).
std::int64_t frameOfSample(const analysis::TakeAnalysis& take, std::int64_t position) noexcept;

// The class byte of that frame, or Silent without frames.
analysis::FrameClass classAtSample(const analysis::TakeAnalysis& take, std::int64_t position) noexcept;

}  // namespace zd::fit
