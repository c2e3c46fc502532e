#pragma once
// The natural-voice tone target and ceiling that the low-end measure and the corrective
// tone EQ both hold the voice's spectrum against.

namespace zd::prep {

// dB on the 24 third-octave centres 100 Hz .. 20 kHz (zd::kThirdOctaveCentres),
// read with zd::thirdOctaveCurveAt; twelve centres per line:
//   100  125  160  200  250  315  400  500  630  800  1000  1250 Hz
//  1600 2000 2500 3150 4000 5000 6300 8000 10000 12500 16000 20000 Hz
inline constexpr float kToneTarget[24] = {
    7.0f,  7.0f,  7.0f,  7.0f,  7.0f,  7.0f,   8.0f,   8.0f,   7.0f,   3.5f,   0.0f,   -0.5f,
    -1.0f, -4.5f, -5.0f, -7.0f, -8.5f, -12.5f, -16.5f, -19.5f, -21.5f, -24.0f, -28.0f, -32.0f};
inline constexpr float kToneCeiling[24] = {
    1.5f,  3.3f,  4.5f,  5.0f,  4.5f,  3.5f,  2.8f,  2.0f,  1.5f,   1.3f,   0.8f,   0.3f,
    -0.5f, -1.2f, -2.2f, -3.0f, -4.2f, -5.7f, -7.5f, -9.2f, -11.0f, -12.7f, -17.0f, -24.0f};

}  // namespace zd::prep
