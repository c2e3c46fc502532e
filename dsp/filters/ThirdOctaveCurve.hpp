#pragma once
// A curve given on the 24 nominal third-octave centres from 100 Hz to 20 kHz,
// read at any frequency. Pure; callable from any thread.

namespace zd {

inline constexpr int kThirdOctavePoints = 24;
inline constexpr float kThirdOctaveCentres[kThirdOctavePoints] = {
    100.0f,  125.0f,  160.0f,  200.0f,  250.0f,  315.0f,  400.0f,   500.0f,   630.0f,   800.0f,   1000.0f,  1250.0f,
    1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f, 12500.0f, 16000.0f, 20000.0f};

// The end values outside 100 Hz .. 20 kHz; linear in log2 f between centres.
float thirdOctaveCurveAt(const float* curve, float freqHz) noexcept;

}  // namespace zd
