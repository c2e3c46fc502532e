#pragma once
// How much loudness comp 1 or comp 2 takes from the take at a lighter and at a
// heavier setting than the fitted one: a copy rendered through a fresh
// compressor and measured against the loudness before. The pipeline stores the
// drops as make-up figures.
//
// Threads: pure apart from the heavy forms' one settings write; allocate the
// rendered copy per call. measureMakeupsBeside runs its three renders side by
// side in the arena the caller is in.
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/measure/CompFitMeasures.hpp"

namespace zd::fit {

enum class MakeupTrial { light, heavy };

// The take and the loudness it has before any trial.
struct MakeupInput {
  const analysis::TakeAnalysis& take;
  const std::vector<float>& samples;
  int blockSize = 0;
  double sampleRate = 48000.0;
  float loudnessBefore = 0.0f;  // LUFS, zd::analysis::activeLoudness of samples
};

// Comp 1 (peak) with the target reduction (dB), the slope 1 - 1/ratio and its
// threshold (dB): light at threshold + R / 2k, heavy at threshold - (H - R) / k
// with H = max(10, 2R), which the heavy form writes to the block. Returns the
// loudness drop in LU, 0..30.
float measureComp1Makeup(MakeupTrial trial, const MakeupInput& input, chain::Settings& settings, float reduction,
                         float slope, float threshold);

// Comp 2 (power detector) the same way, with H = max(8, 2R).
float measureComp2Makeup(MakeupTrial trial, const MakeupInput& input, chain::Settings& settings, float reduction,
                         float slope, float threshold);

// What a fitted compressor does to the take, with both make-up trials beside it.
struct MakeupRenders {
  float light = 0.0f;  // LU, as measureComp1Makeup / measureComp2Makeup give them
  float heavy = 0.0f;
  float loudnessAfter = 0.0f;  // LUFS, zd::analysis::activeLoudness of the rendered samples
};

// The light trial, the heavy trial (with its settings write) and the render of the samples
// through the compressor at `threshold` into `rendered`, side by side: the same figures and
// samples as the two trials and that render one after another.
MakeupRenders measureMakeupsBeside(FitCompressor which, const MakeupInput& input, chain::Settings& settings,
                                   float reduction, float slope, float threshold, std::vector<float>& rendered);

}  // namespace zd::fit
