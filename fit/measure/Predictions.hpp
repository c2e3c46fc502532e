#pragma once
// Predictions the running chain makes from a chain's values alone, without
// rendering audio: the response of EQ bands and the loudness change of EQ and
// saturation settings over a voice.
//
// EQ band record: eight floats {on, type, Hz, gain dB, Q, slope dB/oct,
// dynamics, extra}; type (truncated) 0 bell, 1 low shelf, 2 high shelf,
// 3 low cut, 4 high cut, 5 notch. A band counts when on >= 0.5. An EQ band set
// is eight consecutive records (band k at floats 8k .. 8k + 7); a band mask
// counts band k when bit k is set (255: all eight).
//
// Threads: every function is pure and may be called from any thread at once;
// the only shared state is a set of one-time tables built on first use.
#include <cstdint>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "fit/measure/KWeightingCurve.hpp"

namespace zd::fit {

inline constexpr int kEqSetBands = 8;
inline constexpr int kEqBandFields = 8;

// A normalised 24-bin Gaussian: g_k = exp(-0.5 ((k - 11.5 - shift) / width)^2) in single
// precision, out[k] = g_k / sum (the sum in double).
void gaussianKernel24(float out[24], float shift, float width);

// dB of one EQ band record at f Hz for the rate.
double bandResponseDb(const float* band, double sampleRate, double f) noexcept;

// dB at f Hz of a Butterworth cut made of 1..4 cookbook sections (one below
// 18 dB/oct, two below 30, three below 42, else four), its corner held to
// 5 Hz .. 0.4995 fs.
double slopeResponseDb(bool highPass, double sampleRate, double cutoff, float slope, double f) noexcept;

// Loudness change in dB of the voice through the "after" EQ band set against the "before"
// set, counting the bands of mask, over the voice's 52-point tone curve (points above
// 0.45 fs left out, points under 2 kHz outside the voice's mask skipped), K-weighted
// when asked.
float predictEqLoudness(const analysis::VoiceModel& voice, const float* before, const float* after, uint32_t mask,
                        bool kWeighted, double sampleRate);

// Loudness change in dB of one bell cut of the given depth (0 for depths up to 0.01 dB).
float predictBandLoudness(const analysis::VoiceModel& voice, bool kWeighted, double sampleRate, float frequency,
                          float q, float depth);

// The summed response of b's eight bands minus that of a's at f Hz, every band counted.
float eqSetDifferenceDb(const float* a, const float* b, double sampleRate, double f);

// Loudness change in dB of the chain's saturator with these values over the block's level
// histogram; -0.6 drive mix when the histogram is empty, 0 when mix <= 0.
float predictSaturationGain(const chain::Settings& block, int32_t type, float drive, float mix);

}  // namespace zd::fit
