#pragma once
// How loud the chain's plate and echo returns are for a unit impulse: each renders its own
// effect at 48 kHz, whatever rate the plug-in runs at, and returns the K-weighted energy of
// the stereo response in dB. The callers turn a wanted send level into a send gain with it,
// and measure again only when a plate or echo value changes (a render is up to 7 s long).
//
// Threads: pure. Every call prepares and releases its own plate or echo (one allocation of
// the effect's lines) and computes its own K-weighting; nothing is shared.
#include <cstdint>

namespace zd::fit {

// Samples the plate measure renders: the integer part of
// min(1.3 decay + 0.3 + preDelay / 1000, 7) s at 48 kHz, from the values as given (not the
// plate's clamped ones). A length that is not a finite number of samples, or below 1, is 0.
std::int64_t plateMeasureLength(float decaySeconds, float preDelayMs) noexcept;

// The plate set as the FX sends set it (size, decay, pre-delay ms, input high-pass at lowCut,
// low-pass at min(highCut, 21600) Hz, damping), fed an impulse through its input filters;
// 10 log10 of the K-weighted energy, -300 for a length of 0.
float measurePlate(float size, float decaySeconds, float preDelayMs, float lowCutHz, float highCutHz,
                   float damping);

// An echo with 1 s lines, both times 0.25 s (no glide), feedback 0..0.9, cross-feed 0..1 (a
// negative or undefined value is 0), both lines fed fully, its feedback filters at lowCut and
// min(highCut, 21600) Hz; 4 s of its impulse response, K-weighted energy in dB.
float measureEcho(float feedback, float crossFeed, float lowCutHz, float highCutHz);

}  // namespace zd::fit
