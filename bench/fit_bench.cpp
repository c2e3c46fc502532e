// The tone fit on the 104-centre grid at 48 kHz. Targets: fitTone within 150 ms,
// solveEqBands with six bands within 0.6 ms. Beside them, the same solve designing
// each band's sections again at every centre (what the solver saves by designing
// once per band and gain), and one zd::designBiquad call. Run with
// --benchmark_filter=ToneFit.
// The high bank fit on a 90 s synthetic voice at 48 kHz (target within 2 s), with beside it
// the bank simulation's construction, one simulated gain pass and one render of the take
// through the real bank; --benchmark_filter=BankFit.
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
#include "fit/bank/BandBankFit.hpp"
#include "fit/bank/BankLayout.hpp"
#include "fit/bank/BankRender.hpp"
#include "fit/bank/BankSim.hpp"
#include "fit/bank/BankStages.hpp"
#include "fit/bank/BankTargets.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "tests/analysis/VoiceGenerator.hpp"

namespace {

constexpr double kRate = 48000.0;

double bump(double f, double centre, double height, double widthOctaves) {
  const double z = std::log2(f / centre) / widthOctaves;
  return height * std::exp(-0.5 * z * z);
}

// A take on the analyzer's grid (50 2^(k/12) Hz up to 20 kHz: 104 centres) whose
// tone spectrum departs from the pop curve in the body, mud, presence and air,
// with two rings.
zd::analysis::TakeAnalysis benchTake() {
  const zd::fit::GenreProfile& genre = zd::fit::kGenreProfiles[1];
  zd::analysis::TakeAnalysis take;
  take.valid = true;
  take.sampleRate = kRate;
  take.f0Median = 190.0f;
  take.f0P10 = 150.0f;
  take.upperLimit = 16000.0f;
  take.sibilantFrames = 40;
  take.sibilanceFrequency = 6800.0f;
  for (int k = 0;; ++k) {
    const double f = 50.0 * std::exp2(k / 12.0);
    if (f > 20000.0) break;
    take.bandCentres.push_back(static_cast<float>(f));
    const double deviation =
        bump(f, 260, 3, 0.4) + bump(f, 450, 5, 0.3) - bump(f, 3200, 4, 0.5) - bump(f, 9000, 3, 0.6);
    take.toneSpectrum.push_back(
        static_cast<float>(zd::thirdOctaveCurveAt(genre.toneCurve, static_cast<float>(f)) + deviation));
  }
  take.resonances = {{2400.0f, 5.0f, 6.0f, 9.0f}, {4100.0f, 4.0f, 7.0f, 8.0f}};
  return take;
}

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
  c.correction = plan.correction;
  c.bands = zd::fit::toneBandSet(plan.anchors, plan.regions, plan.correction, plan.row, kRate);
  return c;
}

// The solve as its rule reads literally: every band designed anew for every centre,
// at its gain and a probe step above, in each of the ten iterations.
void solveDesigningPerCentre(std::vector<zd::fit::ToneBand>& bands, const zd::fit::ToneCorrection& c) {
  const int n = static_cast<int>(bands.size());
  double gain[8] = {};
  auto kind = [](std::int32_t type) {
    return type == 1 ? zd::BiquadType::lowShelf : (type == 2 ? zd::BiquadType::highShelf : zd::BiquadType::bell);
  };
  auto db = [&](const zd::fit::ToneBand& b, double g, double f) {
    if (!(std::fabs(g) >= 1e-4)) return 0.0;
    const zd::BiquadCoeffs s = zd::designBiquad(kind(b.type), kRate, b.freq, b.q, g);
    const double w = 2.0 * std::numbers::pi * f / kRate;
    return zd::fit::sectionDb(s, std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w));
  };
  for (int iteration = 0; iteration < 10; ++iteration) {
    double a[8][8] = {}, y[8] = {};
    for (std::size_t k = 0; k < c.grid.size(); ++k) {
      if (!(c.weights[k] > 0.0)) continue;
      double j[8], model = 0.0;
      for (int b = 0; b < n; ++b) {
        const double r = db(bands[b], gain[b], c.grid[k]);
        j[b] = (db(bands[b], gain[b] + 0.5, c.grid[k]) - r) * 2.0;
        model += r;
      }
      for (int b = 0; b < n; ++b) {
        y[b] += c.weights[k] * j[b] * (c.correction[k] - model);
        for (int d = 0; d < n; ++d) a[b][d] += c.weights[k] * j[b] * j[d];
      }
    }
    for (int b = 0; b < n; ++b) {
      y[b] -= 0.06 * a[b][b] * gain[b];
      a[b][b] *= 1.06;
    }
    for (int col = 0; col < n; ++col) {
      int p = col;
      for (int r = col + 1; r < n; ++r) {
        if (std::fabs(a[r][col]) > std::fabs(a[p][col])) p = r;
      }
      if (std::fabs(a[p][col]) < 1e-12) continue;
      for (int d = 0; d < n; ++d) std::swap(a[p][d], a[col][d]);
      std::swap(y[p], y[col]);
      for (int r = 0; r < n; ++r) {
        if (r == col) continue;
        const double f = a[r][col] / a[col][col];
        for (int d = 0; d < n; ++d) a[r][d] -= f * a[col][d];
        y[r] -= f * y[col];
      }
    }
    for (int b = 0; b < n; ++b) {
      const double step = std::fabs(a[b][b]) > 1e-12 ? y[b] / a[b][b] : 0.0;
      gain[b] = std::fmin(std::fmax(gain[b] + step, double{bands[b].minGain}), double{bands[b].maxGain});
    }
  }
  for (int b = 0; b < n; ++b) bands[b].gain = static_cast<float>(gain[b]);
}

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
  std::vector<zd::fit::ToneBand> once = c.bands;
  zd::fit::solveEqBands(once, c.correction.grid, c.correction.correction, c.correction.weights, kRate);
  for (auto _ : state) {
    solveDesigningPerCentre(c.bands, c.correction);
    benchmark::DoNotOptimize(c.bands.data());
  }
  // The two forms must agree: the saving is in the designs alone.
  double largest = 0.0;
  for (std::size_t b = 0; b < once.size(); ++b) largest = std::fmax(largest, std::fabs(once[b].gain - c.bands[b].gain));
  state.counters["max_gain_diff_dB"] = largest;
}
BENCHMARK(BM_ToneFit_SolveDesigningPerCentre)->Unit(benchmark::kMicrosecond);

void BM_ToneFit_DesignBiquad(benchmark::State& state) {
  double gain = 4.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(gain);
    zd::BiquadCoeffs c = zd::designBiquad(zd::BiquadType::bell, kRate, 1000.0, 1.4, gain);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_ToneFit_DesignBiquad)->Unit(benchmark::kMicrosecond);

// --- Band bank fit ---------------------------------------------------------------------

// 90 s of the synthetic voice with esses 10 dB over their natural level, its analysis and
// the laid-out high bank; made once.
struct BankTake {
  std::vector<float> samples;
  zd::analysis::TakeAnalysis take;
  zd::chain::Settings settings;
};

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

constexpr std::int32_t kBankBlock = 480;

void BM_BankFit_HighBank(benchmark::State& state) {
  const BankTake& t = bankTake();
  int renders = 0;
  const zd::fit::BankRender counting = [&](std::vector<float>& x, std::int32_t block, const float* bands,
                                           std::int32_t count, const zd::chain::BankTiming& timing, double rate,
                                           std::vector<float>& reductions) {
    ++renders;
    zd::fit::renderThroughBank(x, block, bands, count, timing, rate, reductions);
  };
  int fits = 0;
  for (auto _ : state) {
    zd::chain::Settings s = t.settings;
    std::vector<float> work = t.samples;
    // The pipeline's call, with its render counted.
    zd::fit::BankProbe probe;
    zd::fit::prepareBankProbe(probe, t.take, t.samples, kRate);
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
  state.counters["renders_per_fit"] = fits ? static_cast<double>(renders) / fits : 0.0;
  state.counters["take_s"] = static_cast<double>(t.samples.size()) / kRate;
}
BENCHMARK(BM_BankFit_HighBank)->Unit(benchmark::kMillisecond);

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
  const zd::fit::BankSim sim(t.samples, bands, 8, zd::chain::kHighBankTiming, false, kRate);
  float record[8];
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
  for (int b = 0; b < 8; ++b) {
    float* r = s.bankBand(zd::chain::idx::kFirstHighBankBand + b);
    r[zd::chain::idx::kBankVowelRange] = 2.0f;
    r[zd::chain::idx::kBankVowelThreshold] = -5.0f;
    r[zd::chain::idx::kBankSibilanceRange] = 5.0f;
    r[zd::chain::idx::kBankSibilanceThreshold] = -8.0f;
  }
  std::vector<float> reductions;
  for (auto _ : state) {
    std::vector<float> work = t.samples;
    zd::fit::renderThroughBank(work, kBankBlock, s.bankBand(zd::chain::idx::kFirstHighBankBand), 8,
                               zd::chain::kHighBankTiming, kRate, reductions);
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_BankFit_RealBankRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
