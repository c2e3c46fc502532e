// The tone fit on the 104-centre grid at 48 kHz. Targets: fitTone within 150 ms,
// solveEqBands with six bands within 0.6 ms. Beside them, the same solve designing
// each band's sections again at every centre (what the solver saves by designing
// once per band and gain), and one zd::designBiquad call. Run with
// --benchmark_filter=ToneFit. The spectral stage fit rows (SpectralFit) are at the end.
//
// The FX send measures (--benchmark_filter=FxSend): the plate impulse measure at its 7 s cap
// within 60 ms, the echo measure within 40 ms, the chain from a style (one of each inside)
// within 120 ms, and the send loudness on a 25 s excerpt at 48 kHz within 0.4 s. Beside them,
// the chain plate's own per-sample loop, which the plate measure runs 336000 times.
//
// The high bank fit on a 90 s synthetic voice at 48 kHz (target within 2 s), with beside it
// the bank simulation's construction, one simulated gain pass and one render of the take
// through the real bank; --benchmark_filter=BankFit.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numbers>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/fx/Plate.hpp"
#include "chain/front/Rider.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/loudness/Loudness.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/output/BreathMeasure.hpp"
#include "fit/output/BreathTrial.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/measure/CompFitMeasures.hpp"
#include "fit/sibilance/DeEssFollowUp.hpp"
#include "fit/sibilance/DeEsserFit.hpp"
#include "fit/FitChain.hpp"
#include "fit/repair/FlatTops.hpp"
#include "fit/dynamics/FrontEndFit.hpp"
#include "fit/output/FxSendLoudness.hpp"
#include "fit/measure/FxSendMeasures.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/measure/KWeightingCurve.hpp"
#include "fit/dynamics/MakeupTrials.hpp"
#include "fit/output/OutputCalibration.hpp"
#include "fit/dynamics/PlosiveFit.hpp"
#include "fit/presets/PresetRecipes.hpp"
#include "fit/presets/PresetTables.hpp"
#include "fit/measure/ReferenceProfileBuilder.hpp"
#include "fit/repair/RepairFit.hpp"
#include "fit/repair/RepairStageFit.hpp"
#include "fit/repair/RepairStageRun.hpp"
#include "fit/repair/RepairSurvey.hpp"
#include "fit/measure/StageRender.hpp"
#include "fit/presets/SyntheticVoice.hpp"
#include "fit/presets/ThresholdForReduction.hpp"
#include "fit/tone/ToneFit.hpp"
#include "fit/tone/ToneFitPlan.hpp"
#include "fit/tone/ToneHoldFit.hpp"
#include "fit/running/UserControls.hpp"
#include "fit/bank/BandBankFit.hpp"
#include "fit/bank/BankLayout.hpp"
#include "fit/bank/BankRender.hpp"
#include "fit/bank/BankSim.hpp"
#include "fit/bank/BankStages.hpp"
#include "fit/bank/BankTargets.hpp"
#include "tests/support/VoiceGenerator.hpp"

namespace {

// Other numbers below are written out to suit this rate rather than derived from it: 480-sample
// blocks are 10 ms, the 48000 samples of the plate loop are one second, and the preset rows pass
// 48000.0 directly. Changing the rate means going through them too.
constexpr double kRate = 48000.0;

// A Gaussian in octaves: full height at the centre, about 0.607 of it one width away. The 5 dB
// bump at 450 Hz with a width of 0.3 is down to about 3.03 dB at 554 Hz.
double bump(double f, double centre, double height, double widthOctaves) {
  const double z = std::log2(f / centre) / widthOctaves;
  return height * std::exp(-0.5 * z * z);
}

// A take on the analyzer's grid (50 2^(k/12) Hz up to 20 kHz: 104 centres) whose
// tone spectrum departs from the pop curve in the body, mud, presence and air,
// with two rings.
zd::analysis::TakeAnalysis benchTake() {
  // Entry 1 is the pop profile. The settings that go with this take carry kGenre 1 as well, so the
  // curve the spectrum is built on and the curve the fit aims at belong to the same genre.
  const zd::fit::GenreProfile& genre = zd::fit::kGenreProfiles[1];
  zd::analysis::TakeAnalysis take;
  take.valid = true;
  take.sampleRate = kRate;
  take.f0Median = 190.0f;
  take.f0P10 = 150.0f;
  take.upperLimit = 16000.0f;
  take.sibilantFrames = 40;
  take.sibilanceFrequency = 6800.0f;
  // The loop ends by frequency, not by count: k = 103 gives about 19178 Hz and is kept, k = 104
  // gives about 20319 Hz and stops it, hence 104 centres. Centres and spectrum are pushed
  // together, so their indices always match.
  for (int k = 0;; ++k) {
    const double f = 50.0 * std::exp2(k / 12.0);
    if (f > 20000.0) break;
    take.bandCentres.push_back(static_cast<float>(f));
    // The departures overlap and add up, so the total at a centre is not one bump's height: at 450
    // Hz the body bump, 0.79 octaves away, still adds about 0.4 dB to the mud's 5 dB.
    const double deviation =
        bump(f, 260, 3, 0.4) + bump(f, 450, 5, 0.3) - bump(f, 3200, 4, 0.5) - bump(f, 9000, 3, 0.6);
    take.toneSpectrum.push_back(
        static_cast<float>(zd::thirdOctaveCurveAt(genre.toneCurve, static_cast<float>(f)) + deviation));
  }
  take.resonances = {{2400.0f, 5.0f, 6.0f, 9.0f}, {4100.0f, 4.0f, 7.0f, 8.0f}};
  return take;
}

// What solveEqBands needs apart from the rate: the bands it changes in place, and the grid, target
// and weights they are fitted to. Both solver rows start from an equal copy.
struct SolveCase {
  std::vector<zd::fit::ToneBand> bands;
  zd::fit::ToneCorrection correction;
};

// The six start bands with their bounds, and the correction they fit.
SolveCase solveCase() {
  zd::chain::Settings block;
  block[zd::chain::idx::kGenre] = 1.0f;
  const zd::analysis::TakeAnalysis take = benchTake();
  // The plan supplies the correction as well as the anchors, regions and row from which
  // toneBandSet makes the bands. Both parts of the case must come from one plan, or the bands
  // would be bounded for a different correction.
  zd::fit::ToneFitPlan plan = zd::fit::planToneFit(take, zd::fit::kGenreProfiles[1], nullptr, block, nullptr);
  SolveCase c;
  c.correction = plan.correction;
  c.bands = zd::fit::toneBandSet(plan.anchors, plan.regions, plan.correction, plan.row, kRate);
  return c;
}

// The solve as its rule reads literally: every band designed anew for every centre,
// at its gain and a probe step above, in each of the ten iterations.
void solveDesigningPerCentre(std::vector<zd::fit::ToneBand>& bands, const zd::fit::ToneCorrection& c) {
  // The fixed arrays below hold eight bands, so n must not exceed 8; the case used here has six.
  // Each call starts from zero gain whatever the bands hold, so repeated calls do the same work
  // and end at the same gains.
  const int n = static_cast<int>(bands.size());
  double gain[8] = {};
  // Band types are plain integers: 1 is a low shelf, 2 a high shelf, and every other value falls
  // through to a bell.
  auto kind = [](std::int32_t type) {
    return type == 1 ? zd::BiquadType::lowShelf : (type == 2 ? zd::BiquadType::highShelf : zd::BiquadType::bell);
  };
  auto db = [&](const zd::fit::ToneBand& b, double g, double f) {
    // A band below 0.0001 dB counts as flat and is not designed at all. The comparison is negated
    // so that a NaN gain also lands here and gives 0 dB.
    if (!(std::fabs(g) >= 1e-4)) return 0.0;
    const zd::BiquadCoeffs s = zd::designBiquad(kind(b.type), kRate, b.freq, b.q, g);
    // The centre as an angle per sample, the form sectionDb evaluates a section at: 1000 Hz at 48
    // kHz gives about 0.131 rad.
    const double w = 2.0 * std::numbers::pi * f / kRate;
    return zd::fit::sectionDb(s, std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w));
  };
  // With 104 weighted centres and six bands, ten iterations cost up to 104 x 6 x 2 x 10 = 12480
  // designs. One design per band and gain would need 6 x 2 x 10 = 120.
  for (int iteration = 0; iteration < 10; ++iteration) {
    // The normal equations of this iteration, summed afresh over the grid: a holds the weighted
    // products of the band slopes, y the slopes against what is still uncorrected.
    double a[8][8] = {}, y[8] = {};
    for (std::size_t k = 0; k < c.grid.size(); ++k) {
      // A centre without positive weight has no say in the fit, and leaving here also saves its
      // designs. Written as a negation, the test skips a NaN weight too.
      if (!(c.weights[k] > 0.0)) continue;
      double j[8], model = 0.0;
      for (int b = 0; b < n; ++b) {
        const double r = db(bands[b], gain[b], c.grid[k]);
        // The slope of the band's response against its gain, from a 0.5 dB probe; times 2 is the
        // division by 0.5. A bell probed at its own centre from 0 dB rises by 0.5 dB, so its slope
        // there is 1.
        j[b] = (db(bands[b], gain[b] + 0.5, c.grid[k]) - r) * 2.0;
        model += r;
      }
      // This needs a second pass over the bands, since the residual uses the sum of all of them;
      // folded into the loop above, it would see a model that is only partly summed.
      for (int b = 0; b < n; ++b) {
        y[b] += c.weights[k] * j[b] * (c.correction[k] - model);
        for (int d = 0; d < n; ++d) a[b][d] += c.weights[k] * j[b] * j[d];
      }
    }
    for (int b = 0; b < n; ++b) {
      // Together with the raised diagonal this adds a penalty of 6 % of the diagonal on the total
      // gain, not on the step alone. With a diagonal of 100, a gain of 2 dB and no residual left,
      // y becomes -12 and, for a lone band, the step -12/106, about -0.11 dB. It must read the
      // diagonal before the next line scales it.
      y[b] -= 0.06 * a[b][b] * gain[b];
      a[b][b] *= 1.06;
    }
    // Gauss-Jordan elimination with row pivoting. Each column is cleared above and below its
    // pivot, so the matrix ends up diagonal and needs no back substitution.
    for (int col = 0; col < n; ++col) {
      int p = col;
      for (int r = col + 1; r < n; ++r) {
        if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
      }
      // A column with no usable pivot is left alone instead of dividing by almost nothing. Such a
      // band, for instance one that does not act on any weighted centre, gets a step of 0 further
      // down.
      if (std::fabs(a[p][col]) < 1e-12) continue;
      for (int d = 0; d < n; ++d) std::swap(a[p][d], a[col][d]);
      std::swap(y[p], y[col]);
      for (int r = 0; r < n; ++r) {
        if (r == col) continue;
        // The factor is taken before the row is changed, since the loop that follows also
        // overwrites a[r][col], the value it comes from.
        const double f = a[r][col] / a[col][col];
        for (int d = 0; d < n; ++d) a[r][d] -= f * a[col][d];
        y[r] -= f * y[col];
      }
    }
    for (int b = 0; b < n; ++b) {
      const double step = std::fabs(a[b][b]) > 1e-12 ? y[b] / a[b][b] : 0.0;
      // The limits are applied in every iteration, not just at the end, so the next slopes are
      // taken at a gain the band may really have and the other bands can make up for one that sits
      // at its bound.
      gain[b] = std::fmin(std::fmax(gain[b] + step, double{bands[b].minGain}), double{bands[b].maxGain});
    }
  }
  // Gains are narrowed to float only here; the iterations run in double.
  for (int b = 0; b < n; ++b) bands[b].gain = static_cast<float>(gain[b]);
}

// Times the whole tone fit, planning included. Each pass gets its own copy of the settings because
// the fit writes its result into them, and a second fit on the same block would start from the
// first one's outcome.
void BM_ToneFit_FitTone(benchmark::State& state) {
  const zd::analysis::TakeAnalysis take = benchTake();
  zd::chain::Settings block;
  block[zd::chain::idx::kGenre] = 1.0f;
  for (auto _ : state) {
    zd::chain::Settings s = block;
    zd::fit::fitTone(take, zd::fit::kGenreProfiles[1], nullptr, s, nullptr);
    benchmark::DoNotOptimize(s.values);
  }
  state.counters["centres"] = static_cast<double>(take.bandCentres.size());
}
// The macro registers the function in a static object before main runs; a benchmark without such a
// line would compile but never be run.
BENCHMARK(BM_ToneFit_FitTone)->Unit(benchmark::kMillisecond);

// Times the solver alone: the plan and band set are made before the loop, where the library's
// clock is not yet running. The bands are solved in place and stay the same vector from pass to
// pass.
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
  // The solver's answer on a copy, taken before the timed loop overwrites c.bands, so that both
  // forms are compared from the same start bands.
  std::vector<zd::fit::ToneBand> once = c.bands;
  zd::fit::solveEqBands(once, c.correction.grid, c.correction.correction, c.correction.weights, kRate);
  for (auto _ : state) {
    solveDesigningPerCentre(c.bands, c.correction);
    benchmark::DoNotOptimize(c.bands.data());
  }
  // The two forms must agree: the saving is in the designs alone.
  double largest = 0.0;
  // The largest gap over the bands, reported as a counter. Nothing fails when it grows, so it has
  // to be read after a change to either solver.
  for (std::size_t b = 0; b < once.size(); ++b) largest = std::fmax(largest, std::fabs(once[b].gain - c.bands[b].gain));
  state.counters["max_gain_diff_dB"] = largest;
}
BENCHMARK(BM_ToneFit_SolveDesigningPerCentre)->Unit(benchmark::kMicrosecond);

void BM_ToneFit_DesignBiquad(benchmark::State& state) {
  double gain = 4.0;
  for (auto _ : state) {
    // Marks the gain as possibly changed on every pass, which keeps the compiler from working out
    // the design once, or at build time, and timing an empty loop.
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
  std::vector<std::uint8_t> flags;
  zd::chain::Settings settings;
  int blockSize = 480;
};

// Made on the first call and kept until the program ends. The library may call a benchmark
// function several times while it looks for an iteration count, so rebuilding the take there would
// cost far more than the rows themselves. Callers fetch it before their timed loop, and get it
// const because later rows read the same object.
const MeasureTake& measureTake() {
  static const MeasureTake t = [] {
    zd::test::VoiceOptions o;
    o.seconds = 90.0;
    MeasureTake m;
    m.samples = zd::test::makeVoice(o).samples;
    m.take = zd::analysis::analyzeTake(m.samples.data(), static_cast<std::int64_t>(m.samples.size()), nullptr, kRate);
    const std::vector<float> weighted = zd::kWeight(m.samples, kRate);
    zd::fit::blockPeakPower(m.stats, m.samples, &weighted, kRate);
    // One flag per 480-sample block, all set. The extra one covers a last partial block: 90 s at
    // 48 kHz are 4320000 samples, which gives 9000 + 1 flags.
    m.flags.assign(m.samples.size() / static_cast<std::size_t>(m.blockSize) + 1, 1);
    namespace idx = zd::chain::idx;
    // The second compressor gets no threshold among these values; the rows that use it hand over
    // -30 themselves, and breathTrialSettings adds it for the breath trial.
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

// Replays the gain computer over the block statistics without touching the audio. The compressor
// is set up inside the loop, so every pass begins with a fresh one and its small setup cost is
// part of the time.
void BM_FitMeasures_SimulateGainComputer(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::CompressorCore c = zd::fit::fitCompressor(m.settings, zd::fit::FitCompressor::comp1, kRate, -24.0f);
    float p95 = 0.0f, mean = 0.0f;
    zd::fit::simulateGainComputer(m.stats, m.blockSize, m.flags, c, p95, mean);
    benchmark::DoNotOptimize(p95);
    benchmark::DoNotOptimize(mean);
  }
}
BENCHMARK(BM_FitMeasures_SimulateGainComputer)->Unit(benchmark::kMillisecond);

// The same block statistics as in the gain computer row, here for the second compressor at -30.
// The take goes in as well, since the loudness under gain is judged with its analysis.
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
  // The loudness before compression is measured once, outside the loop, and handed to every trial;
  // the row therefore holds the cost of the trial and not of this reference.
  const float before = zd::analysis::activeLoudness(m.take, m.samples, kRate);
  zd::chain::Settings s = m.settings;
  for (auto _ : state) {
    const zd::fit::MakeupInput input{m.take, m.samples, m.blockSize, kRate, before};
    benchmark::DoNotOptimize(zd::fit::measureComp2Makeup(zd::fit::MakeupTrial::heavy, input, s, 3.0f, 0.6667f, -30.0f));
  }
}
BENCHMARK(BM_FitMeasures_MakeupTrial)->Unit(benchmark::kMillisecond);

// Both signal arguments receive the same samples here, so no earlier stage has shaped either of
// them. The settings are copied per pass because the fit writes into them.
void BM_FitMeasures_PlosiveFit(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::chain::Settings s = m.settings;
    zd::fit::fitPlosiveGuard(m.take, m.samples, m.samples, s, kRate, 140.0f);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_FitMeasures_PlosiveFit)->Unit(benchmark::kMillisecond);

// Fits on a fresh copy of the settings each time, so that no pass starts from values an earlier
// one has already fitted.
void BM_FitMeasures_ToneHoldFit(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::chain::Settings s = m.settings;
    zd::fit::fitToneHold(m.take, m.samples, s, kRate);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_FitMeasures_ToneHoldFit)->Unit(benchmark::kMillisecond);

// A yardstick for the rows above: one loudness pass reads the full audio, while the replays work
// from block statistics.
void BM_FitMeasures_ActiveLoudness(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) benchmark::DoNotOptimize(zd::analysis::activeLoudness(m.take, m.samples, kRate));
}
BENCHMARK(BM_FitMeasures_ActiveLoudness)->Unit(benchmark::kMillisecond);

// The arguments are size, decay, pre-delay, low cut, high cut and damping, in the order the recipe
// row near the end passes them. The decay of 10 lies above the 7 s cap, so the measure runs its
// full length of 7 x 48000 = 336000 samples.
void BM_FxSend_MeasurePlateAtCap(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zd::fit::measurePlate(1.5f, 10.0f, 500.0f, 300.0f, 8000.0f, 0.35f));
}
BENCHMARK(BM_FxSend_MeasurePlateAtCap)->Unit(benchmark::kMillisecond);

// The arguments are feedback, cross feed, low cut and high cut, as in the recipe's echo row near
// the end.
void BM_FxSend_MeasureEcho(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zd::fit::measureEcho(0.25f, 1.0f, 350.0f, 5500.0f));
}
BENCHMARK(BM_FxSend_MeasureEcho)->Unit(benchmark::kMillisecond);

// Builds a complete chain from a style with no take involved, so the time is that of the recipe
// and of the plate and echo measures inside it.
void BM_FxSend_ChainFromStyle(benchmark::State& state) {
  for (auto _ : state) {
    zd::chain::Settings s = zd::fit::chainFromStyle(1, 1, 96.0);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FxSend_ChainFromStyle)->Unit(benchmark::kMillisecond);

void BM_FxSend_MeasureFxSend25s(benchmark::State& state) {
  // The chain is built once outside the loop; only the loudness measure of its plate send is
  // timed.
  const zd::chain::Settings s = zd::fit::chainFromStyle(1, 1, 96.0);
  std::vector<float> voice(static_cast<std::size_t>(25.0 * kRate));
  for (std::size_t i = 0; i < voice.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A 200 Hz tone with a peak of 0.2, about -14 dBFS, on for 0.5 s and off for 0.3 s. At t = 1.0
    // s the remainder is 0.2 and the tone sounds; at 1.4 s it is 0.6 and the voice is silent.
    voice[i] = std::fmod(t, 0.8) < 0.5 ? static_cast<float>(0.2 * std::sin(2.0 * std::numbers::pi * 200.0 * t)) : 0.0f;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(zd::fit::measureFxSend(s, voice, zd::fit::FxSend::plate, kRate, 96.0));
}
BENCHMARK(BM_FxSend_MeasureFxSend25s)->Unit(benchmark::kMillisecond);

// The chain plate's per-sample loop alone, on a prepared plate: items are samples.
void BM_FxSend_PlateSampleLoop(benchmark::State& state) {
  zd::chain::Plate plate;
  plate.prepare(kRate);
  plate.setPlate(1.5f, 8.0f, 190.0f, 0.35f);
  constexpr int kSamples = 48000;
  // The plate gets a single impulse, on the very first sample of the run; from then on it is fed
  // zeros and only its tail runs. The variable lives outside the timed loop, so later passes do
  // not strike the plate again.
  float in = 1.0f;
  for (auto _ : state) {
    for (int i = 0; i < kSamples; ++i) {
      float l = 0.0f, r = 0.0f;
      plate.process(l, r, in);
      in = 0.0f;
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  // Each pass counts as 48000 items, one second of sound, so the items per second divided by 48000
  // tell how many times faster than real time the plate runs.
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_FxSend_PlateSampleLoop)->Unit(benchmark::kMicrosecond);

// --- Band bank fit ---------------------------------------------------------------------

// 90 s of the synthetic voice with esses 10 dB over their natural level, its analysis and
// the laid-out high bank; made once.
struct BankTake {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis take;
  zd::chain::Settings settings;
};

// Built on the first call and shared by the bank rows. The settings hold only the laid-out banks
// on top of their defaults; rows that need ranges or thresholds set them on their own copies.
const BankTake& bankTake() {
  static const BankTake t = [] {
    zd::test::VoiceOptions o;
    o.seconds = 90.0;
    o.essDb = 6.0;
    o.essLowHz = 4500.0;
    o.essHighHz = 12000.0;
    BankTake b;
    b.samples = zd::test::makeVoice(o).samples;
    b.take = zd::analysis::analyzeTake(b.samples.data(), static_cast<std::int64_t>(b.samples.size()), nullptr, kRate);
    zd::fit::layoutBanks(b.settings, kRate);
    return b;
  }();
  return t;
}

// 10 ms at 48 kHz. The fit row and the render row use the same block length, so a render's time
// can be set against the renders counted in a fit.
constexpr std::int32_t kBankBlock = 480;

void BM_BankFit_HighBank(benchmark::State& state) {
  const BankTake& t = bankTake();
  int renders = 0;
  // Stands in for the fit's usual render: it counts the call and passes everything on to
  // renderThroughBank unchanged, so the result is that of the real bank. It holds the counter by
  // reference, so the counter has to outlive every fit.
  const zd::fit::BankRender counting = [&](std::vector<float>& x, std::int32_t block, const float* bands,
                                           std::int32_t count, const zd::chain::BankTiming& timing, double rate,
                                           std::vector<float>& reductions) {
    ++renders;
    zd::fit::renderThroughBank(x, block, bands, count, timing, rate, reductions);
  };
  int fits = 0;
  for (auto _ : state) {
    // The fit writes band settings and reductions into s and works on the audio in place, so both
    // are copied for each pass. The copies and the probe are inside the timed part.
    zd::chain::Settings s = t.settings;
    std::vector<float> work = t.samples;
    // The pipeline's call, with its render counted.
    zd::fit::BankProbe probe;
    zd::fit::prepareBankProbe(probe, t.take, t.samples, kRate);
    // Row 1 of the targets, the pop entry; the bankTarget offsets pick the start of each group of
    // values within it.
    const float* row = zd::fit::kBankTargets[1];
    namespace bt = zd::fit::bankTarget;
    zd::fit::fitBandBank(t.take, work, kBankBlock, s.bankBand(zd::chain::idx::kFirstHighBankBand), 8,
                         zd::chain::kHighBankTiming, kRate, row + bt::kHighVowelSpread, row + bt::kHighVowelRange,
                         row + bt::kHighEssLevel, row + bt::kHighEssRange,
                         &s[zd::chain::idx::kHighBankVoicedReduction], &s[zd::chain::idx::kHighBankSibilantReduction],
                         "high bank", &probe, row + bt::kHighEssMaxDrop, counting);
    benchmark::DoNotOptimize(work.data());
    ++fits;
  }
  // Averaged over the passes of this run. The test for zero avoids a division by zero should the
  // loop not have run at all.
  state.counters["renders_per_fit"] = fits ? static_cast<double>(renders) / fits : 0.0;
  state.counters["take_s"] = static_cast<double>(t.samples.size()) / kRate;
}
BENCHMARK(BM_BankFit_HighBank)->Unit(benchmark::kMillisecond);

// Times only the construction, which every simulated gain pass needs first; a fit that reuses one
// simulation pays for it once and then for the far smaller work of the passes.
void BM_BankFit_SimConstruction(benchmark::State& state) {
  const BankTake& t = bankTake();
  for (auto _ : state) {
    const zd::fit::BankSim sim(t.samples, t.settings.bankBand(zd::chain::idx::kFirstHighBankBand), 8,
                               zd::chain::kHighBankTiming, false, kRate);
    benchmark::DoNotOptimize(sim.bandLevels.data());
  }
}
BENCHMARK(BM_BankFit_SimConstruction)->Unit(benchmark::kMillisecond);

void BM_BankFit_SimulateBandGain(benchmark::State& state) {
  const BankTake& t = bankTake();
  const float* bands = t.settings.bankBand(zd::chain::idx::kFirstHighBankBand);
  // Built before the loop, so the row below holds one gain pass and nothing of the construction.
  const zd::fit::BankSim sim(t.samples, bands, 8, zd::chain::kHighBankTiming, false, kRate);
  float record[8];
  // Band records lie one after another with 8 floats each, so band 3 takes up the floats 24 to 31.
  // The copy lets this row change its values without touching the shared take, and the index 3
  // given to the simulation must name the same band.
  std::copy(bands + 3 * 8, bands + 4 * 8, record);
  record[zd::chain::idx::kBankVowelRange] = 2.0f;
  record[zd::chain::idx::kBankVowelThreshold] = -5.0f;
  record[zd::chain::idx::kBankSibilanceRange] = 5.0f;
  record[zd::chain::idx::kBankSibilanceThreshold] = -8.0f;
  std::vector<float> gains;
  for (auto _ : state) {
    zd::fit::simulateBandGain(sim, 3, record, zd::chain::kHighBankTiming, gains);
    benchmark::DoNotOptimize(gains.data());
  }
  state.counters["groups"] = static_cast<double>(sim.groupCount);
}
BENCHMARK(BM_BankFit_SimulateBandGain)->Unit(benchmark::kMillisecond);

void BM_BankFit_RealBankRender(benchmark::State& state) {
  const BankTake& t = bankTake();
  zd::chain::Settings s = t.settings;
  // All eight bands get the ranges and thresholds that the simulation row gives its single band.
  // The rows can thus be compared as eight rendered bands against one simulated.
  for (int b = 0; b < 8; ++b) {
    float* r = s.bankBand(zd::chain::idx::kFirstHighBankBand + b);
    r[zd::chain::idx::kBankVowelRange] = 2.0f;
    r[zd::chain::idx::kBankVowelThreshold] = -5.0f;
    r[zd::chain::idx::kBankSibilanceRange] = 5.0f;
    r[zd::chain::idx::kBankSibilanceThreshold] = -8.0f;
  }
  std::vector<float> reductions;
  for (auto _ : state) {
    // The render works in place, so each pass needs the untouched take again; otherwise it would
    // cut a signal the bank had already reduced. The copy, about 17 MB for 90 s of floats, is part
    // of the time.
    std::vector<float> work = t.samples;
    zd::fit::renderThroughBank(work, kBankBlock, s.bankBand(zd::chain::idx::kFirstHighBankBand), 8,
                               zd::chain::kHighBankTiming, kRate, reductions);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_BankFit_RealBankRender)->Unit(benchmark::kMillisecond);

// The sibilance measures on a generated 90 s take at 48 kHz whose esses are 10 dB hotter than
// the generator's usual ones. Targets: fitDeEsser within 1 s (about 25 simulations plus the
// render; the counter reports how many ran), the follow-up within 0.15 s, the voice level
// histogram within 30 ms, buildReferenceProfile within 0.2 s beside the take's analysis (the
// analysis alone is its own row). Run with --benchmark_filter=DeEss.
struct EssTake {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis take;
};

// Shared by all de-esser rows and made on the first call. The row that times analyzeTake repeats
// on these samples what has already been done once here.
const EssTake& essTake() {
  static const EssTake t = [] {
    zd::test::VoiceOptions o;
    o.seconds = 90.0;
    o.essDb = 6.0;
    EssTake e;
    e.samples = zd::test::makeVoice(o).samples;
    e.take = zd::analysis::analyzeTake(e.samples.data(), static_cast<std::int64_t>(e.samples.size()), nullptr, kRate);
    return e;
  }();
  return t;
}

// Defaults plus the pop genre, to match the pop profile whose style gives the de-esser's target
// and range.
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
    // Copying 90 s of audio and the settings is no part of the fit, so the clock stands still
    // meanwhile. The fit changes both, which is why each pass needs new ones.
    state.PauseTiming();
    std::vector<float> w = e.samples;
    zd::chain::Settings s = popSettings();
    state.ResumeTiming();
    // The fit returns how many simulations it ran. Each pass overwrites the count, so the counter
    // shows the last one; the input is the same every time.
    simulations = zd::fit::fitDeEsser(e.take, w, 256, s, kRate, pop.style.deEsserTarget, pop.style.deEsserRange);
    benchmark::DoNotOptimize(w.data());
  }
  state.counters["simulations"] = simulations;
}
BENCHMARK(BM_DeEss_FitDeEsser)->Unit(benchmark::kMillisecond);

void BM_DeEss_FollowUp(benchmark::State& state) {
  const EssTake& e = essTake();
  for (auto _ : state) {
    zd::chain::Settings s = popSettings();
    // The de-esser fit does not run in this row and popSettings sets only the genre, so the first
    // de-esser is put at the take's own sibilance frequency before the follow-up is called.
    s[zd::chain::idx::kDeEsser1Frequency] = e.take.sibilanceFrequency;
    zd::fit::fitDeEssFollowUp(e.take, e.samples, s, kRate);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_DeEss_FollowUp)->Unit(benchmark::kMillisecond);

void BM_DeEss_VoiceLevelHistogram(benchmark::State& state) {
  const EssTake& e = essTake();
  // One settings block serves all passes, since the histogram is written into it and nothing else
  // in this loop changes it.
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
    // A new profile for every pass, so none is built on top of an earlier one. The analysis is
    // handed in ready-made and so stays out of this time.
    zd::fit::ReferenceProfile p;
    zd::fit::buildReferenceProfile(p, e.take, e.samples.data(), e.samples.size(), kRate);
    benchmark::DoNotOptimize(p.values);
  }
}
BENCHMARK(BM_DeEss_ReferenceProfile)->Unit(benchmark::kMillisecond);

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

// The spectral stage fit on a 90 s take at 48 kHz. Targets: the survey with its click count
// within 0.5 s, the whole stage (survey, room estimate, rules) within 0.6 s, the survey's peak
// heap within 40 MB; the take analyzer on the same take for scale. Run with
// --benchmark_filter=SpectralFit.
namespace {
// Bytes now held through operator new, and the highest such figure since the last reset. Both are
// constant-initialised, so they are ready for allocations made by static objects before main, and
// atomic because any thread may allocate.
std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gPeakBytes{0};

void noteAllocation(void* p) {
  // The allocator's usable size is counted, not the requested one. Delete can ask for the same
  // figure again, so adding and subtracting cancel out without storing a size beside each block.
  const auto size = static_cast<long long>(malloc_usable_size(p));
  // fetch_add returns the value from before the addition, so the size is added once more to get
  // the new total.
  const long long now = gLiveBytes.fetch_add(size) + size;
  long long peak = gPeakBytes.load();
  // Raises the peak only if this total is higher. When another thread gets in between, the failed
  // exchange reloads peak and the test runs again: with a total of 140 against 120 the peak
  // becomes 140, but if another thread has just stored 150 the loop ends.
  while (now > peak && !gPeakBytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

// Replaces the global operator for the whole program. The standard array forms call the
// single-object ones by default, so containers and arrays are counted alike, whereas memory taken
// straight from malloc is not.
[[gnu::noinline]] void* operator new(std::size_t n) {
  // malloc may return null for a request of zero bytes, while new must return a valid pointer;
  // asking for one byte keeps null as a sign of failure alone.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  noteAllocation(p);
  return p;
}
// The form that reports failure by returning null. Only a block really obtained is counted.
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  if (p) noteAllocation(p);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  // The size must be read before the block is freed, as the pointer is no longer valid afterwards.
  // Deleting null changes no count, and free ignores it.
  if (p) gLiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
// The size the compiler passes is not used: the count went up by the usable size, which may be
// larger, and has to go down by the same amount.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The samples with the generator's clicks and their analysis, used by both the spectral rows and
// the pipeline rows; the analysis is valid for exactly these samples.
struct SpectralTake {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis analysis;
};

// Built once on the first call and then only read. The memory it holds is already in the live
// count when a row takes its base, so it does not show up in the reported peaks.
const SpectralTake& spectralTake() {
  static const SpectralTake t = [] {
    zd::test::VoiceOptions o;
    o.seconds = 90.0;
    o.clicks = 5;
    SpectralTake m;
    m.samples = zd::test::makeVoice(o).samples;
    const auto count = static_cast<std::int64_t>(m.samples.size());
    m.analysis = zd::analysis::analyzeTake(m.samples.data(), count, nullptr, kRate);
    return m;
  }();
  return t;
}

void BM_SpectralFit_Survey(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  long long peakAbove = 0;
  int clicks = 0;
  for (auto _ : state) {
    zd::chain::Settings s;
    // The survey is handed these settings, so the voice pitch has to be in place before the call.
    s[zd::chain::idx::kResonanceF0] = zd::analysis::spectralVoiceF0(t.analysis.f0Median);
    const long long base = gLiveBytes.load();
    // Resetting the peak to the live count limits it to what follows. With 120 MiB live at the
    // start and 155 MiB at the highest point, the row reports 35 MiB.
    gPeakBytes.store(base);
    const zd::analysis::SpectralFacts f = zd::analysis::mapSpectrum(
        t.samples.data(), static_cast<std::int64_t>(t.samples.size()), t.analysis, s, kRate);
    // Read directly after the call, before anything else allocates, and kept as the largest over
    // all passes.
    peakAbove = std::max(peakAbove, gPeakBytes.load() - base);
    clicks = f.mouthClicks;
    benchmark::DoNotOptimize(s.values);
  }
  // The counter divides by 1048576, so 40 million bytes show as about 38.1.
  state.counters["peakMiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
  // To be read against the five clicks requested from the generator for this take.
  state.counters["clicks"] = clicks;
}
BENCHMARK(BM_SpectralFit_Survey)->Unit(benchmark::kMillisecond);

// Each pass assesses the take into new default settings, with genre 1 given as an argument and not
// through the block.
void BM_SpectralFit_AssessSpectrum(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  for (auto _ : state) {
    zd::chain::Settings s;
    zd::analysis::assessSpectrum(t.analysis, t.samples.data(), static_cast<std::int64_t>(t.samples.size()), 1, s,
                                 kRate);
    benchmark::DoNotOptimize(s.values);
  }
}
BENCHMARK(BM_SpectralFit_AssessSpectrum)->Unit(benchmark::kMillisecond);

void BM_SpectralFit_AnalyzeTake(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  for (auto _ : state) {
    zd::analysis::TakeAnalysis a =
        zd::analysis::analyzeTake(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), nullptr, kRate);
    benchmark::DoNotOptimize(a.f0Median);
  }
}
BENCHMARK(BM_SpectralFit_AnalyzeTake)->Unit(benchmark::kMillisecond);

// The fit pipeline's first five stages on the same 90 s take, each group of steps alone, and the
// whole call with its peak heap. Targets (shares of the whole fit's 15 s): the start values, hum
// list and de-clip within 0.3 s; the spectral stage (survey, two renders, re-analysis and tone
// fit) within 3 s; the front end with the plosive guard within 0.5 s; the call's peak heap under
// 200 MB. Run with --benchmark_filter='FitPipeline|SpectralFit_AnalyzeTake'.
struct PipelineState {
  zd::chain::Settings settings;
  zd::fit::FrontEndLevels levels;
  std::vector<float> working;  // after the start
};

// Runs the opening steps in pipeline order. The hum notches are fitted on the original samples;
// the flat tops are then looked for in the working copy, and the de-clip renders that copy with
// the settings findFlatTops was given, so the search has to come before the render.
PipelineState pipelineStart(const SpectralTake& t) {
  PipelineState p;
  p.settings[zd::chain::idx::kChainOn] = 1.0f;
  p.levels = zd::fit::setFrontEndStart(t.analysis, zd::fit::genreProfileFor(1), 0.0f, kRate, p.settings);
  const auto count = static_cast<std::int64_t>(t.samples.size());
  zd::fit::fitHumNotches(t.analysis, t.samples.data(), count, p.settings, kRate);
  p.working = t.samples;
  zd::analysis::findFlatTops(t.analysis, p.working, p.settings, kRate);
  zd::fit::renderDeClip(p.working, p.settings, kRate, zd::fit::renderBlockLength(kRate));
  return p;
}

void BM_FitPipeline_StartHumDeClip(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  for (auto _ : state) {
    PipelineState p = pipelineStart(t);
    benchmark::DoNotOptimize(p.working.data());
  }
}
BENCHMARK(BM_FitPipeline_StartHumDeClip)->Unit(benchmark::kMillisecond);

void BM_FitPipeline_SpectralStage(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  // The start is prepared once and copied for each pass with the clock stopped, since the spectral
  // stage and the tone fit change both the settings and the working audio.
  const PipelineState start = pipelineStart(t);
  const auto count = static_cast<std::int64_t>(t.samples.size());
  int renders = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PipelineState p = start;
    state.ResumeTiming();
    // The stage gets the original samples as well as the working audio, and its wish for a new
    // analysis is passed on to the tone fit, so the two calls have to stay in this order.
    const zd::fit::SpectralRun run =
        zd::fit::runSpectralStage(t.analysis, t.samples.data(), count, 1, p.settings, kRate, p.working);
    zd::fit::toneFitStage(t.analysis, p.working, run.reanalysisWanted, zd::fit::genreProfileFor(1), nullptr,
                          p.settings, nullptr, kRate, zd::fit::renderBlockLength(kRate));
    // Packs two results into one number: the renders in the units and a ten if a re-analysis was
    // wanted. Two renders with re-analysis give 12, which the counters below split into 2 and 1.
    // This holds while the stage makes fewer than ten renders.
    renders = run.renders + (run.reanalysisWanted ? 10 : 0);
    benchmark::DoNotOptimize(p.working.data());
  }
  state.counters["renders"] = renders % 10;
  state.counters["reanalysed"] = renders >= 10 ? 1 : 0;
}
BENCHMARK(BM_FitPipeline_SpectralStage)->Unit(benchmark::kMillisecond);

void BM_FitPipeline_FrontEndAndPlosive(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  PipelineState start = pipelineStart(t);
  // The tone stage runs once before the loop, without a re-analysis, so that the front end meets
  // fitted tone settings. The spectral stage is left out here.
  zd::fit::toneFitStage(t.analysis, start.working, false, zd::fit::genreProfileFor(1), nullptr, start.settings,
                        nullptr, kRate, zd::fit::renderBlockLength(kRate));
  const int block = zd::fit::renderBlockLength(kRate);
  for (auto _ : state) {
    state.PauseTiming();
    PipelineState p = start;
    state.ResumeTiming();
    zd::fit::FrontEndCopies copies;
    // The front end fills the copies, and the plosive guard then reads the delayed dry signal from
    // them; the guard cannot run first.
    zd::fit::renderFrontEnd(p.working, p.settings, kRate, block, 0.0f, copies);
    zd::fit::plosiveGuardStage(t.analysis, p.working, copies.delayedDry, p.settings, kRate, block,
                               p.levels.lowPitch);
    benchmark::DoNotOptimize(p.working.data());
  }
}
BENCHMARK(BM_FitPipeline_FrontEndAndPlosive)->Unit(benchmark::kMillisecond);

// Times the whole fit from default settings to rendered audio, and takes the peak heap the same
// way as the survey row.
void BM_FitPipeline_WholeCall(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  long long peakAbove = 0;
  for (auto _ : state) {
    zd::chain::Settings s;
    std::vector<float> rendered;
    const long long base = gLiveBytes.load();
    // The output vector is still empty when the base is taken, so the rendered audio counts
    // towards the peak, while the shared take does not. 200 million bytes would show as about
    // 190.7 in the counter.
    gPeakBytes.store(base);
    zd::fit::fitChain(s, t.analysis, t.samples.data(), static_cast<std::int64_t>(t.samples.size()), 1, nullptr,
                      kRate, 120.0, 0.0f, nullptr, &rendered, nullptr);
    peakAbove = std::max(peakAbove, gPeakBytes.load() - base);
    benchmark::DoNotOptimize(rendered.data());
  }
  state.counters["peakMiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FitPipeline_WholeCall)->Unit(benchmark::kMillisecond);

// The same call with every step timed: one counter per step (seconds per call), the budget 15 s
// in all with shares spectral 3, compressors 1.8, banks 2, de-esser 1, breaths 6, space 0.6 and
// every other step 1.
void BM_FitPipeline_StageTimes(benchmark::State& state) {
  const SpectralTake& t = spectralTake();
  // Declared outside the loop because the counters are filled from it after the last pass.
  zd::fit::FitStageTimes times;
  long long peakAbove = 0;
  for (auto _ : state) {
    zd::chain::Settings s;
    std::vector<float> rendered;
    const long long base = gLiveBytes.load();
    gPeakBytes.store(base);
    zd::fit::fitChain(s, t.analysis, t.samples.data(), static_cast<std::int64_t>(t.samples.size()), 1, nullptr,
                      kRate, 120.0, 0.0f, nullptr, &rendered, nullptr, &times);
    peakAbove = std::max(peakAbove, gPeakBytes.load() - base);
    benchmark::DoNotOptimize(rendered.data());
  }
  const auto calls = static_cast<double>(state.iterations());
  for (int i = 0; i < zd::fit::FitStageTimes::kSteps; ++i) {
    char name[48];
    // The library keeps its counters sorted by name, so the two-digit number in front puts them in
    // the order of the steps; without the leading zero, step 10 would come before step 2. A name
    // longer than 47 characters is cut.
    std::snprintf(name, sizeof name, "%02d %s s", i, zd::fit::FitStageTimes::kNames[i]);
    // Divided by the number of calls to give seconds per call; with the single iteration
    // registered below, the divisor is 1.
    state.counters[name] = times.seconds[i] / calls;
  }
  state.counters["peakMiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
}
// The iteration count is fixed at one, so the library does not repeat the long fit to gather more
// time.
BENCHMARK(BM_FitPipeline_StageTimes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The breath trial, the breath measure and the output level calibration on the same 90 s take,
// beside one rider pass and one compressor pass over it. Targets: a trial within 0.65 s, the
// measure within 30 ms, the calibration over its 90,000 block levels within 5 ms. Run with
// --benchmark_filter=BreathAndLevel.
zd::chain::Settings breathTrialSettings(const MeasureTake& m) {
  namespace idx = zd::chain::idx;
  // Works on a copy, so the shared take keeps its settings. It adds what a trial needs beyond the
  // first setup: the cleanup, the rider and the second compressor's threshold.
  zd::chain::Settings s = m.settings;
  s[idx::kCleanupThreshold] = -50.0f;
  s[idx::kCleanupRatio] = 2.0f;
  s[idx::kRiderTarget] = -18.0f;
  s[idx::kRiderRange] = 4.0f;
  s[idx::kRiderGate] = -50.0f;
  s[idx::kRiderSpeed] = 300.0f;
  s[idx::kComp2Threshold] = -30.0f;
  return s;
}

void BM_BreathAndLevel_BreathTrial(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  const zd::chain::Settings s = breathTrialSettings(m);
  zd::fit::BreathMarks marks;
  float voice = 0.0f, breath = 0.0f;
  std::size_t count = 0;
  // The breaths are marked once before the loop and lent to the context by pointer. The trial is
  // thus timed without finding them, and the marks have to live as long as the context.
  zd::fit::measureBreaths(m.take, m.samples, voice, breath, count, &marks);
  zd::fit::BreathTrialContext c{m.samples, m.take, kRate, s};
  c.lowCutBand[zd::chain::idx::kEqFrequency] = 90.0f;
  c.lowCutBand[zd::chain::idx::kEqSlope] = 18.0f;
  c.expanderRange = 6.0f;
  c.blockSize = m.blockSize;
  c.marks = &marks;
  for (auto _ : state) benchmark::DoNotOptimize(zd::fit::breathTrial(c, 6.0f));
}
BENCHMARK(BM_BreathAndLevel_BreathTrial)->Unit(benchmark::kMillisecond);

// Here the marks are part of the measured work, so they are built anew on every pass. The trial
// row, in contrast, reuses one set.
void BM_BreathAndLevel_MeasureBreaths(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::fit::BreathMarks marks;
    float voice = 0.0f, breath = 0.0f;
    std::size_t count = 0;
    benchmark::DoNotOptimize(zd::fit::measureBreaths(m.take, m.samples, voice, breath, count, &marks));
  }
}
BENCHMARK(BM_BreathAndLevel_MeasureBreaths)->Unit(benchmark::kMillisecond);

void BM_BreathAndLevel_CalibrateOutputLevel(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  zd::BlockLevels levels;
  // The levels are measured once in advance; the calibration itself works from them and never sees
  // the audio. 90,000 levels over 90 s are one for every 48 samples.
  zd::measureBlockLevels(levels, m.samples, kRate);
  state.counters["blocks"] = static_cast<double>(levels.peaks.size());
  zd::chain::Settings s = m.settings;
  s[zd::chain::idx::kOutputGain] = 4.0f;
  for (auto _ : state) benchmark::DoNotOptimize(zd::fit::calibrateOutputLevel({s, -14.0f}, levels));
}
BENCHMARK(BM_BreathAndLevel_CalibrateOutputLevel)->Unit(benchmark::kMillisecond);

void BM_BreathAndLevel_RiderPass(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  const zd::chain::Settings s = breathTrialSettings(m);
  for (auto _ : state) {
    // A new rider for each pass, so that no gain state is carried over from the end of the take to
    // its start.
    zd::chain::Rider rider;
    rider.prepare(1, kRate);
    rider.setSpeed(s[zd::chain::idx::kRiderSpeed]);
    rider.range = 4.0f;
    rider.lookahead = 1200;
    std::vector<float> x = m.samples;
    for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(m.blockSize)) {
      float* p = x.data() + at;
      // The last block may be shorter than the others, and the minimum keeps it inside the buffer:
      // 1000 samples would be processed as 480, 480 and 40. The rider takes an array of channel
      // pointers, and with one channel the address of p is that array.
      rider.process(&p, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m.blockSize), x.size() - at)));
    }
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_BreathAndLevel_RiderPass)->Unit(benchmark::kMillisecond);

// Fed in the same blocks as the rider row, so the two passes can be compared directly. Each pass
// sets up its own compressor and copies the take, because the processing is done in place.
void BM_BreathAndLevel_CompressorPass(benchmark::State& state) {
  const MeasureTake& m = measureTake();
  for (auto _ : state) {
    zd::CompressorCore c = zd::fit::fitCompressor(m.settings, zd::fit::FitCompressor::comp2, kRate, -30.0f);
    std::vector<float> x = m.samples;
    for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(m.blockSize)) {
      float* p = x.data() + at;
      c.process(&p, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m.blockSize), x.size() - at)));
    }
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_BreathAndLevel_CompressorPass)->Unit(benchmark::kMillisecond);

// ---- presets and the user's controls on a learned chain

// The first FX preset with both a plate and an echo: the dearest recipe.
const zd::fit::FxPreset& spaciousFxPreset() {
  for (const zd::fit::FxPreset& p : zd::fit::kFxPresets)
    if (p.recipe.plateLevel > -99.0f && p.recipe.echoLevel > -99.0f) return p;
  return zd::fit::kFxPresets[0];
}

// Applies one style preset and one FX preset to a learned chain. The learned chain and the voice
// model are made once and stay constant; the result goes into a separate block that each pass
// writes again.
void BM_PresetRecipes_StyleAndFx(benchmark::State& state) {
  const zd::chain::Settings learned = zd::fit::chainFromStyle(1, 1, 96.0);
  const zd::analysis::VoiceModel voice = zd::fit::syntheticVoiceModel(zd::fit::kFemaleVoice);
  const zd::fit::FxPreset& fx = spaciousFxPreset();
  zd::chain::Settings out;
  for (auto _ : state) {
    zd::fit::applyPresetRecipes(out, learned, &zd::fit::kStylePresets[0], 1, &fx, 1, 48000.0, voice);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PresetRecipes_StyleAndFx)->Unit(benchmark::kMillisecond);

void BM_PresetRecipes_PlateMeasureOfTheRecipe(benchmark::State& state) {
  const zd::fit::FxRecipe& r = spaciousFxPreset().recipe;
  // A high cut of 0 in the recipe means none is given, and 8000 Hz is used in its place, the value
  // the row at the cap also uses.
  const float highCut = r.plateHighCut > 0.0f ? r.plateHighCut : 8000.0f;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        zd::fit::measurePlate(r.plateSize, r.plateDecay, r.platePreDelay, r.plateLowCut, highCut, r.plateDamping));
}
BENCHMARK(BM_PresetRecipes_PlateMeasureOfTheRecipe)->Unit(benchmark::kMillisecond);

// The counterpart of the plate row for the same preset. A recipe without a low cut falls back to
// 350 Hz, as in the plain echo row.
void BM_PresetRecipes_EchoMeasureOfTheRecipe(benchmark::State& state) {
  const zd::fit::FxRecipe& r = spaciousFxPreset().recipe;
  for (auto _ : state)
    benchmark::DoNotOptimize(zd::fit::measureEcho(r.echoFeedback, r.echoCrossFeed,
                                                  r.echoLowCut > 0.0f ? r.echoLowCut : 350.0f, r.echoHighCut));
}
BENCHMARK(BM_PresetRecipes_EchoMeasureOfTheRecipe)->Unit(benchmark::kMillisecond);

void BM_PresetRecipes_StyleAndFxWithoutSpace(benchmark::State& state) {
  const zd::chain::Settings learned = zd::fit::chainFromStyle(1, 1, 96.0);
  const zd::analysis::VoiceModel voice = zd::fit::syntheticVoiceModel(zd::fit::kFemaleVoice);
  // Copied by value, since the next line changes the recipe and the table must stay as it is.
  zd::fit::FxPreset fx = spaciousFxPreset();
  // Both levels go below the -99 limit that spaciousFxPreset tests for, which marks plate and echo
  // as unused. The difference from the row with both effects shows what they add.
  fx.recipe.plateLevel = fx.recipe.echoLevel = -100.0f;
  zd::chain::Settings out;
  for (auto _ : state) {
    zd::fit::applyPresetRecipes(out, learned, &zd::fit::kStylePresets[0], 1, &fx, 1, 48000.0, voice);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PresetRecipes_StyleAndFxWithoutSpace)->Unit(benchmark::kMillisecond);

// Measures the user's controls on a ready chain: a tone amount, a saturation factor and a gain
// offset on the presence band. No audio is involved, so the time is given in microseconds.
void BM_UserControls_ApplyControls(benchmark::State& state) {
  zd::chain::Settings block = zd::fit::chainFromStyle(1, 1, 96.0);
  const zd::analysis::VoiceModel voice = zd::fit::syntheticVoiceModel(zd::fit::kFemaleVoice);
  zd::chain::Controls controls;
  controls.toneAmount = 1.2f;
  controls.saturationFactor = 1.5f;
  zd::chain::EqAdjust adjust;
  adjust.gainOffset[zd::chain::idx::kPresenceBand] = 2.0f;
  for (auto _ : state) {
    zd::fit::applyControls(block, controls, adjust, voice, 48000.0);
    benchmark::DoNotOptimize(block);
  }
}
BENCHMARK(BM_UserControls_ApplyControls)->Unit(benchmark::kMicrosecond);

void BM_PresetRecipes_SolveThresholdForReduction(benchmark::State& state) {
  float histogram[24];
  for (int j = 0; j < 24; ++j) {
    // A bell-shaped histogram centred between bins 11 and 12 with a spread of four bins. Dividing
    // by 10, close to 4 times the root of 2 pi, makes the 24 shares add up to about 1; the two
    // middle bins hold about 0.099 each.
    const double z = (j - 11.5) / 4.0;
    histogram[j] = static_cast<float>(std::exp(-0.5 * z * z) / 10.0);
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(zd::fit::solveThresholdForReduction(histogram, 0, -30.0f, 6.0f, 3.3f));
}
BENCHMARK(BM_PresetRecipes_SolveThresholdForReduction)->Unit(benchmark::kMicrosecond);

}  // namespace

// Expands to main, which reads the command line flags and runs the registered benchmarks that
// match the filter, or all of them when none is given.
BENCHMARK_MAIN();
