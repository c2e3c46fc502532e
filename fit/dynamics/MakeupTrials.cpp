/*
 * Renders copies of the take through comp 1 or comp 2 at shifted thresholds and reports the
 * loudness each one loses. Both public measure functions pick a TrialShape and share measure,
 * which shifts the threshold and calls renderDrop on top of renderThrough. measureMakeupsBeside
 * runs both trials together with the render at the fitted threshold. Loudness drops are taken
 * against loudnessBefore, so it must belong to the same samples.
 */
#include "fit/dynamics/MakeupTrials.hpp"

#include <algorithm>

#include "analysis/VoiceModel.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

struct TrialShape {
  FitCompressor compressor;
  int heavyIndex;       // where the heavy reduction goes
  float heavyFloor;     // dB, least heavy reduction
};

// The samples through the compressor, in the pipeline's render blocks; the loudness after.
float renderThrough(const MakeupInput& input, const chain::Settings& settings, FitCompressor which, float threshold,
                    std::vector<float>& copy) {
  // Built anew for each render, so no detector or gain state passes from one trial to another.
  CompressorCore compressor = fitCompressor(settings, which, input.sampleRate, threshold);
  copy = input.samples;
  const int block = std::max(1, input.blockSize);
  const auto total = static_cast<std::ptrdiff_t>(copy.size());
  for (std::ptrdiff_t start = 0; start < total; start += block) {
    float* channel = copy.data() + start;
    compressor.process(&channel, static_cast<int>(std::min<std::ptrdiff_t>(block, total - start)));
  }
  return analysis::activeLoudness(input.take, copy, input.sampleRate);
}

float renderDrop(const MakeupInput& input, const chain::Settings& settings, FitCompressor which, float threshold) {
  std::vector<float> copy;
  const float after = renderThrough(input, settings, which, threshold, copy);
  // A render that comes out louder than the input counts as a drop of 0.
  return std::clamp(input.loudnessBefore - after, 0.0f, 30.0f);
}

float measure(const TrialShape& shape, MakeupTrial trial, const MakeupInput& input, chain::Settings& settings,
              float reduction, float slope, float threshold) {
  // The floor keeps the divisions below bounded when the ratio is close to 1 and the slope nears
  // 0.
  const float k = std::max(0.1f, slope);
  // On the static curve, reduction is slope times the level over the threshold. With reduction 6
  // and slope 0.75 the voice sits 8 dB over it; raising the threshold by 4 dB leaves 3 dB, half
  // the reduction.
  if (trial == MakeupTrial::light) return renderDrop(input, settings, shape.compressor, threshold + reduction / (2.0f * k));
  // For comp 1, reduction 6 gives heavy 12 and a threshold 8 dB lower at slope 0.75. Reduction 3
  // meets the floor of 10, which lowers it by about 9.3 dB.
  const float heavy = std::max(shape.heavyFloor, 2.0f * reduction);
  settings[shape.heavyIndex] = heavy;
  return renderDrop(input, settings, shape.compressor, threshold - (heavy - reduction) / k);
}

TrialShape shapeOf(FitCompressor which) noexcept {
  return which == FitCompressor::comp1 ? TrialShape{FitCompressor::comp1, idx::kComp1HeavyReduction, 10.0f}
                                       : TrialShape{FitCompressor::comp2, idx::kComp2HeavyReduction, 8.0f};
}

}  // namespace

float measureComp1Makeup(MakeupTrial trial, const MakeupInput& input, chain::Settings& settings, float reduction,
                         float slope, float threshold) {
  return measure(shapeOf(FitCompressor::comp1), trial, input, settings, reduction, slope, threshold);
}

float measureComp2Makeup(MakeupTrial trial, const MakeupInput& input, chain::Settings& settings, float reduction,
                         float slope, float threshold) {
  return measure(shapeOf(FitCompressor::comp2), trial, input, settings, reduction, slope, threshold);
}

MakeupRenders measureMakeupsBeside(FitCompressor which, const MakeupInput& input, chain::Settings& settings,
                                   float reduction, float slope, float threshold, std::vector<float>& rendered) {
  const TrialShape shape = shapeOf(which);
  // The heavy trial writes its reduction into a settings block of its own while the others
  // read theirs; the write is taken over once all three are done.
  chain::Settings light = settings;  // the light trial only reads it
  chain::Settings heavy = settings;
  // Each render writes a member of its own, so the three need no lock.
  MakeupRenders r;
  prep::sideBySide(
      [&] { r.light = measure(shape, MakeupTrial::light, input, light, reduction, slope, threshold); },
      [&] { r.heavy = measure(shape, MakeupTrial::heavy, input, heavy, reduction, slope, threshold); },
      [&] { r.loudnessAfter = renderThrough(input, light, which, threshold, rendered); });
  // Only this field is copied back, the single one the heavy trial changes.
  settings[shape.heavyIndex] = heavy[shape.heavyIndex];
  return r;
}

}  // namespace zd::fit
