/*
 * Turns the per-group energies and gains of a simulation into single dB figures for one class of
 * analysis frame. The two trial functions put a candidate threshold into a copy of the band record
 * and replay the gain computer, so nothing is rendered and the caller's record stays as it was.
 * The spread then goes through frameBandLevels and voicedSpread, while the reduction is read
 * straight from the gains. Positions in samples are matched to a frame class by frameClassAt.
 */
#include "fit/bank/BankMeasures.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/FastMath.hpp"
#include "fit/bank/BankProbe.hpp"

namespace zd::fit {
namespace {

using analysis::FrameClass;

constexpr float kNoMeasure = -99.0f;
constexpr float kFloorLevel = -190.0f;  // frames at or below this hold no band energy
constexpr std::size_t kMinClassValues = 6;
constexpr std::size_t kMinReductionValues = 51;

// The band record with its vowel threshold replaced.
void withVowelThreshold(float (&out)[chain::idx::kRecordStride], const float* record, float threshold) {
  std::copy(record, record + chain::idx::kRecordStride, out);
  out[chain::idx::kBankVowelThreshold] = threshold;
}

}  // namespace

std::vector<float> frameBandLevels(const BankSim& sim, const analysis::TakeAnalysis& take, int32_t band,
                                   const std::vector<float>* gains) {
  const std::size_t frames = take.frameClasses.size();
  // 10 log10(1e-30) is -300 dB, under kFloorLevel, so classPercentile drops frames without energy
  // instead of counting them as very quiet.
  std::vector<float> levels(frames, static_cast<float>(10.0 * std::log10(1e-30)));
  if (band < 0 || band >= sim.bandCount) return levels;
  const auto hop = static_cast<std::uint64_t>(std::max(0, take.hop));
  const auto length = static_cast<std::uint64_t>(std::max(0, take.frameLength));
  for (std::size_t i = 0; i < frames; ++i) {
    const std::uint64_t start = i * hop;
    // Sample positions become group indices by whole division. With hop 10 and length 32, frame 1
    // starts at sample 10 and covers groups 2 to 9. The bound keeps late frames inside the
    // simulation.
    const std::uint64_t end = std::min((start + length) / 4, sim.groupCount);
    double sum = 0.0;
    for (std::uint64_t g = start / 4; g < end; ++g) {
      const double e = sim.energy(band, g);
      if (gains) {
        const double gain = (*gains)[g];
        sum += e * gain * gain;
      } else {
        sum += e;
      }
    }
    levels[i] = static_cast<float>(10.0 * std::log10(sum + 1e-30));
  }
  return levels;
}

float classPercentile(const std::vector<float>& values, const analysis::TakeAnalysis& take, FrameClass c, float p,
                      float offset) {
  const std::size_t n = std::min(values.size(), take.frameClasses.size());
  std::vector<float> picked;
  for (std::size_t i = 0; i < n; ++i) {
    if (take.frameClasses[i] == analysis::classByte(c) && values[i] > kFloorLevel) picked.push_back(values[i] - offset);
  }
  if (picked.size() < kMinClassValues) return kNoMeasure;
  return analysis::percentileTruncated(picked, static_cast<double>(p) / 100.0);
}

float voicedSpread(const std::vector<float>& frameLevels, const analysis::TakeAnalysis& take) {
  // Both terms pick the same frames, so with too few of them both are -99 and the spread is 0.
  return classPercentile(frameLevels, take, FrameClass::Voiced, 97.0f, 0.0f) -
         classPercentile(frameLevels, take, FrameClass::Voiced, 50.0f, 0.0f);
}

float vowelSpreadAt(const BankSim& sim, const analysis::TakeAnalysis& take, int32_t band, const float* record,
                    const chain::BankTiming& timing, float threshold) {
  float trial[chain::idx::kRecordStride];
  withVowelThreshold(trial, record, threshold);
  std::vector<float> gains;
  simulateBandGain(sim, band, trial, timing, gains);
  return voicedSpread(frameBandLevels(sim, take, band, &gains), take);
}

float vowelReductionAt(const BankSim& sim, const analysis::TakeAnalysis& take, int32_t band, const float* record,
                       const chain::BankTiming& timing, float threshold) {
  float trial[chain::idx::kRecordStride];
  withVowelThreshold(trial, record, threshold);
  std::vector<float> gains;
  simulateBandGain(sim, band, trial, timing, gains);
  std::vector<float> reductions;
  // Every fourth group is one reading per 16 samples, enough for a median and a shorter list to
  // order.
  for (std::uint64_t g = 0; g < sim.groupCount; g += 4) {
    if (frameClassAt(take, static_cast<std::int64_t>(4 * g)) == FrameClass::Voiced) {
      // The reduction is positive for a cut: a gain of 0.5 has log2 -1 and gives about 6 dB. The
      // small addend keeps the logarithm finite at gain 0.
      reductions.push_back(-kLog2ToDb * fastLog2(gains[g] + 1e-15f));
    }
  }
  if (reductions.size() < kMinReductionValues) return 0.0f;
  return analysis::percentileTruncated(reductions, 0.5);
}

float classMedianOfBlocks(const std::vector<float>& blockValues, int32_t blockLength,
                          const analysis::TakeAnalysis& take, FrameClass c) {
  std::vector<float> picked;
  const std::int64_t length = std::max(1, blockLength);
  for (std::size_t i = 0; i < blockValues.size(); ++i) {
    // With blocks of 512 samples, block 2 has its centre at 256 + 1024 = 1280. A shorter last
    // block is treated as full length, and frameClassAt holds a centre past the end to the last
    // frame.
    const std::int64_t centre = length / 2 + static_cast<std::int64_t>(i) * length;
    if (frameClassAt(take, centre) == c) picked.push_back(blockValues[i]);
  }
  if (picked.empty()) return 0.0f;
  return analysis::percentileTruncated(picked, 0.5);
}

}  // namespace zd::fit
