/*
 * Splits a take into 10 ms stretches, keeps the start groups of the sibilant and vowel ones, and
 * measures levels over them. pickBankFrames stores indices only, so a probe made from one
 * simulation can be used on another of the same take and sample rate. The vowel stretches give a
 * reference level once, and frameLevelsDb later subtracts it from a band's level over the sibilant
 * stretches.
 */
#include "fit/bank/BankProbe.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"

namespace zd::fit {
namespace {

using analysis::FrameClass;

constexpr float kNoMeasure = -99.0f;
constexpr float kEssActivity = 0.85f;    // a stretch above this mean activity is sibilant
constexpr float kVowelActivity = 0.3f;   // a Voiced stretch below it is a vowel
constexpr std::size_t kMinVowelStretches = 21;
constexpr std::size_t kMinEssStretches = 20;

}  // namespace

FrameClass frameClassAt(const analysis::TakeAnalysis& take, std::int64_t c) noexcept {
  const auto frames = static_cast<std::int64_t>(take.frameClasses.size());
  if (frames == 0) return FrameClass::Silent;
  const std::int64_t hop = std::max<std::int64_t>(1, take.hop);
  // Frame i is centred on i * hop + N/2, and adding half a hop rounds to the nearest centre. With
  // hop 256 and N 1024, sample 1000 gives 616 / 256 = 2, whose centre is 1024.
  const std::int64_t frame = std::clamp<std::int64_t>((c + hop / 2 - take.frameLength / 2) / hop, 0, frames - 1);
  return static_cast<FrameClass>(take.frameClasses[static_cast<std::size_t>(frame)]);
}

void pickBankFrames(BankProbe& probe, const analysis::TakeAnalysis& take, const BankSim& sim) {
  // At 48 kHz there are 12000 groups a second, so a stretch is 120 groups or 480 samples. The next
  // line's minimum of 1 keeps the loop below advancing.
  const auto chunk = static_cast<std::uint64_t>(std::lround(sim.groupRate * 0.01));
  probe.chunkGroups = chunk == 0 ? 1 : chunk;
  probe.essChunks.clear();
  probe.vowelChunks.clear();
  const std::uint64_t n = probe.chunkGroups;
  for (std::uint64_t first = 0; first + n <= sim.groupCount; first += n) {
    double sum = 0.0;
    for (std::uint64_t g = first; g < first + n; ++g) sum += sim.activity[g];
    // In float, as the activity is: a stretch held at 0.85 is not above 0.85.
    const auto mean = static_cast<float>(sum / static_cast<double>(n));
    const FrameClass c = frameClassAt(take, static_cast<std::int64_t>(4 * (first + n / 2)));
    if (mean > kEssActivity && c != FrameClass::Silent && c != FrameClass::Breath) {
      probe.essChunks.push_back(first);
    } else if (mean < kVowelActivity && c == FrameClass::Voiced) {
      probe.vowelChunks.push_back(first);
    }
  }
  // Has to come last, because bankLevelsDb reads the vowel stretches and chunkGroups just set.
  probe.referenceLevel = bankLevelsDb(sim, probe);
}

void prepareBankProbe(BankProbe& probe, const analysis::TakeAnalysis& take, const std::vector<float>& samples,
                      double sampleRate) {
  // Without bands the pass runs only the key and the sibilance weight: what the probe reads.
  const BankSim sim(samples, nullptr, 0, chain::kHighBankTiming, false, sampleRate);
  pickBankFrames(probe, take, sim);
}

float bankLevelsDb(const BankSim& sim, const BankProbe& probe) {
  std::vector<float> levels;
  levels.reserve(probe.vowelChunks.size());
  const double span = static_cast<double>(probe.chunkGroups) * 4.0;
  for (std::uint64_t first : probe.vowelChunks) {
    const std::uint64_t end = std::min(first + probe.chunkGroups, sim.groupCount);
    double sum = 0.0;
    for (std::uint64_t g = first; g < end; ++g) sum += sim.broadEnergy[g];
    // Dividing by the samples in a stretch gives a mean square. Silent stretches are left out, as
    // their logarithm would be minus infinity.
    if (sum > 0.0) levels.push_back(static_cast<float>(10.0 * std::log10(sum / span)));
  }
  if (levels.size() < kMinVowelStretches) return 0.0f;
  return analysis::percentileTruncated(levels, 0.5);
}

float frameLevelsDb(const BankSim& sim, const BankProbe& probe, int32_t band, const std::vector<float>* gains) {
  if (probe.essChunks.size() < kMinEssStretches || band < 0 || band >= sim.bandCount) return kNoMeasure;
  std::vector<float> levels;
  levels.reserve(probe.essChunks.size());
  const double span = static_cast<double>(probe.chunkGroups) * 4.0;
  for (std::uint64_t first : probe.essChunks) {
    const std::uint64_t end = std::min(first + probe.chunkGroups, sim.groupCount);
    double sum = 0.0;
    for (std::uint64_t g = first; g < end; ++g) {
      const double e = sim.energy(band, g);
      if (gains) {
        const double gain = (*gains)[g];
        sum += e * gain * gain;
      } else {
        sum += e;
      }
    }
    // Unlike in bankLevelsDb, a silent stretch stays in the list, at -300 dB, so the percentile is
    // taken over the same number of stretches whatever the gains.
    levels.push_back(static_cast<float>(10.0 * std::log10(sum / span + 1e-30)));
  }
  // The reference is the stored one, not measured again after the gains. A band at -20 dB against
  // a reference of -26 reads +6, and a uniform 3 dB cut brings that to +3.
  return analysis::percentileTruncated(levels, 0.95) - probe.referenceLevel;
}

}  // namespace zd::fit
