#include "fit/dynamics/MakeupTrials.hpp"

#include <algorithm>

#include "analysis/VoiceModel.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "fit/measure/CompFitMeasures.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

struct TrialShape {
  FitCompressor compressor;
  int heavyIndex;       // where the heavy reduction goes
  float heavyFloor;     // dB, least heavy reduction
};

float renderDrop(const MakeupInput& input, const chain::Settings& settings, FitCompressor which, float threshold) {
  CompressorCore compressor = fitCompressor(settings, which, input.sampleRate, threshold);
  std::vector<float> copy = input.samples;
  const int block = std::max(1, input.blockSize);
  const auto total = static_cast<std::ptrdiff_t>(copy.size());
  for (std::ptrdiff_t start = 0; start < total; start += block) {
    float* channel = copy.data() + start;
    compressor.process(&channel, static_cast<int>(std::min<std::ptrdiff_t>(block, total - start)));
  }
  const float after = analysis::activeLoudness(input.take, copy, input.sampleRate);
  return std::clamp(input.loudnessBefore - after, 0.0f, 30.0f);
}

float measure(const TrialShape& shape, MakeupTrial trial, const MakeupInput& input, chain::Settings& settings,
              float reduction, float slope, float threshold) {
  const float k = std::max(0.1f, slope);
  if (trial == MakeupTrial::light) return renderDrop(input, settings, shape.compressor, threshold + reduction / (2.0f * k));
  const float heavy = std::max(shape.heavyFloor, 2.0f * reduction);
  settings[shape.heavyIndex] = heavy;
  return renderDrop(input, settings, shape.compressor, threshold - (heavy - reduction) / k);
}

}  // namespace

float measureComp1Makeup(MakeupTrial trial, const MakeupInput& input, chain::Settings& settings, float reduction,
                         float slope, float threshold) {
  return measure({FitCompressor::comp1, idx::kComp1HeavyReduction, 10.0f}, trial, input, settings, reduction, slope,
                 threshold);
}

float measureComp2Makeup(MakeupTrial trial, const MakeupInput& input, chain::Settings& settings, float reduction,
                         float slope, float threshold) {
  return measure({FitCompressor::comp2, idx::kComp2HeavyReduction, 8.0f}, trial, input, settings, reduction, slope,
                 threshold);
}

}  // namespace zd::fit
