#pragma once
// The spectral survey of a take: which frames are vowels, pauses and breaths, the level of the
// quiet parts and of the voice, how steady the pause noise is, a 52-point map of resonances that
// stand out of the vowels' spectrum, the pauses' 52-point noise spectrum, the flatness of vowels
// and breaths, and the mouth click count. It runs its own zd::chain::Spectral as the analyser,
// so the map is measured with the windows, bins and resonance curves the chain will run.
//
// Threads: touches only its arguments and a local processor; allocates its working data (per
// bin, plus four short lists per analysis frame) and frees it before returning. An allocation
// failure reaches the caller.
#include <cstdint>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"

namespace zd::analysis {

struct SpectralFacts {
  int32_t vowelFrames = 0;
  int32_t pauseFrames = 0;
  int32_t breathFrames = 0;
  int32_t mouthClicks = 0;
  float quietLevel = -120.0f;        // dB, 3rd percentile of the frame levels
  float noiseSpreadDb = 0.0f;        // dB, mean spread of the pause spectrum over time
  float vowelsOverPausesDb = 0.0f;   // dB, median distance of the vowels' spectrum over the pauses'
  float voiceLevel = -120.0f;        // dB, median level of the voiced frames
  float mapMax = 0.0f;               // dB, largest map value in 150..8000 Hz
  float mapMaxHz = 0.0f;             // Hz, its point's centre
  float mapMedian = 0.0f;            // dB, median map value in 150..8000 Hz
  float vowelFlatnessP50 = 0.0f;
  float vowelFlatnessP90 = 0.0f;
  float vowelFlatnessP98 = 0.0f;
  float breathFlatnessP10 = 0.0f;
  float breathFlatnessP50 = 0.0f;
};

// Reads the voice f0 of the block (set by the spectral stage fit first) and the analysis's
// frameLength, hop, frameClasses and voiceLevel. Writes the map's validity and threshold, the
// noise permission, the breath flatness threshold, the pause noise spectrum, the resonance map
// and the click count; a take without analysis frames or with fewer than 8 analyser frames
// writes nothing and returns the initial record.
SpectralFacts mapSpectrum(const float* samples, int64_t count, const TakeAnalysis& take, chain::Settings& settings,
                          double sampleRate);

// The prominence (dB) a bin's histogram of envelope-over-floor cells gives: the first cell at
// which the running count passes 40 % of the vowel frames, a quarter dB a cell from 32 = 0 dB
// (never below 0), 24 dB when no cell gets there, 0 without vowel frames.
inline constexpr int kProminenceCells = 128;
float binProminence(const uint16_t* cells, int32_t vowelFrames) noexcept;

}  // namespace zd::analysis
