#pragma once
// The tonal balance's Style target: the long-term band balance of a natural speaking voice, in
// dB against the mean of the 16 half-octave bands (80 Hz .. 14.5 kHz). Read from the long-term
// average speech spectrum of many adult talkers at a normal effort (male and female pooled):
// level rising to a broad maximum around 200-300 Hz and falling by about 3 dB per half octave
// above 1 kHz. A voice already shaped like this is left alone; a thin or dull one is steered
// toward it. Data, not a formula: replace a row to voice a different style.
namespace zd::suite {

inline constexpr float kNaturalVoiceCurve[16] = {
    2.25f,    // 80 Hz
    6.75f,    // 113
    9.25f,    // 160
    9.75f,    // 226
    8.25f,    // 320
    7.75f,    // 453
    5.25f,    // 640
    2.25f,    // 905
    -0.75f,   // 1.3k
    -2.25f,   // 1.8k
    -3.75f,   // 2.6k
    -5.25f,   // 3.6k
    -6.75f,   // 5.1k
    -8.25f,   // 7.2k
    -10.75f,  // 10k
    -13.75f,  // 14k
};

}  // namespace zd::suite
