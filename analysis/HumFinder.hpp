#pragma once
// The take analyzer's hum finder: the narrow steady lines in the quiet passages
// of a mono take that a notch bank should remove. First the mains series
// (50 or 60 Hz and its harmonics up to 1.2 kHz), then any other steady tone
// between 150 Hz and 12 kHz that stands well clear of its neighbourhood.
//
// Threads: pure functions without shared or static state, safe from any
// thread. Each allocates its working vectors and frees them before returning;
// an allocation failure reaches the caller.
#include <cstdint>
#include <vector>

#include "analysis/HumLines.hpp"

namespace zd::analysis {

// Notches for the take's hum and steady tones, at most maxNotches of them,
// written to notches[0 ..): the mains harmonics by rising order, then the tones
// by falling prominence. A tone counts only when it stands out in at least half
// of the quiet windows, not only in their sum, which one word tail can carry. frameClasses holds one FrameClass byte per analysis
// frame, hop samples apart. baseFrequency is 50 or 60 when a mains notch was
// written, else 0. Entries past the returned count are left as they were.
int findHum(const float* samples, std::int64_t count, const std::vector<std::uint8_t>& frameClasses, int hop,
            HumNotch* notches, int maxNotches, double sampleRate, float& baseFrequency);

// The sum of the Hann-windowed power spectra of up to 40 windows that lie in
// Silent frames (or, failing that, in quiet non-voice frames), at the size
// fftSize (set on entry to the first power of two of at least 4096 not below
// 0.34 fs) or half of it. Returns the number of windows summed; at 3 or more,
// fftSize holds the size used and spectrum its fftSize/2 + 1 bins.
int quietSpectrum(const float* samples, std::int64_t count, const std::vector<std::uint8_t>& frameClasses, int hop,
                  int& fftSize, std::vector<double>& spectrum, double sampleRate);

// Prominence in dB of the line near frequency in a quiet spectrum of bins
// bins, binHz apart; refinedFrequency gets the refined peak and sharp whether
// the line is narrower than two bins either side.
float peakProminence(const double* spectrum, int bins, double binHz, double frequency, double& refinedFrequency,
                     bool& sharp);

}  // namespace zd::analysis
