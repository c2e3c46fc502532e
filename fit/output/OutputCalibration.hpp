#pragma once
// The output gain another version of the take needs to come out as loud as the
// fitted take through the same output limiter. Each trial gain is one replay of
// a peak limiter and the gated loudness over the version's ~1 ms block levels,
// not a render.
//
// Threads: pure functions; simulateLimiterLoudness allocates the 100 ms powers
// per call.
#include "chain/Settings.hpp"
#include "dsp/loudness/Loudness.hpp"

namespace zd::fit {

// The output limiter's ceiling (dB) as the replays hold it.
inline constexpr float kOutputCeilingDb = -1.0f;

// Integrated loudness (LUFS) of the blocks under gainDb through a limiter with
// instant attack and an 80 ms release at ceilingDb; the limiter looks one
// block ahead. -100 with fewer than four complete 100 ms groups or nothing
// above the gates.
float simulateLimiterLoudness(const BlockLevels& levels, float gainDb, float ceilingDb);

// The output gain (dB) that brings the blocks to targetLoudness of integrated loudness through
// the limiter at ceilingDb, found from startGain and held within +-reach dB; startGain when the
// blocks give nothing above the gates.
float gainForLoudness(const BlockLevels& levels, float startGain, float targetLoudness, float ceilingDb, float reach);

struct OutputLevelContext {
  const chain::Settings& settings;  // its output gain is where the search starts
  float targetLoudness = 0.0f;      // LUFS the version must reach
};

// The output gain offset (dB, -12..12) from settings[output gain] that brings
// the version to the target loudness through a -1 dB ceiling.
float calibrateOutputLevel(const OutputLevelContext& context, const BlockLevels& levels);

}  // namespace zd::fit
