#pragma once
// The fit's before/after scorecard: nine figures of the take and of the fitted chain's output,
// stored in the settings block as pairs.
//
// Threads: pure functions of their arguments and the read-only genre tables; each call
// allocates its analysis and filtered copies, and the analysis splits its frames over the arena
// the caller is in.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/measure/ReferenceProfile.hpp"

namespace zd::fit {

// Figure positions follow chain::idx::kScoreTone .. kScoreLoudness.
struct Scorecard {
  static constexpr int kFigures = 9;
  float figures[kFigures] = {
      0.0f,    // tone: rms deviation from the target curve (dB)
      0.0f,    // mud: mean deviation at 250..500 Hz (dB)
      0.0f,    // presence: mean deviation at 2..5 kHz (dB)
      -99.0f,  // ess versus voice (dB)
      0.0f,    // ring: largest resonance prominence under 6 kHz (dB)
      0.0f,    // loudness spread (LU)
      0.0f,    // floor: voiced minus silent frame level (dB)
      -99.0f,  // pop: low-band burst measure (dB)
      -99.0f,  // loudness: active loudness (LUFS)
  };
};

// The figures of count samples at sampleRate: the take itself when isTake (its analysis is
// take), else a signal of the take's length heard with the take's frame classes. out starts
// from the defaults; a signal under 2 s, or one whose analysis is not valid, keeps them.
Scorecard& measureScorecard(Scorecard& out, const analysis::TakeAnalysis& take, const float* samples,
                            std::int64_t count, int genre, const ReferenceProfile* reference, double sampleRate,
                            bool isTake);

// A mean square under this (dBFS) is digital silence: no converter records a room that quiet.
inline constexpr float kDigitalSilenceDb = -140.0f;

// The floor figure: the median voiced frame energy over the median silent one, silent frames
// counted no lower than digital silence (0 with fewer than 20 voiced or 5 silent frames), and
// whether the pauses are digital silence (their median sits at that floor).
struct FloorMeasure {
  float db = 0.0f;
  bool digitalSilence = false;
};
FloorMeasure measureFloor(const analysis::TakeAnalysis& take, const float* samples, std::int64_t count);

// Measures the take and output and stores the pairs with S[600] = 1; leaves block alone when
// the output's length differs from the take's or the take is under 2 s.
void scoreFit(const analysis::TakeAnalysis& take, const float* samples, std::uint64_t count,
              const std::vector<float>& output, int genre, const ReferenceProfile* reference, double sampleRate,
              chain::Settings& block);

}  // namespace zd::fit
