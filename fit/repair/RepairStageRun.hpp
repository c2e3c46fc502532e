#pragma once
// The fit pipeline's spectral stage: the spectral fit decides the repair, the working copy is
// rendered through the chain's spectral processor, the processor's own bookkeeping of how much
// the resonance cut took out of each band becomes the block's make-up map (and a second render
// with it), and a take the repair changed noticeably is analysed again for the tone fit.
//
// Threads: functions on their arguments; the processors and the re-analysis allocate per call;
// the re-analysis splits its frames over the arena the caller is in.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/ReferenceProfile.hpp"

namespace zd::fit {

struct SpectralRun {
  int renders = 0;                // 0, 1 or 2 renders of the working copy
  bool reanalysisWanted = false;  // the first render cut more than 0.3 dB of resonance or noise
};

// The make-up map's peak (dB, not below 0) and the first point that holds it.
struct MakeupPeak {
  float db = 0.0f;
  int point = 0;
};
MakeupPeak makeupPeak(const float* map) noexcept;

// samples, count: the fit's input take. working: rendered in place when the repair is on (from
// the input again for the render with the make-up map).
SpectralRun runSpectralStage(const analysis::TakeAnalysis& take, const float* samples, std::int64_t count, int genre,
                             chain::Settings& settings, double sampleRate, std::vector<float>& working);

// The tone fit, on a fresh analysis of working (the take's classes given and kept) when
// reanalyse is set or the block holds hum notches (then of working through them, in blocks of
// blockLength) and that analysis is valid, else on the take. reference: null or valid.
// Returns whether the fresh analysis was used.
bool toneFitStage(const analysis::TakeAnalysis& take, const std::vector<float>& working, bool reanalyse,
                  const GenreProfile& genre, const ReferenceProfile* reference, chain::Settings& settings,
                  const float* toneOffsets, double sampleRate, int blockLength);

}  // namespace zd::fit
