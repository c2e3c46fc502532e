/*
 * Checks the chain's output against the tone curve it was meant to reach, and reports how far it
 * still misses. The output is analysed on the take's frames, new rings get notches written
 * straight into the settings block, and the remaining difference goes into third-octave
 * corrections. The return value is the weighted rms of what lies beyond a dead band, with small
 * misses reported as 0. Notches and corrections can therefore have changed even when the result is
 * 0.
 */
#include "fit/tone/ToneLoopCheck.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "chain/SettingsLayout.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/presets/GenreToneTables.hpp"
#include "fit/tone/ToneCorrection.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

constexpr float kRingHighestHz = 2500.0f;
constexpr float kRingProminence = 4.5f;     // an output peak this far over the trend rings
constexpr float kVoiceProminence = 4.0f;    // a take peak this strong is the voice's own
constexpr double kSameRingOctaves = 1.0 / 6.0;
constexpr float kDeepestNotch = 4.0f;
constexpr float kDeeperBy = 2.0f;           // a replacement notch must cut this much more
constexpr float kLargestStep = 6.0f;

bool withinSixthOctave(float f, float other) noexcept {
  // The ratio limit is about 1.122 either way, so 1000 Hz matches from about 891 to 1122 Hz. The
  // floor of 1 Hz keeps an unset frequency from dividing by zero.
  return std::fabs(std::log2(f / std::max(other, 1.0f))) < kSameRingOctaves;
}

}  // namespace

// The cap takes over at a prominence of about 6.7 dB; the weakest ring that notchRings accepts,
// 4.5 dB, gets 2.7 dB.
float ringNotchDepth(float prominence) noexcept { return std::min(0.6f * prominence, kDeepestNotch); }

// The comparison uses the depth the new notch will really get, the 4 dB cap included.
int ringNotchSlot(const chain::Settings& block, float prominence) noexcept {
  const float depth = ringNotchDepth(prominence);
  int weakest = -1;
  for (int slot = 0; slot < idx::kFurtherBandCount; ++slot) {
    const int band = idx::kFirstFurtherBand + slot;
    if (!(block[idx::eqField(band, idx::kEqOn)] > 0.5f)) return slot;
    // Notch gains are negative, so the highest gain marks the shallowest cut. On a tie the earlier
    // slot stays.
    if (weakest < 0 || block[idx::eqField(band, idx::kEqGain)] >
                           block[idx::eqField(idx::kFirstFurtherBand + weakest, idx::kEqGain)]) {
      weakest = slot;
    }
  }
  const float weakestGain = block[idx::eqField(idx::kFirstFurtherBand + weakest, idx::kEqGain)];
  // With all slots taken, a weakest notch of -1.5 dB gives way only to a depth of 3.5 dB or more.
  // One deeper than 2 dB is never replaced, because the new depth stops at 4.
  return depth >= kDeeperBy - weakestGain ? weakest : -1;
}

namespace {

void notchRings(const analysis::TakeAnalysis& take, const analysis::TakeAnalysis& output, chain::Settings& block) {
  for (const analysis::ResonancePeak& peak : output.resonances) {
    if (!(peak.frequency <= kRingHighestHz) || !(peak.prominence >= kRingProminence)) continue;
    // A peak the take already had strongly is part of the voice and not something the chain added,
    // so it is left alone.
    const bool voicesOwn = std::any_of(take.resonances.begin(), take.resonances.end(), [&](const auto& p) {
      return p.prominence >= kVoiceProminence && withinSixthOctave(peak.frequency, p.frequency);
    });
    bool handled = false;
    for (int slot = 0; slot < idx::kFurtherBandCount; ++slot) {
      const int band = idx::kFirstFurtherBand + slot;
      // Reads the block as it stands now, so a notch written for an earlier peak also covers a
      // later one close to it.
      handled = handled || (block[idx::eqField(band, idx::kEqOn)] > 0.5f &&
                            withinSixthOctave(peak.frequency, block[idx::eqField(band, idx::kEqFrequency)]));
    }
    if (handled || voicesOwn) continue;
    const float depth = ringNotchDepth(peak.prominence);
    const int slot = ringNotchSlot(block, peak.prominence);
    if (slot < 0) continue;
    const int band = idx::kFirstFurtherBand + slot;
    block[idx::eqField(band, idx::kEqOn)] = 1.0f;
    block[idx::eqField(band, idx::kEqType)] = static_cast<float>(idx::kTypeBell);
    block[idx::eqField(band, idx::kEqFrequency)] = peak.frequency;
    block[idx::eqField(band, idx::kEqGain)] = -depth;
    block[idx::eqField(band, idx::kEqQ)] = std::max(peak.q, 3.0f);
    block[idx::eqField(band, idx::kEqSlope)] = 24.0f;
    block[idx::eqField(band, idx::kEqDynamics)] = 0.0f;
    block[idx::eqField(band, idx::kEqExtra)] = 0.0f;
    // The count only grows: reusing a lower slot must not hide the notches above it.
    block[idx::kRingNotchCount] = std::max(block[idx::kRingNotchCount], static_cast<float>(slot + 1));
    if constexpr (kDebugSwitch) {
      std::fprintf(stderr, "    tone loop: the output rings at %.0f Hz (%.1f dB over) - notched %.1f dB\n",
                   peak.frequency, peak.prominence, -depth);
    }
  }
}

// The curve the output is held to: the genre's, the reference's where it is trusted, plus the
// intent's offsets.
struct Target {
  const float* genreCurve;
  const ReferenceProfile* reference;  // valid or null
  double referenceFrom;
  const float* intentCurve;

  double at(float f) const noexcept {
    double t;
    // The reference has to pass both tests, the lowest trusted frequency and its own mask at the
    // nearest third-octave point. Otherwise the genre's curve is used for this frequency.
    if (reference != nullptr && f >= referenceFrom &&
        (*reference)[ReferenceProfile::kMask + nearestCentre(kThirdOctaveCentres, f)] > 0.5f) {
      t = thirdOctaveCurveAt(reference->values + ReferenceProfile::kCurve, f);
    } else {
      t = thirdOctaveCurveAt(genreCurve, f);
    }
    if (intentCurve != nullptr) t += thirdOctaveCurveAt(intentCurve, f);
    return t;
  }
};

}  // namespace

float checkToneLoop(const analysis::TakeAnalysis& take, const std::vector<float>& output, int genre,
                    const ReferenceProfile* reference, chain::Settings& block,
                    float (&corrections)[kThirdOctavePoints], double sampleRate, const float* intentCurve) {
  std::fill(std::begin(corrections), std::end(corrections), 0.0f);
  // Under 4 s of output the result is 0 with all corrections cleared, the same answer as for a
  // tone that fits.
  if (output.size() < static_cast<std::uint64_t>(4.0 * sampleRate)) return 0.0f;
  // Read on the take's own frames, vowels included: the output's tone then differs from the
  // take's and from the last pass's by what the chain did, not by which frames read as vowels.
  const analysis::TakeAnalysis heard = analysis::analyzeOnFramesOf(
      output.data(), static_cast<std::int64_t>(output.size()), take, sampleRate, &prep::chunkSplit());
  if (!heard.valid) return 0.0f;

  notchRings(take, heard, block);

  const int row = std::clamp(genre, 0, kGenreCount - 1);
  if (reference != nullptr && !reference->valid()) reference = nullptr;
  const Target target{
      genreProfileFor(row).toneCurve, reference,
      reference != nullptr
          ? std::max(1.2 * std::max(double{(*reference)[ReferenceProfile::kF0]}, double{take.f0Median}), 160.0)
          : std::numeric_limits<double>::infinity(),
      intentCurve};

  const std::vector<float>& spectrum = heard.toneSpectrum.empty() ? heard.longTermSpectrum : heard.toneSpectrum;
  const std::size_t n = std::min(spectrum.size(), heard.bandCentres.size());
  double offsetSum = 0.0;
  int offsetCount = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float c = heard.bandCentres[i];
    if (c < 500.0f || c > 2000.0f) continue;
    offsetSum += spectrum[i] - target.at(c);
    ++offsetCount;
  }
  // The mean difference over 500 Hz to 2 kHz is taken out, so an output that is merely louder or
  // quieter than the curve does not count as a tone error.
  const double offset = offsetCount > 0 ? offsetSum / offsetCount : 0.0;

  const double f0 = take.f0Median > 50.0f ? take.f0Median : 150.0;
  // The lower limit follows the sung range: a median of 200 Hz with a low end of 150 gives 150,
  // then 127.5 after the 0.85 margin. Without a usable pitch it comes to about 105 Hz.
  double low = take.f0P10 > 50.0f ? std::max(0.6 * f0, double{take.f0P10}) : 0.82 * f0;
  low = std::max(0.85 * low, 70.0);
  const double high = std::min({1.05 * heard.upperLimit, 16000.0, double{take.upperLimit}});
  const float deadScale = std::max(1.0f, kGenreToneFloors[row][floors::kDeadBand]);

  double weightedSum = 0.0;
  double weights = 0.0;
  double worst = 0.0;
  for (int k = 0; k < kThirdOctavePoints; ++k) {
    const double c = kThirdOctaveCentres[k];
    if (c < low || c > high) continue;
    double sum = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Averages the analysis bands within a sixth of an octave either side, so neighbouring
      // third-octave points meet without a gap.
      if (heard.bandCentres[i] >= c / 1.122 && heard.bandCentres[i] <= c * 1.122) {
        sum += spectrum[i];
        ++count;
      }
    }
    if (count == 0) continue;
    // Positive means the output falls short of the curve and needs a lift, negative that it needs
    // a cut. One pass asks for at most 6 dB either way.
    const double m = std::clamp(target.at(kThirdOctaveCentres[k]) - (sum / count - offset), -double{kLargestStep},
                                double{kLargestStep});
    // The chain does not lift the air bands on a miss, nor what lies under the voice's pitch.
    if (m > 0.0 && (k >= 20 || c < 1.15 * f0)) continue;
    // Stored before the dead band is applied, so a miss too small to count in the result still
    // leaves its correction here.
    corrections[k] = static_cast<float>(m);
    // The dead band's width in dB before scaling. Shortfalls are tolerated more than most
    // excesses, but excess close to the voice's pitch gets the widest margin.
    double w;
    if (m >= 0.0) {
      w = 1.25;
    } else if (c < 1.25 * f0) {
      w = 1.5;
    } else {
      w = (k >= 2 && k <= 7) ? 0.6 : 0.75;
    }
    // With a scale of 1, an excess of 3 dB at a point with width 0.75 counts as 2.25 dB.
    const double excess = std::max(0.0, std::fabs(m) - deadScale * w);
    // The upper points, from index 18, count half in the rms but fully in the worst figure, which
    // is only traced.
    const double weight = k < 18 ? 1.0 : 0.5;
    weightedSum += weight * excess * excess;
    weights += weight;
    worst = std::max(worst, excess);
  }
  const double rms = weights > 0.0 ? std::sqrt(weightedSum / weights) : 0.0;
  if constexpr (kDebugSwitch) {
    std::fprintf(stderr, "    tone loop: output vs curve (dB, + = over):");
    for (int k = 0; k < kThirdOctavePoints; ++k) {
      if (corrections[k] != 0.0f) std::fprintf(stderr, " %.0f:%+.1f", kThirdOctaveCentres[k], -corrections[k]);
    }
    std::fprintf(stderr, " | beyond the dead band: worst %.1f, rms %.1f\n", worst, rms);
  }
  // An rms of 0.2 dB or less is reported as 0, so the caller cannot tell it from a perfect match.
  return rms > 0.2 ? static_cast<float>(rms) : 0.0f;
}

}  // namespace zd::fit
