#pragma once
// Mains hum in the pauses of a take, and the notches that remove it (and the
// steady tones) from every fresh working copy.
//
// Threads: plain functions without state, run on the Vora worker; each
// allocates only its own working vectors (an allocation failure reaches the
// caller). applyToneNotches splits its work over the arena the caller is in
// (zuzo/measure/WorkSplit.hpp).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "analysis/HumLines.hpp"
#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

// Clears notches and appends one for each mains harmonic (1..16, up to
// min(0.45 fs, 1200 Hz)) that stands out in the spectrum summed over up to 40
// frames lying wholly in pause blocks (marks, one per block of blockSize
// samples). Returns the nominal mains frequency, 50 or 60, when a notch was
// written, else 0.
float findHum(const std::vector<float>& mono, const std::vector<std::uint8_t>& marks, int blockSize,
              std::vector<analysis::HumNotch>& notches, double sampleRate);

// Strength in dB of the line near frequency in a summed power spectrum of bins
// bins, binHz apart; outFrequency gets the refined peak frequency.
float humLineStrength(const double* spectrum, int bins, double binHz, double& outFrequency, double frequency);

// Runs the notches, scaled by amount (0..1; a notch scaled under 0.5 dB is
// skipped), over every channel in place. Each section first settles on the tone
// it removes, estimated from the first half second, so a steady hum is notched
// from the first sample without a swell.
void applyToneNotches(float amount, const std::vector<analysis::HumNotch>& notches, AudioBuffer& audio);
// The factor the notches' depths are scaled by at an amount: 0..1, NaN for NaN.
inline float notchDepthScale(float amount) noexcept { return std::clamp(amount, 0.0f, 1.0f); }

// What runs on a channel ahead of its notches, a piece at a time in order: the next
// `count` samples of channel `channel`, in place.
using AheadOfNotches = std::function<void(int channel, float* samples, std::int64_t count)>;
// applyToneNotches on the channels as `ahead` leaves them, `ahead` running as the first
// stage of each channel's pipeline (alone over the channel when no notch runs).
void applyToneNotches(float amount, const std::vector<analysis::HumNotch>& notches, AudioBuffer& audio,
                      const AheadOfNotches& ahead);

}  // namespace zd::prep
