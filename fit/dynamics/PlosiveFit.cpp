#include "fit/dynamics/PlosiveFit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "analysis/AnalyzerHelpers.hpp"
#include "chain/front/PlosiveGuard.hpp"
#include "dsp/dynamics/EnvelopeFollower.hpp"
#include "dsp/FastMath.hpp"
#include "fit/measure/FitFilters.hpp"
#include "fit/FitSwitches.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

// Butterworth pole factors of the fourth order: cos(3 pi / 8) and cos(pi / 8) as 1 / (2 Q).
constexpr double kLowerQFactor = 0.9238795327608607;
constexpr double kHigherQFactor = 0.3826834337933474;
constexpr std::size_t kMinVowelFrames = 50;
constexpr float kGuardOffThreshold = 40.0f;
constexpr float kFloorDb = -200.0f;
// The lows a pop is brought back to: those of the loudest tenth of the vowel frames.
constexpr double kLoudVowelQuantile = 0.9;
// The deepest cut the fit asks for, as the presets' own ceiling.
constexpr float kMaxRangeDb = 18.0f;

struct Section {
  BiquadCoeffs c;
  double z1 = 0.0;
  double z2 = 0.0;
  double step(double x) noexcept {
    const double y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
  }
};

// Per 5 ms frame, in time order: the largest low-band against voice-band ratio (dB); the
// largest among the samples where the chain's guard lets a cut through (its lows no more than
// kLowsUnderVoiceDb under the voice's recent peak and kOnsetDb over their own recent level),
// kFloorDb when none; and the frame's
// low-band level (dB). The ratio of the Voiced frames also goes to the vowel list, their
// low-band level to the vowel lows.
struct RatioFrames {
  std::vector<float> all;
  std::vector<float> vowels;
  std::vector<float> gated;
  std::vector<float> lows;
  std::vector<float> vowelLows;
};

RatioFrames ratioFrames(const analysis::TakeAnalysis& take, const std::vector<float>& input, double rate,
                        double detectorHz) {
  Section voice{plosiveVoiceBand(rate)};
  const std::array<BiquadCoeffs, 2> low = plosiveLowBand(rate, detectorHz);
  Section low1{low[0]};
  Section low2{low[1]};
  const auto attack = static_cast<float>(std::exp(-1.0 / (0.0005 * rate)));
  const auto release = static_cast<float>(std::exp(-40.0 / rate));
  const float voiceRelease = std::exp(static_cast<float>(-1.0 / (chain::PlosiveGuard::kVoiceReleaseSeconds * rate)));
  const auto gateFactor = static_cast<float>(std::pow(10.0, -chain::PlosiveGuard::kLowsUnderVoiceDb / 20.0));
  const float floorFactor = std::exp(static_cast<float>(-1.0 / (chain::PlosiveGuard::kLowFloorSeconds * rate)));
  const auto onsetFactor = static_cast<float>(std::pow(10.0, chain::PlosiveGuard::kOnsetDb / 20.0));
  const auto frame = std::max<std::int64_t>(16, static_cast<std::int64_t>(std::floor(0.005 * rate)));

  RatioFrames out;
  const std::size_t frames = input.size() / static_cast<std::size_t>(frame) + 1;
  out.all.reserve(frames);
  out.gated.reserve(frames);
  out.lows.reserve(frames);
  float voiceEnvelope = 0.0f;
  float lowEnvelope = 0.0f;
  float wholeEnvelope = 0.0f;  // the whole detector signal's recent peak, as the guard's gate reads it
  float lowFloor = 0.0f;       // the lows' own recent level, as the guard's onset rule reads it
  float largest = kFloorDb;
  float gatedLargest = kFloorDb;
  float loudestLow = 0.0f;
  const auto count = static_cast<std::int64_t>(input.size());
  for (std::int64_t n = 0; n < count; ++n) {
    const double x = input[static_cast<std::size_t>(n)];
    const auto v = static_cast<float>(voice.step(x));
    const auto firstLow = static_cast<float>(low1.step(x));
    const auto p = static_cast<float>(low2.step(firstLow));
    voiceEnvelope = followEnvelope(voiceEnvelope, std::fabs(v), attack, release);
    lowEnvelope = followEnvelope(lowEnvelope, std::fabs(p), attack, release);
    wholeEnvelope = followEnvelope(wholeEnvelope, std::fabs(static_cast<float>(x)), attack, voiceRelease);
    lowFloor = lowEnvelope + (lowFloor - lowEnvelope) * floorFactor;
    const float r = kLog2ToDb * (fastLog2(lowEnvelope + 1e-15f) - fastLog2(voiceEnvelope + 1e-7f));
    largest = std::max(largest, r);
    // The gates compared on linear levels: a multiply in place of a logarithm each.
    if (lowEnvelope + 1e-15f > gateFactor * (wholeEnvelope + 1e-7f) &&
        lowEnvelope + 1e-15f > onsetFactor * (lowFloor + 1e-7f)) {
      gatedLargest = std::max(gatedLargest, r);
    }
    loudestLow = std::max(loudestLow, lowEnvelope);
    if ((n + 1) % frame == 0) {
      const float lowDb = kLog2ToDb * fastLog2(loudestLow + 1e-15f);
      out.all.push_back(largest);
      out.gated.push_back(gatedLargest);
      out.lows.push_back(lowDb);
      if (classAtSample(take, n) == analysis::FrameClass::Voiced) {
        out.vowels.push_back(largest);
        out.vowelLows.push_back(lowDb);
      }
      largest = gatedLargest = kFloorDb;
      loudestLow = 0.0f;
    }
  }
  return out;
}

// The depth the pops need: a frame the guard acts on (over the threshold with its gate open)
// is cut until its lows are back at those of the loud vowels; the strongest sets the depth.
float burstDepth(RatioFrames& frames, float threshold) noexcept {
  if (frames.vowelLows.empty()) return 0.0f;
  const float loudVowels = analysis::percentileTruncated(frames.vowelLows, kLoudVowelQuantile);
  float strongest = kFloorDb;
  for (std::size_t i = 0; i < frames.gated.size(); ++i) {
    if (frames.gated[i] > threshold) strongest = std::max(strongest, frames.lows[i]);
  }
  return std::clamp(strongest - loudVowels, 0.0f, kMaxRangeDb);
}

}  // namespace

float plosiveThreshold(std::vector<float>& vowelRatios) noexcept {
  const float p97 = analysis::percentileTruncated(vowelRatios, 0.97);
  const float p995 = analysis::percentileTruncated(vowelRatios, 0.995);
  return std::clamp(std::max(p97 + 4.5f, p995 + 1.5f), -18.0f, 6.0f);
}

int countPlosiveBursts(const std::vector<float>& frames, float threshold, long gapFrames) noexcept {
  int bursts = 0;
  long sinceLast = 1000;  // frames since the last one above the threshold
  for (float value : frames) {
    if (value > threshold) {
      if (sinceLast >= gapFrames) ++bursts;
      sinceLast = 0;
    }
    ++sinceLast;
  }
  return bursts;
}

std::array<BiquadCoeffs, 2> plosiveLowBand(double sampleRate, double detectorHz) noexcept {
  const double f = std::clamp(detectorHz, 40.0, 400.0);
  return {alphaSection(BiquadType::lowPass, sampleRate, f, kLowerQFactor),
          alphaSection(BiquadType::lowPass, sampleRate, f, kHigherQFactor)};
}

BiquadCoeffs plosiveVoiceBand(double sampleRate) noexcept {
  return alphaSection(BiquadType::bandPass, sampleRate, std::min(900.0, 0.4995 * sampleRate), 1.0);
}

void fitPlosiveGuard(const analysis::TakeAnalysis& take, const std::vector<float>& working,
                     const std::vector<float>& detectorCopy, chain::Settings& settings, double sampleRate,
                     float lowPitchHz) {
  const float split = std::clamp(1.5f * lowPitchHz, 250.0f, 300.0f);
  const float detector = std::clamp(0.8f * lowPitchHz, 80.0f, 140.0f);
  settings[idx::kPlosiveFrequency] = split;
  settings[idx::kPlosiveDetectorFrequency] = detector;

  const bool useCopy = detector > 0.0f && detectorCopy.size() == working.size();
  RatioFrames frames = ratioFrames(take, useCopy ? detectorCopy : working, sampleRate, detector);
  if (frames.vowels.size() < kMinVowelFrames) {
    settings[idx::kPlosiveThreshold] = kGuardOffThreshold;
    settings[idx::kPlosiveRange] = 0.0f;
    return;
  }
  const float threshold = plosiveThreshold(frames.vowels);
  settings[idx::kPlosiveThreshold] = threshold;

  const auto frame = std::max<std::int64_t>(16, static_cast<std::int64_t>(std::floor(0.005 * sampleRate)));
  const auto gap = static_cast<long>(std::floor(0.06 * sampleRate / static_cast<double>(frame)));
  const int bursts = countPlosiveBursts(frames.gated, threshold, gap);
  const float depth = burstDepth(frames, threshold);
  settings[idx::kPlosiveBurstCount] = static_cast<float>(bursts);
  settings[idx::kPlosiveRange] = depth;

  if constexpr (kDebugSwitch) {
    std::vector<float> all = frames.all;
    const float largest = all.empty() ? kFloorDb : *std::max_element(all.begin(), all.end());
    std::fprintf(stderr,
                 "    plosive guard: split %.0f det %.0f | vowels p50 %.1f p90 %.1f p97 %.1f p99 %.1f | all p99 "
                 "%.1f p99.9 %.1f max %.1f | thr %.1f, %d bursts\n",
                 split, detector, analysis::percentileTruncated(frames.vowels, 0.5),
                 analysis::percentileTruncated(frames.vowels, 0.9), analysis::percentileTruncated(frames.vowels, 0.97),
                 analysis::percentileTruncated(frames.vowels, 0.99), analysis::percentileTruncated(all, 0.99),
                 analysis::percentileTruncated(all, 0.999), largest, threshold, bursts);
  }
}

}  // namespace zd::fit
