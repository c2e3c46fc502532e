#pragma once
// The whole chain a genre and a voice category make without any take: every value a fit
// would set comes from the genre's style values and a synthetic voice, and every calibration
// that later steps read (make-up curves, saturation and output calibrations, FX send
// calibrations, level histograms) gets a value, so presets, level matching and the user's
// controls act on it as on a learned chain. The running chain plays it before anything is
// learned.
//
// Threads: pure. Reads only constant tables and its arguments; no lock, no plug-in state.
// One plate and one echo measure run inside (some tens of milliseconds).
#include <cstdint>

#include "chain/Settings.hpp"

namespace zd::fit {

// The chain of genre (row clamped to 0..4, the number itself stored as given) for voice
// category (0 Male, 1 Female, any other Industry) at tempo beats per minute.
chain::Settings chainFromStyle(std::int32_t genre, std::int32_t category, double tempo);

// The divisor that turns a compressor's wanted reduction into its threshold offset:
// 1 - 1 / ratio, at least 0.1 (ratios of 1 / 0.9 and below).
float compressorReductionDivisor(float ratio) noexcept;

}  // namespace zd::fit
