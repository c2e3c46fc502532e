#pragma once
// The sibilance measures of the de-esser fits, over the analysis frames of a take (frame i
// covers samples i * hop .. i * hop + frameLength, cut at the end of the samples):
// - the sibilance-band energy of each frame (two 0 dB-peak band-passes, Q 1);
// - the voice level: the median frame level of the voice band (200 Hz .. 5 kHz) over the
//   Voiced frames;
// - the ess vs voice: how loud the strongest esses are against that voice level.
// The excess, sibilant median against voiced median of the band energies, is
// zd::analysis::essVsVoice.
//
// Threads: pure functions; each allocates its filtered copy per call.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::fit {

// The marker of an ess vs voice that could not be measured.
inline constexpr float kNoEssVsVoice = -99.0f;

// One sibilance-band energy per analysis frame of take: the sum of y^2, y the samples through
// two identical band-passes at min(0.45 rate, frequency).
void essLevelStats(std::vector<float>& out, const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                   double sampleRate, float frequency);

// Median 10 log10 frame energy of the voice band over Voiced frames with energy; 0 (the
// "not measured" marker) with 20 or fewer of them.
float measureVoiceLevel(const analysis::TakeAnalysis& take, const std::vector<float>& samples, double sampleRate);

// 95th percentile of the Sibilant frames' band levels (10 log10 of frameEnergy, frames with
// energy) minus voiceLevel; kNoEssVsVoice with 5 or fewer such frames or a voiceLevel of 0.
float essOverVoice(const analysis::TakeAnalysis& take, const std::vector<float>& frameEnergy, float voiceLevel);

// essOverVoice of the sibilance-band energies at frequency against the take's voice level.
float measureEssVsVoice(const analysis::TakeAnalysis& take, const std::vector<float>& samples, double sampleRate,
                        float frequency);

// essLevelStats and measureVoiceLevel in one pass over the samples: fills the band energies
// and returns the voice level.
float measureEssAndVoice(std::vector<float>& essEnergy, const analysis::TakeAnalysis& take,
                         const std::vector<float>& samples, double sampleRate, float frequency);

// The number of frames the take analysis classes Sibilant.
std::int64_t countSibilantFrames(const analysis::TakeAnalysis& take) noexcept;

}  // namespace zd::fit
