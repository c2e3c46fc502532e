/*
 * Filters a take into a sibilance band and a voice band, sums the squares of each per analysis
 * frame and compares levels between frame classes. runThrough or the joint loop in
 * measureEssAndVoice does the filtering, frameEnergies the sums, and voiceLevelOf and essOverVoice
 * pick percentiles from frames of one class. A caller that already holds the energies and the
 * voice level can call essOverVoice directly and spare the filtering. Frame levels are sums and
 * not means, so they grow with the frame length; the difference of two levels from the same frame
 * grid does not.
 */
#include "fit/measure/EssMeasures.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "fit/measure/FitFilters.hpp"
#include "fit/measure/FrameChunks.hpp"

namespace zd::fit {
namespace {

using analysis::FrameClass;

// alphaSection takes 1 / (2 Q); a Q of 0.7071 makes each section a second-order Butterworth.
constexpr double kButterworthAlpha = 1.0 / (2.0 * 0.7071);
constexpr double kSibilanceAlpha = 0.5;  // Q 1

// Sums of squares over the frames of the take.
void frameEnergies(std::vector<float>& out, const analysis::TakeAnalysis& take, const std::vector<double>& y) {
  // With a hop of 480 and frames of 1200 samples the chunk is 240 samples: each frame adds 5
  // chunks and starts 2 after the last, so overlapping samples are squared once.
  const std::int64_t length = frameChunkLength(take);
  std::vector<double> chunks;
  // Without a usable frame grid the chunks stay empty, and frameSums still returns one zero for
  // each frame.
  if (length > 0) {
    const std::size_t step = static_cast<std::size_t>(length);
    chunks.assign((y.size() + step - 1) / step, 0.0);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      // The last chunk may be short; it is summed over the samples that exist.
      const std::size_t end = std::min(y.size(), (c + 1) * step);
      double sum = 0.0;
      for (std::size_t i = c * step; i < end; ++i) sum += y[i] * y[i];
      chunks[c] = sum;
    }
  }
  frameSums(out, take, chunks);
}

void runThrough(std::vector<double>& y, const std::vector<float>& samples, const BiquadCoeffs& first,
                const BiquadCoeffs& second) {
  // New sections for each call, so no filter state carries over from an earlier take or frequency.
  BiquadSection a{first}, b{second};
  y.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) y[i] = b.process(a.process(samples[i]));
}

BiquadCoeffs sibilanceBand(double sampleRate, float frequency) noexcept {
  // The cap keeps the centre below half the sample rate: at 16000 Hz it cannot pass 7200 Hz.
  return alphaSection(BiquadType::bandPass, sampleRate, std::min(0.45 * sampleRate, static_cast<double>(frequency)),
                      kSibilanceAlpha);
}

BiquadCoeffs voiceHighPass(double sampleRate) noexcept {
  return alphaSection(BiquadType::highPass, sampleRate, 200.0, kButterworthAlpha);
}

BiquadCoeffs voiceLowPass(double sampleRate) noexcept {
  // The cap takes over below about 11.1 kHz: at 8000 Hz the corner is 3600 Hz.
  return alphaSection(BiquadType::lowPass, sampleRate, std::min(5000.0, 0.45 * sampleRate), kButterworthAlpha);
}

float voiceLevelOf(const analysis::TakeAnalysis& take, const std::vector<double>& voiceBand) {
  std::vector<float> energy;
  frameEnergies(energy, take, voiceBand);
  std::vector<float> levels;
  for (std::size_t f = 0; f < energy.size(); ++f) {
    // frameSums sizes the energies to the frame classes, so one index serves both. Frames without
    // energy are skipped, as their logarithm would be minus infinity and pull the median down.
    if (take.frameClasses[f] == analysis::classByte(FrameClass::Voiced) && energy[f] > 0.0f) {
      levels.push_back(10.0f * std::log10(energy[f]));
    }
  }
  if (levels.size() <= 20) return 0.0f;
  return analysis::percentileTruncated(levels, 0.5);
}

}  // namespace

void essLevelStats(std::vector<float>& out, const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                   double sampleRate, float frequency) {
  const BiquadCoeffs band = sibilanceBand(sampleRate, frequency);
  std::vector<double> y;
  // The same band runs twice, which steepens both flanks while the peak stays at 0 dB.
  runThrough(y, samples, band, band);
  frameEnergies(out, take, y);
}

float measureVoiceLevel(const analysis::TakeAnalysis& take, const std::vector<float>& samples, double sampleRate) {
  std::vector<double> y;
  runThrough(y, samples, voiceHighPass(sampleRate), voiceLowPass(sampleRate));
  return voiceLevelOf(take, y);
}

float measureEssAndVoice(std::vector<float>& essEnergy, const analysis::TakeAnalysis& take,
                         const std::vector<float>& samples, double sampleRate, float frequency) {
  const BiquadCoeffs band = sibilanceBand(sampleRate, frequency);
  // The coefficients and the order of the sections match those of essLevelStats and
  // measureVoiceLevel; a change to either cascade must be made in both places.
  BiquadSection essA{band}, essB{band}, high{voiceHighPass(sampleRate)}, low{voiceLowPass(sampleRate)};
  std::vector<double> ess(samples.size()), voice(samples.size());
  // The two cascades do not wait on each other: side by side they share the pass.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    ess[i] = essB.process(essA.process(samples[i]));
    voice[i] = low.process(high.process(samples[i]));
  }
  frameEnergies(essEnergy, take, ess);
  return voiceLevelOf(take, voice);
}

float essOverVoice(const analysis::TakeAnalysis& take, const std::vector<float>& frameEnergy, float voiceLevel) {
  if (voiceLevel == 0.0f) return kNoEssVsVoice;
  std::vector<float> levels;
  // The energies come from the caller and may not match this take's frame count, so the shorter
  // list sets the range.
  const std::size_t frames = std::min(frameEnergy.size(), take.frameClasses.size());
  for (std::size_t f = 0; f < frames; ++f) {
    if (take.frameClasses[f] == analysis::classByte(FrameClass::Sibilant) && frameEnergy[f] > 0.0f) {
      levels.push_back(10.0f * std::log10(frameEnergy[f]));
    }
  }
  // With the minimum of 6 levels the index below is trunc(0.95 * 5) = 4, the second loudest; a
  // single stray frame does not decide the result there.
  if (levels.size() <= 5) return kNoEssVsVoice;
  // Index trunc(0.95 (n - 1)), which the selection keeps inside the list.
  return analysis::percentileTruncated(levels, 0.95) - voiceLevel;
}

float measureEssVsVoice(const analysis::TakeAnalysis& take, const std::vector<float>& samples, double sampleRate,
                        float frequency) {
  const float voice = measureVoiceLevel(take, samples, sampleRate);
  // Without a voice level there is nothing to compare with, so the second filter pass is skipped.
  if (voice == 0.0f) return kNoEssVsVoice;
  std::vector<float> energy;
  essLevelStats(energy, take, samples, sampleRate, frequency);
  return essOverVoice(take, energy, voice);
}

std::int64_t countSibilantFrames(const analysis::TakeAnalysis& take) noexcept {
  return std::count(take.frameClasses.begin(), take.frameClasses.end(), analysis::classByte(FrameClass::Sibilant));
}

}  // namespace zd::fit
