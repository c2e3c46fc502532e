/*
 * Condenses a take analysis into the fixed-size voice record and measures how loud a signal is
 * where the take was active. makeVoiceModel copies the scalar measures, then resamples the band
 * spectrum onto a grid of six points per octave. activeLoudness K-weights the signal, lets
 * blockLoudness collect block levels using the analysis, and averages them as power.
 */
#include "analysis/VoiceModel.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "analysis/AnalyzerMeasures.hpp"
#include "dsp/DenormalGuard.hpp"
#include "dsp/loudness/Loudness.hpp"

namespace zd::analysis {

VoiceModel makeVoiceModel(const TakeAnalysis& a) {
  VoiceModel m;
  if (!a.valid) return m;
  m[VoiceModel::kValid] = 1.0f;
  m[VoiceModel::kF0Median] = a.f0Median;
  m[VoiceModel::kF0P5] = a.f0P5;
  m[VoiceModel::kF0P10] = a.f0P10;
  m[VoiceModel::kF0P90] = a.f0P90;
  m[VoiceModel::kSibilanceFrequency] = a.sibilanceFrequency;
  m[VoiceModel::kUpperLimit] = a.upperLimit;
  m[VoiceModel::kSoundingSeconds] = a.soundingSeconds;

  const std::vector<float>& source = a.toneSpectrum.empty() ? a.longTermSpectrum : a.toneSpectrum;
  const std::vector<float>& centres = a.bandCentres;
  const std::size_t bands = std::min(centres.size(), source.size());
  // Without bands the record still counts as valid, but its curve and mask stay zero.
  if (bands == 0) return m;
  const float lowEdge = 0.8f * a.f0P10;
  const float highEdge = 1.05f * a.upperLimit;
  for (int i = 0; i < VoiceModel::kCurvePoints; ++i) {
    const float e = 50.0f * std::pow(2.0f, static_cast<float>(i) / 6.0f);
    float level;
    if (e <= centres[0]) {
      level = source[0];
    } else if (e >= centres[bands - 1]) {
      level = source[bands - 1];
    } else {
      // The branches above leave e strictly between the first and last centre, so this scan stops
      // by bands - 1.
      std::size_t j = 1;
      while (centres[j] < e) ++j;
      // Interpolates over log frequency: 100 Hz between centres at 80 and 125 Hz gives t = 0.5.
      const double t = std::log2(static_cast<double>(e) / centres[j - 1]) /
                       std::log2(static_cast<double>(centres[j]) / centres[j - 1]);
      level = static_cast<float>(source[j - 1] + (source[j] - source[j - 1]) * t);
    }
    m.toneCurve()[i] = level;
    // With f0P10 at 110 and upperLimit at 12000, the mask covers 88 to 12600 Hz, if the bands
    // reach that far.
    m.voicedMask()[i] = (e >= lowEdge && e <= highEdge && e <= centres[bands - 1]) ? 1.0f : 0.0f;
  }
  return m;
}

float activeLoudness(const TakeAnalysis& a, const std::vector<float>& signal, double sampleRate) {
  const DenormalGuard denormals;
  const std::vector<float> weighted = kWeight(std::span<const float>(signal), sampleRate);
  std::vector<float> blocks;
  blockLoudness(weighted.data(), static_cast<std::int64_t>(weighted.size()), a, blocks, 0, sampleRate);
  if (blocks.empty()) return -30.0f;
  double sum = 0.0;
  // Blocks at -20 and -30 average to about -22.6, not -25, because the mean is taken over power.
  for (float l : blocks) sum += std::pow(10.0, 0.1 * l + 0.0691);
  const double mean = sum / static_cast<double>(blocks.size());
  return static_cast<float>(10.0 * std::log10(std::max(1e-30, mean)) - 0.691);
}

}  // namespace zd::analysis
