#pragma once
// The magnitude of the BS.1770 K-weighting, always of its 48 kHz design, for
// loudness predictions made from a spectrum rather than from audio.
//
// Threads: any. The record behind kWeightingDb is built once, on the first
// call (a concurrent first call waits for it), and only read afterwards.
#include "dsp/filters/Biquad.hpp"

namespace zd::fit {

// The K-weighting magnitude in dB at f Hz, read on the 48 kHz design whatever
// the rate in use: above 24 kHz it repeats the mirrored response.
double kWeightingDb(double f) noexcept;

// dB of one section (a0 = 1) at digital frequency w radians per sample, with
// the guards the predictions use: 10 log10(|B|^2 / max(|A|^2, 1e-300) + 1e-300).
double sectionDb(const BiquadCoeffs& c, double cosW, double sinW, double cos2W, double sin2W) noexcept;

// The same section's guarded power ratio, |B|^2 / max(|A|^2, 1e-300) + 1e-300.
double sectionPower(const BiquadCoeffs& c, double cosW, double sinW, double cos2W, double sin2W) noexcept;

}  // namespace zd::fit
