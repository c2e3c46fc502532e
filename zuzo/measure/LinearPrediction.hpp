#pragma once
// Linear prediction of short stretches of audio: the all-pole model that their windowed
// autocorrelation gives, and the samples of a gap that such a model finds most likely
// between the samples around it. The click finder whitens the sound around a candidate
// with a model, so that a click shows against a voice whose formants would hide it; the
// click bridge fills a click's samples with the sound around it.
//
// Threads: plain functions; each call works on its own scratch.
#include <cstdint>
#include <vector>

namespace zd::prep {

// Adds the autocorrelation at lags 0..order of x[0..n) under a Hann window to r (sized
// order + 1). Several stretches added together describe the sound of them all.
void addAutocorrelation(const float* x, std::int64_t n, int order, std::vector<double>& r);

// The coefficients a[0..order] (a[0] = 1) of the model of that autocorrelation, by the
// Levinson-Durbin recursion, so that x[i] is predicted by -(a[1] x[i-1] + ... +
// a[order] x[i-order]). No energy gives the model that predicts nothing (all a[k] 0). The
// recursion stops where the prediction error would no longer fall, so the model is
// always stable. `r` is regularised in place by a whisper of white noise.
void predictionFromAutocorrelation(std::vector<double>& r, int order, std::vector<double>& a);

// The model of x[0..n) alone. `scratch` is working storage.
void predictionCoefficients(const float* x, std::int64_t n, int order, std::vector<double>& a,
                            std::vector<double>& scratch);

// Replaces x[begin..end) by the samples that give the least prediction error under the
// model a over the gap and the order samples after it, the samples around the gap held;
// samples before 0 or from x.size() on count as silence. `scratch` is working storage.
void fillGap(std::vector<double>& x, std::int64_t begin, std::int64_t end, const std::vector<double>& a,
             std::vector<double>& scratch);

}  // namespace zd::prep
