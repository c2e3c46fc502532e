#pragma once
// Linear prediction of a short stretch of audio: the all-pole model that its windowed
// autocorrelation gives. The click finder whitens the sound around a candidate with it, so
// that a click shows against a voice whose formants would hide it; the click bridge
// continues the sound on either side of a click with it.
//
// Threads: plain functions; each call works on its own scratch.
#include <cstdint>
#include <vector>

namespace zd::prep {

// The coefficients a[0..order] (a[0] = 1) of the model of x[0..n) under a Hann window, by
// the Levinson-Durbin recursion on its autocorrelation, so that x[i] is predicted by
// -(a[1] x[i-1] + ... + a[order] x[i-order]). A stretch with no energy, or one too short
// for the order, gives the model that predicts nothing (all a[k] 0). The recursion stops
// where the prediction error would no longer fall, so the model is always stable.
// `scratch` is working storage.
void predictionCoefficients(const float* x, std::int64_t n, int order, std::vector<double>& a,
                            std::vector<double>& scratch);

}  // namespace zd::prep
