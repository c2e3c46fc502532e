#pragma once
// Predictions the running chain makes from a chain's values alone, without rendering audio.
// Pure functions: any thread.
#include <cstdint>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

// A normalised 24-bin Gaussian: g_k = exp(-0.5 ((k - 11.5 - shift) / width)^2) in single
// precision, out[k] = g_k / sum (the sum in double).
void gaussianKernel24(float out[24], float shift, float width);

// Loudness change in dB of the chain's saturator with these values over the block's level
// histogram.
float predictSaturationGain(const chain::Settings& block, int32_t type, float drive, float mix);

// Loudness change in dB of the voice through the "after" EQ band set against the "before"
// set (eight band records of eight floats each), counting the bands of mask.
float predictEqLoudness(const analysis::VoiceModel& voice, const float* before, const float* after, uint32_t mask,
                        bool kWeighted, double sampleRate);

}  // namespace zd::fit
