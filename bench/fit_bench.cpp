// The tone fit on the 104-centre grid at 48 kHz. Targets: fitTone within 150 ms,
// solveEqBands with six bands within 0.6 ms. Beside them, the same solve designing
// each band's sections again at every centre (what the solver saves by designing
// once per band and gain), and one zd::designBiquad call. Run with
// --benchmark_filter=ToneFit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/Biquad.hpp"
#include "dsp/ThirdOctaveCurve.hpp"
#include "fit/GenreProfiles.hpp"
#include "fit/KWeightingCurve.hpp"
#include "fit/ToneFit.hpp"
#include "fit/ToneFitPlan.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "dsp/Loudness.hpp"
#include "fit/CompFitMeasures.hpp"
#include "fit/DeEssFollowUp.hpp"
#include "fit/DeEsserFit.hpp"
#include "fit/ReferenceProfileBuilder.hpp"
#include "fit/MakeupTrials.hpp"
#include "fit/PlosiveFit.hpp"
#include "fit/ToneHoldFit.hpp"
#include "tests/analysis/VoiceGenerator.hpp"

namespace {

constexpr double kRate = 48000.0;

// Gaussian over log frequency: the full height at the centre and about 0.61 of it widthOctaves
// away on either side. bump(f, 450, 5, 0.3) gives 5 dB at 450 Hz and about 3 dB at 554 Hz. Both
// frequencies must be positive and the width nonzero.
double bump(double f, double centre, double height, double widthOctaves) {
  const double z = std::log2(f / centre) / widthOctaves;
  return height * std::exp(-0.5 * z * z);
}

// A take on the analyzer's grid (50 2^(k/12) Hz up to 20 kHz: 104 centres) whose
// tone spectrum departs from the pop curve in the body, mud, presence and air,
// with two rings.
zd::analysis::TakeAnalysis benchTake() {
  // The same table entry is passed to planToneFit and fitTone by the callers, which also set
  // kGenre to 1. Change the index in one place only and the spectrum no longer departs from the
  // curve it is fitted to.
  const zd::fit::GenreProfile& genre = zd::fit::kGenreProfiles[1];
  zd::analysis::TakeAnalysis take;
  take.valid = true;
  take.sampleRate = kRate;
  take.f0Median = 190.0f;
  take.f0P10 = 150.0f;
  take.upperLimit = 16000.0f;
  take.sibilantFrames = 40;
  take.sibilanceFrequency = 6800.0f;
  // Only the break ends this loop. k = 103 gives about 19179 Hz and is kept, k = 104 gives about
  // 20319 Hz and stops it, hence 104 centres.
  for (int k = 0;; ++k) {
    const double f = 50.0 * std::exp2(k / 12.0);
    if (f > 20000.0) break;
    take.bandCentres.push_back(static_cast<float>(f));
    // The bumps overlap and add in dB: near 450 Hz the 5 dB bump stands on about 0.4 dB left from
    // the one at 260 Hz, so the spectrum lies some 5.4 dB over the curve there.
    const double deviation =
        bump(f, 260, 3, 0.4) + bump(f, 450, 5, 0.3) - bump(f, 3200, 4, 0.5) - bump(f, 9000, 3, 0.6);
    // Pushed in step with bandCentres, so one index serves both vectors.
    take.toneSpectrum.push_back(
        static_cast<float>(zd::thirdOctaveCurveAt(genre.toneCurve, static_cast<float>(f)) + deviation));
  }
  take.resonances = {{2400.0f, 5.0f, 6.0f, 9.0f}, {4100.0f, 4.0f, 7.0f, 8.0f}};
  return take;
}

// Input of both solvers. The bands carry the gain limits and also receive the result, as a solve
// writes its gains into them; grid, correction and weights inside the correction share one index.
struct SolveCase {
  std::vector<zd::fit::ToneBand> bands;
  zd::fit::ToneCorrection correction;
};

// The six start bands with their bounds, and the correction they fit.
SolveCase solveCase() {
  zd::chain::Settings block;
  block[zd::chain::idx::kGenre] = 1.0f;
  const zd::analysis::TakeAnalysis take = benchTake();
  zd::fit::ToneFitPlan plan = zd::fit::planToneFit(take, zd::fit::kGenreProfiles[1], nullptr, block, nullptr);
  SolveCase c;
  // Copied, not moved: the next line still reads plan.correction.
  c.correction = plan.correction;
  c.bands = zd::fit::toneBandSet(plan.anchors, plan.regions, plan.correction, plan.row, kRate);
  return c;
}

// The solve as its rule reads literally: every band designed anew for every centre,
// at its gain and a probe step above, in each of the ten iterations.
void solveDesigningPerCentre(std::vector<zd::fit::ToneBand>& bands, const zd::fit::ToneCorrection& c) {
  // At most eight bands: the gain, slope and matrix arrays below have a fixed size of eight.
  const int n = static_cast<int>(bands.size());
  // Starts from zero and not from the gains stored in the bands, so repeated calls on the same
  // vector give the same answer. The values carry over from one iteration to the next.
  double gain[8] = {};
  auto kind = [](std::int32_t type) {
    return type == 1 ? zd::BiquadType::lowShelf : (type == 2 ? zd::BiquadType::highShelf : zd::BiquadType::bell);
  };
  // Response in dB of one band at one frequency, with the section designed anew on each call; this
  // is the repeated work the benchmark measures. The cosines and sines of w and 2w are the terms a
  // second-order section needs at that frequency.
  auto db = [&](const zd::fit::ToneBand& b, double g, double f) {
    // A gain this close to zero counts as a flat band and skips the design. Written as a negated
    // comparison, the test catches NaN as well.
    if (!(std::fabs(g) >= 1e-4)) return 0.0;
    const zd::BiquadCoeffs s = zd::designBiquad(kind(b.type), kRate, b.freq, b.q, g);
    const double w = 2.0 * std::numbers::pi * f / kRate;
    return zd::fit::sectionDb(s, std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w));
  };
  // One Gauss-Newton step per iteration: take the slopes at the present gains, build the weighted
  // normal equations, solve them, then move and clamp the gains. The count is fixed, with no early
  // exit on convergence.
  for (int iteration = 0; iteration < 10; ++iteration) {
    double a[8][8] = {}, y[8] = {};
    for (std::size_t k = 0; k < c.grid.size(); ++k) {
      // Centres without a positive weight would add nothing to the sums, so their designs are
      // skipped too.
      if (!(c.weights[k] > 0.0)) continue;
      double j[8], model = 0.0;
      for (int b = 0; b < n; ++b) {
        const double r = db(bands[b], gain[b], c.grid[k]);
        // Forward difference over a 0.5 dB probe; the factor 2 divides by that step. A response
        // rising from 3.0 to 3.4 dB gives a slope of 0.8. At zero gain r is 0 but the probe is
        // still designed, so the first iteration has usable slopes.
        j[b] = (db(bands[b], gain[b] + 0.5, c.grid[k]) - r) * 2.0;
        model += r;
      }
      // Needs its own loop after the one above, because the residual uses the model summed over
      // the whole band set.
      for (int b = 0; b < n; ++b) {
        y[b] += c.weights[k] * j[b] * (c.correction[k] - model);
        for (int d = 0; d < n; ++d) a[b][d] += c.weights[k] * j[b] * j[d];
      }
    }
    // Ridge term of 6 % that pulls the gain itself towards zero, not just the step. A lone band of
    // slope 1 asked for 5.3 dB settles at 5.3 / 1.06 = 5 dB. The right side must be changed first,
    // while a[b][b] is still unscaled.
    for (int b = 0; b < n; ++b) {
      y[b] -= 0.06 * a[b][b] * gain[b];
      a[b][b] *= 1.06;
    }
    // Gauss-Jordan elimination with partial pivoting. Each column is cleared above and below its
    // pivot, which leaves a diagonal matrix and needs no back substitution. Row swaps reorder
    // equations, not unknowns, so column b still belongs to band b.
    for (int col = 0; col < n; ++col) {
      int p = col;
      for (int r = col + 1; r < n; ++r) {
        if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
      }
      // No usable pivot, for example a band without slope at the weighted centres. Skipping avoids
      // a division by almost zero, and the diagonal test further down then gives such a band a
      // step of 0.
      if (std::fabs(a[p][col]) < 1e-12) continue;
      for (int d = 0; d < n; ++d) std::swap(a[p][d], a[col][d]);
      std::swap(y[p], y[col]);
      for (int r = 0; r < n; ++r) {
        if (r == col) continue;
        // Saved before the row update, which overwrites a[r][col] at d == col.
        const double f = a[r][col] / a[col][col];
        for (int d = 0; d < n; ++d) a[r][d] -= f * a[col][d];
        y[r] -= f * y[col];
      }
    }
    for (int b = 0; b < n; ++b) {
      const double step = std::fabs(a[b][b]) > 1e-12 ? y[b] / a[b][b] : 0.0;
      // Clamped in every iteration, so the next slopes and residuals are taken at gains the band
      // may really have, and the other bands can take up what a limited one leaves.
      gain[b] = std::fmin(std::fmax(gain[b] + step, double{bands[b].minGain}), double{bands[b].maxGain});
    }
  }
  for (int b = 0; b < n; ++b) bands[b].gain = static_cast<float>(gain[b]);
}

void BM_ToneFit_FitTone(benchmark::State& state) {
  const zd::analysis::TakeAnalysis take = benchTake();
  zd::chain::Settings block;
  block[zd::chain::idx::kGenre] = 1.0f;
  // Each pass fits a fresh copy, so none starts from an earlier result; the copy is part of the
  // time.
  for (auto _ : state) {
    zd::chain::Settings s = block;
    zd::fit::fitTone(take, zd::fit::kGenreProfiles[1], nullptr, s, nullptr);
    benchmark::DoNotOptimize(s.values);
  }
  state.counters["centres"] = static_cast<double>(take.bandCentres.size());
}
BENCHMARK(BM_ToneFit_FitTone)->Unit(benchmark::kMillisecond);

void BM_ToneFit_SolveSixBands(benchmark::State& state) {
  SolveCase c = solveCase();
  for (auto _ : state) {
    zd::fit::solveEqBands(c.bands, c.correction.grid, c.correction.correction, c.correction.weights, kRate);
    benchmark::DoNotOptimize(c.bands.data());
  }
  state.counters["bands"] = static_cast<double>(c.bands.size());
}
BENCHMARK(BM_ToneFit_SolveSixBands)->Unit(benchmark::kMicrosecond);

void BM_ToneFit_SolveDesigningPerCentre(benchmark::State& state) {
  SolveCase c = solveCase();
  // Copied before the timed loop writes its own gains into c.bands; the two results are compared
  // by index afterwards.
  std::vector<zd::fit::ToneBand> once = c.bands;
  zd::fit::solveEqBands(once, c.correction.grid, c.correction.correction, c.correction.weights, kRate);
  for (auto _ : state) {
    solveDesigningPerCentre(c.bands, c.correction);
    benchmark::DoNotOptimize(c.bands.data());
  }
  // The two forms must agree: the saving is in the designs alone.
  double largest = 0.0;
  for (std::size_t b = 0; b < once.size(); ++b) largest = std::fmax(largest, std::fabs(once[b].gain - c.bands[b].gain));
  // Only reported: a large value does not fail the run, so check it before trusting the ratio of
  // the two times.
  state.counters["max_gain_diff_dB"] = largest;
}
BENCHMARK(BM_ToneFit_SolveDesigningPerCentre)->Unit(benchmark::kMicrosecond);

void BM_ToneFit_DesignBiquad(benchmark::State& state) {
  double gain = 4.0;
  for (auto _ : state) {
    // Makes the compiler assume gain may have changed, so it can neither fold the design into a
    // constant nor lift it out of the loop.
    benchmark::DoNotOptimize(gain);
    zd::BiquadCoeffs c = zd::designBiquad(zd::BiquadType::bell, kRate, 1000.0, 1.4, gain);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_ToneFit_DesignBiquad)->Unit(benchmark::kMicrosecond);

// The fit measures on a generated 90 s take at 48 kHz, beside one active loudness call on the
// same take. Targets: a replay over block statistics within 5 ms, a loudness-under-gain pass
// within 10 ms, a make-up trial within 0.25 s, the plosive fit within 150 ms and the tone hold
// fit within 100 ms. Run with --benchmark_filter=FitMeasures.
struct MeasureTake {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis take;
  zd::fit::BlockStats stats;
  // One flag per block, filled with 1 so that no block is left out by its flag.
  std::vector<std::uint8_t> flags;
  zd::chain::Settings settings;
  // In samples: 10 ms at 48 kHz.
  int blockSize = 480;
};

// Built on the first call and then shared by the FitMeasures benchmarks. They call it ahead of
// their timing loops, so generating and analysing the take is never timed. It is const: a
// benchmark whose fit writes settings works on a copy.
const MeasureTake& measureTake() {
  static const MeasureTake t = [] {
    zd::test::VoiceOptions o;
    o.seconds = 90.0;
    MeasureTake m;
    m.samples = zd::test::makeVoice(o).samples;
    m.take = zd::analysis::analyzeTake(m.samples.data(), static_cast<std::int64_t>(m.samples.size()), nullptr, kRate);
    const std::vector<float> weighted = zd::kWeight(m.samples, kRate);
    zd::fit::blockPeakPower(m.stats, m.samples, &weighted, kRate);
    // The extra flag covers a part block at the end: 4,320,000 samples make 9000 whole blocks and
    // 9001 flags.
    m.flags.assign(m.samples.size() / static_cast<std::size_t>(m.blockSize) + 1, 1);
    namespace idx = zd::chain::idx;
    // Compressor 2 gets no threshold in this block; the benchmarks that use it pass -30 as an
    // argument instead.
    m.settings[idx::kComp1Threshold] = -24.0f;
    m.settings[idx::kComp1Ratio] = 4.0f;
    m.settings[idx::kComp1Knee] = 6.0f;
    m.settings[idx::kComp1Attack] = 5.0f;
    m.settings[idx::kComp1Release] = 80.0f;
    m.settings[idx::kComp2Ratio] = 3.0f;
    m.settings[idx::kComp2Knee] = 4.0f;
    m.settings[idx::kComp2Attack] = 10.0f;
    m.settings[idx::kComp2Release] = 60.0f;
    m.settings[idx::kComp2SlowRelease] = 400.0f;
    return m;
  }();
  return t;
}

void BM_FitMeasures_SimulateGainComputer(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    // Set up anew in each pass, so a replay does not begin with the state the last one left
    // behind.
    zd::CompressorCore c = zd::fit::fitCompressor(m.settings, zd::fit::FitCompressor::comp1, kRate, -24.0f);
    float p95 = 0.0f, mean = 0.0f;
    zd::fit::simulateGainComputer(m.stats, m.blockSize, m.flags, c, p95, mean);
    benchmark::DoNotOptimize(p95);
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_FitMeasures_SimulateGainComputer)->Unit(benchmark::kMillisecond);

void BM_FitMeasures_BlockLoudnessUnderGain(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::CompressorCore c = zd::fit::fitCompressor(m.settings, zd::fit::FitCompressor::comp2, kRate, -30.0f);
    float reduction = 0.0f, spread = 0.0f;
    zd::fit::blockLoudnessUnderGain(m.take, m.stats, m.blockSize, m.flags, c, reduction, kRate, spread);
    benchmark::DoNotOptimize(spread);
  }
}
BENCHMARK(BM_FitMeasures_BlockLoudnessUnderGain)->Unit(benchmark::kMillisecond);

void BM_FitMeasures_MakeupTrial(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  // Measured once outside the loop, so a trial's time leaves out this reference reading; its cost
  // shows in the ActiveLoudness row.
  const float before = zd::analysis::activeLoudness(m.take, m.samples, kRate);
  zd::chain::Settings s = m.settings;
  for (auto _ : state) {
    const zd::fit::MakeupInput input{m.take, m.samples, m.blockSize, kRate, before};
    benchmark::DoNotOptimize(zd::fit::measureComp2Makeup(zd::fit::MakeupTrial::heavy, input, s, 3.0f, 0.6667f, -30.0f));
  }
}
BENCHMARK(BM_FitMeasures_MakeupTrial)->Unit(benchmark::kMillisecond);

void BM_FitMeasures_PlosiveFit(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::chain::Settings s = m.settings;
    zd::fit::fitPlosiveGuard(m.take, m.samples, m.samples, s, kRate, 140.0f);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_FitMeasures_PlosiveFit)->Unit(benchmark::kMillisecond);

void BM_FitMeasures_ToneHoldFit(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::chain::Settings s = m.settings;
    zd::fit::fitToneHold(m.take, m.samples, s, kRate);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_FitMeasures_ToneHoldFit)->Unit(benchmark::kMillisecond);

void BM_FitMeasures_ActiveLoudness(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) benchmark::DoNotOptimize(zd::analysis::activeLoudness(m.take, m.samples, kRate));
}
BENCHMARK(BM_FitMeasures_ActiveLoudness)->Unit(benchmark::kMillisecond);

// The sibilance measures on a generated 90 s take at 48 kHz whose esses are 10 dB hotter than
// the generator's usual ones. Targets: fitDeEsser within 1 s (about 25 simulations plus the
// render; the counter reports how many ran), the follow-up within 0.15 s, the voice level
// histogram within 30 ms, buildReferenceProfile within 0.2 s beside the take's analysis (the
// analysis alone is its own row). Run with --benchmark_filter=DeEss.
struct EssTake {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis take;
};

// Same scheme as measureTake: built once, before any timing loop, and read-only afterwards.
const EssTake& essTake() {
  static const EssTake t = [] {
    zd::test::VoiceOptions o;
    o.seconds = 90.0;
    o.essOverVoiceDb = 6.0;
    EssTake e;
    e.samples = zd::test::makeVoice(o).samples;
    e.take = zd::analysis::analyzeTake(e.samples.data(), static_cast<std::int64_t>(e.samples.size()), nullptr, kRate);
    return e;
  }();
  return t;
}

// Index 1 has to agree with the kGenreProfiles[1] that the de-esser benchmark takes its style
// values from.
zd::chain::Settings popSettings() {
  zd::chain::Settings s;
  s[zd::chain::idx::kGenre] = 1.0f;
  return s;
}

void BM_DeEss_FitDeEsser(benchmark::State& state) {
  const EssTake& e = essTake();
  const zd::fit::GenreProfile& pop = zd::fit::kGenreProfiles[1];
  int simulations = 0;
  for (auto _ : state) {
    // fitDeEsser gets the samples as a writable buffer, so each pass needs an untouched copy.
    // Copying 90 s of audio is kept out of the measured time.
    state.PauseTiming();
    std::vector<float> w = e.samples;
    zd::chain::Settings s = popSettings();
    state.ResumeTiming();
    simulations = zd::fit::fitDeEsser(e.take, w, 256, s, kRate, pop.style[23], pop.style[24]);
    benchmark::DoNotOptimize(w.data());
  }
  // The count from the last pass, not a sum over the passes.
  state.counters["simulations"] = simulations;
}
BENCHMARK(BM_DeEss_FitDeEsser)->Unit(benchmark::kMillisecond);

void BM_DeEss_FollowUp(benchmark::State& state) {
  const EssTake& e = essTake();
  for (auto _ : state) {
    zd::chain::Settings s = popSettings();
    // fitDeEsser does not run here, so the first de-esser's frequency is entered directly from the
    // take's analysis.
    s[zd::chain::idx::kDeEsser1Frequency] = e.take.sibilanceFrequency;
    zd::fit::fitDeEssFollowUp(e.take, e.samples, s, kRate);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_DeEss_FollowUp)->Unit(benchmark::kMillisecond);

void BM_DeEss_VoiceLevelHistogram(benchmark::State& state) {
  const EssTake& e = essTake();
  // Made once ahead of the loop, so unlike in the follow-up the settings are not part of the time.
  zd::chain::Settings s = popSettings();
  for (auto _ : state) {
    zd::fit::voiceLevelHistogram(e.take, e.samples, s);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_DeEss_VoiceLevelHistogram)->Unit(benchmark::kMillisecond);

void BM_DeEss_ReferenceProfile(benchmark::State& state) {
  const EssTake& e = essTake();
  for (auto _ : state) {
    zd::fit::ReferenceProfile p;
    zd::fit::buildReferenceProfile(p, e.take, e.samples.data(), e.samples.size(), kRate);
    benchmark::DoNotOptimize(p.values);
  }
}
BENCHMARK(BM_DeEss_ReferenceProfile)->Unit(benchmark::kMillisecond);

// Repeats the analysis essTake has already made, into a local result, so the shared take stays as
// it is. Subtract nothing from the profile row for it: that row starts from the finished analysis.
void BM_DeEss_AnalyzeTake(benchmark::State& state) {
  const EssTake& e = essTake();
  for (auto _ : state) {
    zd::analysis::TakeAnalysis a =
        zd::analysis::analyzeTake(e.samples.data(), static_cast<std::int64_t>(e.samples.size()), nullptr, kRate);
    benchmark::DoNotOptimize(a.valid);
  }
}
BENCHMARK(BM_DeEss_AnalyzeTake)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
