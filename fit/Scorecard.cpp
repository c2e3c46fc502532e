/*
 * Measures a recorded take and the output fitted to it with the same nine figures, and writes both
 * sets into the settings block. Scoring runs one measurement for each signal; tone, mud, presence
 * and ring come from that signal's own analysis, while the other figures use the take's analysis
 * to choose frames or bands, so both signals are judged over the same stretches. Signals under two
 * seconds are not measured.
 */
#include "fit/Scorecard.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "analysis/AnalyzerHelpers.hpp"
#include "analysis/AnalyzerMeasures.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/measure/EssMeasures.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

// Two equal sections at this Q are cascaded for each band edge, so a corner sits about 6 dB down
// and the slope is 24 dB per octave.
constexpr double kButterworthQ = 0.7071;
constexpr double kGateBelowP95 = 32.0;
constexpr int kFewestOnsets = 5;

// Tone, mud and presence: the spectrum's deviation from the curve after the 500..2000 Hz
// alignment, over the range the voice fills.
void measureTone(Scorecard& out, const analysis::TakeAnalysis& a, int genre, const ReferenceProfile* reference) {
  // The reference is used unchecked here; measureScorecard has already turned an invalid one into
  // null, which selects the genre's curve.
  const float* curve = reference != nullptr ? reference->values + ReferenceProfile::kCurve
                                            : genreProfileFor(genre).toneCurve;
  const std::vector<float>& spectrum = a.toneSpectrum.empty() ? a.longTermSpectrum : a.toneSpectrum;
  const std::size_t n = std::min(spectrum.size(), a.bandCentres.size());
  if (n == 0) return;
  double alignSum = 0.0;
  int alignCount = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float c = a.bandCentres[i];
    if (c < 500.0f || c > 2000.0f) continue;
    alignSum += spectrum[i] - thirdOctaveCurveAt(curve, c);
    ++alignCount;
  }
  // Removes the overall level difference so that only shape counts: a spectrum averaging 3 dB
  // above the curve between 500 and 2000 Hz gets an offset of -3. With no band in that range the
  // levels are compared as they are.
  const double offset = alignCount > 0 ? -alignSum / alignCount : 0.0;
  // Bands below the voice's fundamental hold mostly rumble and would distort the figures: a median
  // of 200 Hz starts the range at 230 Hz, one of 100 Hz at the 150 Hz minimum.
  const double low = std::max(1.15 * a.f0Median, 150.0);
  const double high = std::min(double{a.upperLimit}, 10000.0);
  double squares = 0.0, mud = 0.0, presence = 0.0;
  int count = 0, mudCount = 0, presenceCount = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float c = a.bandCentres[i];
    if (c < low || c > high) continue;
    const double d = spectrum[i] + offset - thirdOctaveCurveAt(curve, c);
    squares += d * d;
    ++count;
    // Mud and presence keep the sign of the deviation, so positive means more than the curve asks
    // for, whereas the tone figure squares it and tells only its size.
    if (c >= 250.0f && c <= 500.0f) {
      mud += d;
      ++mudCount;
    }
    if (c >= 2000.0f && c <= 5000.0f) {
      presence += d;
      ++presenceCount;
    }
  }
  out.figures[idx::kScoreTone] = count > 0 ? static_cast<float>(std::sqrt(squares / count)) : 0.0f;
  out.figures[idx::kScoreMud] = mudCount > 0 ? static_cast<float>(mud / mudCount) : 0.0f;
  out.figures[idx::kScorePresence] = presenceCount > 0 ? static_cast<float>(presence / presenceCount) : 0.0f;
}

}  // namespace

// A silent frame quieter than any recording holds (digital zeros, or the tails filters leave
// of them) counts at the digital-silence floor, so pauses of exact zeros give a finite figure
// rather than none (no frame to count) or one set by the filters' rounding.
FloorMeasure measureFloor(const analysis::TakeAnalysis& take, const float* samples, std::int64_t count) {
  std::vector<float> voiced, silent;
  const std::int64_t length = std::max(1, take.frameLength);
  const std::int64_t hop = std::max(1, take.hop);
  // Frame energies below are sums, not means, so the floor is scaled by the frame length: 1000
  // samples at -140 dB give 1e-11, or -110 dB.
  const double floorEnergy = static_cast<double>(length) * std::pow(10.0, kDigitalSilenceDb / 10.0);
  for (std::size_t f = 0; f < take.frameClasses.size(); ++f) {
    const std::int64_t begin = static_cast<std::int64_t>(f) * hop;
    if (begin >= count) break;
    // The last frame may run past the signal and is then summed over fewer samples.
    const std::int64_t end = std::min(count, begin + length);
    double energy = 0.0;
    for (std::int64_t i = begin; i < end; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    const std::uint8_t cls = take.frameClasses[f];
    if (cls == analysis::classByte(analysis::FrameClass::Silent)) {
      silent.push_back(static_cast<float>(10.0 * std::log10(std::max(energy, floorEnergy))));
    }
    // A voiced frame of exact zeros is left out, as its logarithm would be minus infinity; silent
    // frames are raised to the floor instead.
    if (cls == analysis::classByte(analysis::FrameClass::Voiced) && energy > 0.0) {
      voiced.push_back(static_cast<float>(10.0 * std::log10(energy)));
    }
  }
  if (voiced.size() < 20 || silent.size() < 5) return {};
  const float pauses = analysis::percentileTruncated(silent, 0.5);
  // Both medians are energy sums over the same frame length, so the length cancels in the
  // difference: -10 dB voiced over -50 dB silent gives 40. The 0.01 dB margin keeps float rounding
  // from hiding a median that sits on the floor.
  return {analysis::percentileTruncated(voiced, 0.5) - pauses,
          !(pauses > static_cast<float>(10.0 * std::log10(floorEnergy)) + 0.01f)};
}

namespace {

// A band as two high-passes then two low-passes, run in double with each stage's output held
// as a float, summed in squares per block.
std::vector<double> bandBlockEnergy(const float* samples, std::int64_t blocks, int block, double rate, double lowHz,
                                    double highHz) {
  BiquadCoeffs high, low;
  // Corners are held just under half the sample rate, since the filter design breaks down at or
  // above it.
  designCookbookBiquad(high, BiquadType::highPass, rate, std::min(lowHz, 0.4995 * rate), kButterworthQ, 0.0);
  designCookbookBiquad(low, BiquadType::lowPass, rate, std::min(highHz, 0.4995 * rate), kButterworthQ, 0.0);
  // The sections live outside the block loop so that their state carries over; restarting them for
  // each block would add a transient at every boundary and falsify the energies.
  BiquadSection stages[4] = {{high}, {high}, {low}, {low}};
  std::vector<float> band(static_cast<std::size_t>(block));
  std::vector<double> energy(static_cast<std::size_t>(blocks), 0.0);
  for (std::int64_t b = 0; b < blocks; ++b) {
    std::copy(samples + b * block, samples + (b + 1) * block, band.begin());
    runCascade(std::span<BiquadSection>(stages), band.data(), band.size());
    double sum = 0.0;
    for (const float x : band) sum += static_cast<double>(x) * x;
    energy[static_cast<std::size_t>(b)] = sum;
  }
  return energy;
}

// The low band's burst at phrase onsets against the voice band, in dB (P90 over the onsets).
float measurePop(const analysis::TakeAnalysis& take, const float* samples, std::int64_t count, double rate) {
  // Blocks last about 10 ms, 480 samples at 48 kHz; samples after the last whole block are not
  // measured.
  const int block = std::max(8, static_cast<int>(std::lround(0.01 * rate)));
  const std::int64_t blocks = count / block;
  if (blocks <= 50) return -99.0f;
  // The pop band ends below the fundamental so that the voice itself does not count as a burst: a
  // median of 200 Hz gives 160 Hz, one of 100 Hz the 120 Hz minimum.
  const double popTop = std::clamp(0.8 * take.f0Median, 120.0, 180.0);
  const std::vector<double> pop = bandBlockEnergy(samples, blocks, block, rate, 50.0, popTop);
  const std::vector<double> mid = bandBlockEnergy(samples, blocks, block, rate, 300.0, 3000.0);
  const std::vector<double> broad =
      bandBlockEnergy(samples, blocks, block, rate, 20.0, std::min(0.45 * rate, 20000.0));
  std::vector<float> level(static_cast<std::size_t>(blocks));
  for (std::size_t b = 0; b < level.size(); ++b) {
    level[b] = static_cast<float>(10.0 * std::log10(std::max(1e-30, broad[b] / block)));
  }
  std::vector<float> sorted = level;  // the selection reorders; the onsets need the block order
  // The gate follows the signal's own level: a 95th percentile of -20 dB puts it at -52 dB, so a
  // plain gain change does not move the onsets.
  const double gate = analysis::percentileTruncated(sorted, 0.95) - kGateBelowP95;
  const auto ratio = [&](std::size_t b) {
    // An onset in the last block asks for a block past the end; -99 lets the maximum below
    // normally choose the onset block itself.
    if (b >= level.size()) return -99.0;
    return 10.0 * std::log10(pop[b] + 1e-20) - 10.0 * std::log10(mid[b] + 1e-20);
  };
  std::vector<float> values;
  for (std::size_t b = 2; b < level.size(); ++b) {
    // An onset needs two blocks under the gate and then one at or over it, so a single 10 ms dip
    // inside a phrase does not count. The following block is also tried because the burst may peak
    // there.
    if (level[b] >= gate && level[b - 1] < gate && level[b - 2] < gate) {
      values.push_back(static_cast<float>(std::max(ratio(b), ratio(b + 1))));
    }
  }
  if (values.size() < kFewestOnsets) return -99.0f;
  return analysis::percentileTruncated(values, 0.9);
}

}  // namespace

Scorecard& measureScorecard(Scorecard& out, const analysis::TakeAnalysis& take, const float* samples,
                            std::int64_t count, int genre, const ReferenceProfile* reference, double sampleRate,
                            bool isTake) {
  out = Scorecard{};
  if (samples == nullptr || count < static_cast<std::int64_t>(2.0 * sampleRate)) return out;
  // The output is analysed with the take's frame classes rather than classified afresh, so
  // processing that alters levels cannot change which frames count as voiced or silent.
  const analysis::TakeAnalysis a =
      isTake ? take : analysis::analyzeTake(samples, count, &take.frameClasses, sampleRate, &prep::chunkSplit());
  if (!a.valid) return out;
  if (reference != nullptr && !reference->valid()) reference = nullptr;

  measureTone(out, a, genre, reference);
  // Ess, spread and loudness are gated on the take's own frames, so the take and the output
  // are measured over the same stretches.
  const std::vector<float> copy(samples, samples + count);
  // From here on the take's analysis is passed, not a; its sibilance frequency also keeps the ess
  // band the same before and after.
  out.figures[idx::kScoreEss] = measureEssVsVoice(take, copy, sampleRate, take.sibilanceFrequency);
  float ring = 0.0f;
  for (const analysis::ResonancePeak& p : a.resonances) {
    if (p.frequency < 6000.0f) ring = std::max(ring, p.prominence);
  }
  out.figures[idx::kScoreRing] = ring;
  const std::vector<float> weighted = kWeight(copy, sampleRate);
  out.figures[idx::kScoreSpread] = analysis::loudnessSpread(weighted.data(), count, take, sampleRate);
  out.figures[idx::kScoreLoudness] = analysis::activeLoudness(take, copy, sampleRate);
  out.figures[idx::kScoreFloor] = measureFloor(take, samples, count).db;
  out.figures[idx::kScorePop] = measurePop(take, samples, count, sampleRate);
  return out;
}

void scoreFit(const analysis::TakeAnalysis& take, const float* samples, std::uint64_t count,
              const std::vector<float>& output, int genre, const ReferenceProfile* reference, double sampleRate,
              chain::Settings& block) {
  const auto n = static_cast<std::int64_t>(count);
  // The take's frame positions are applied to the output, so the two must match sample for sample
  // in length; otherwise block keeps its earlier contents.
  if (output.size() != count || n < static_cast<std::int64_t>(2.0 * sampleRate)) return;
  Scorecard before, after;
  measureScorecard(before, take, samples, n, genre, reference, sampleRate, true);
  measureScorecard(after, take, output.data(), n, genre, reference, sampleRate, false);
  block[idx::kScorecardValid] = 1.0f;
  for (int i = 0; i < Scorecard::kFigures; ++i) {
    block[idx::scoreTake(i)] = before.figures[i];
    block[idx::scoreOutput(i)] = after.figures[i];
  }
  if constexpr (kDebugSwitch) {
    const float* b = before.figures;
    const float* a = after.figures;
    std::fprintf(stderr,
                 "    scorecard: tone %.1f -> %.1f, mud %+.1f -> %+.1f, pres %+.1f -> %+.1f, ess %.1f -> %.1f, "
                 "ring %.1f -> %.1f, spread %.1f -> %.1f, floor %.1f -> %.1f, pop %.1f -> %.1f, "
                 "loud %.1f -> %.1f\n",
                 b[0], a[0], b[1], a[1], b[2], a[2], b[3], a[3], b[4], a[4], b[5], a[5], b[6], a[6], b[7], a[7], b[8],
                 a[8]);
  }
}

}  // namespace zd::fit
