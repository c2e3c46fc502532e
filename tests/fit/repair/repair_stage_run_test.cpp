// The fit pipeline's spectral stage: the renders through the chain's spectral repair, the
// resonance make-up map and the choice of analysis for the tone fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "chain/repair/Repair.hpp"
#include "chain/StageSetup.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/repair/RepairRender.hpp"
#include "fit/repair/RepairStageRun.hpp"
#include "fit/tone/ToneFit.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;
constexpr int kPoints = chain::Spectral::kPoints;

TEST(SpectralStageRun, MakeupMapIsTheHeldMedianOfSevenMeans) {
  struct Case {
    const char* name;
    std::vector<float> means;  // per point; the rest 0
    std::int64_t frames;
    int point;
    float expected;
  };
  std::vector<float> plateau(kPoints, 0.0f);
  std::fill(plateau.begin() + 20, plateau.begin() + 30, 5.0f);
  std::vector<float> spike(kPoints, 0.0f);
  spike[25] = 5.0f;
  std::vector<float> small(kPoints, 0.0f);
  std::fill(small.begin() + 20, small.begin() + 30, 0.29f);
  std::vector<float> kept(kPoints, 0.0f);
  std::fill(kept.begin() + 20, kept.begin() + 30, 0.3f);
  // At the first point the window is points 0..3; of four values the upper median counts.
  std::vector<float> edge(kPoints, 0.0f);
  edge[0] = 1.0f, edge[1] = 2.0f, edge[2] = 0.5f, edge[3] = 0.4f;
  const Case cases[] = {
      {"plateau held to 3", plateau, 4, 25, 3.0f},
      {"plateau edge: four of seven", plateau, 4, 23, 3.0f},
      {"plateau edge: three of seven", plateau, 4, 18, 0.0f},
      {"lone spike", spike, 4, 25, 0.0f},
      {"under 0.3", small, 4, 25, 0.0f},
      {"0.3 kept", kept, 4, 25, 0.3f},
      {"upper median at the end", edge, 4, 0, 1.0f},
      {"no frames", plateau, 0, 25, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double sums[kPoints];
    for (int k = 0; k < kPoints; ++k) sums[k] = static_cast<double>(c.means[static_cast<std::size_t>(k)]) * 4.0;
    float out[kPoints];
    std::fill(out, out + kPoints, -1.0f);
    analysis::smoothBandMakeup(sums, c.frames, out);
    EXPECT_FLOAT_EQ(out[c.point], c.expected);
    for (const float v : out) EXPECT_TRUE(v == 0.0f || (v >= 0.3f && v <= 3.0f)) << v;
  }
}

TEST(SpectralStageRun, MakeupPeakIsTheFirstOfEqualMaxima) {
  float map[kPoints] = {};
  EXPECT_EQ(fit::makeupPeak(map).db, 0.0f);
  map[10] = 1.5f;
  map[20] = 1.5f;
  map[5] = 0.7f;
  const fit::MakeupPeak peak = fit::makeupPeak(map);
  EXPECT_EQ(peak.db, 1.5f);
  EXPECT_EQ(peak.point, 10);
}

std::unique_ptr<chain::Spectral> processorFor(const chain::Settings& s) {
  auto p = std::make_unique<chain::Spectral>();
  p->prepare(1, kRate);
  chain::setSpectral(*p, s, true);
  return p;
}

std::vector<float> noiseAndTone(std::size_t n) {
  std::vector<float> x(n);
  std::uint32_t seed = 5;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = 0.01 * (2.0 * ((seed >> 8) / 16777216.0) - 1.0);
    x[i] = static_cast<float>(noise + 0.2 * std::sin(2.0 * std::numbers::pi * 900.0 * static_cast<double>(i) / kRate));
  }
  return x;
}

TEST(SpectralStageRun, RenderCompensatedRemovesTheProcessorDelay) {
  // A processor that does not repair reconstructs its input: with the delay removed the render
  // gives the signal back in place.
  {
    chain::Settings off;  // the repair is switched off in the default block
    const std::vector<float> x = noiseAndTone(20000);
    std::vector<float> y = x;
    analysis::renderCompensated(*processorFor(off), y);
    ASSERT_EQ(y.size(), x.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::fabs(y[i] - x[i]));
    EXPECT_LT(worst, 1e-5f);
  }
  // A repairing processor: the result is the processor's output over the signal and a tail of
  // latency zeros, read from one latency on, whether the signal is longer or shorter than it.
  chain::Settings on;
  on[idx::kChainOn] = 1.0f;
  on[idx::kSpectralOn] = 1.0f;
  on[idx::kNoiseDepth] = 12.0f;
  on[idx::kNoiseAllowed] = 1.0f;
  for (const std::size_t n : {std::size_t{9000}, std::size_t{700}}) {
    SCOPED_TRACE(n);
    const std::vector<float> x = noiseAndTone(n);
    std::vector<float> y = x;
    auto a = processorFor(on);
    const auto latency = static_cast<std::size_t>(a->latency());
    analysis::renderCompensated(*a, y);

    std::vector<float> whole = x;
    whole.resize(n + latency, 0.0f);
    auto b = processorFor(on);
    b->process(AudioBlock{{whole.data(), whole.data()}}, static_cast<int>(whole.size()));
    ASSERT_EQ(y.size(), n);
    EXPECT_TRUE(std::equal(y.begin(), y.end(), whole.begin() + static_cast<std::ptrdiff_t>(latency)));
  }
}

// The synthetic voice with seven steady tones a sixth of an octave apart from `firstHz`, each at
// toneDb, ringing with the voice (a resonance sounds while the voice does; a tone held through
// the pauses is a whine, the hum notches' job): depending on level and place the survey leaves
// the repair off, repairs only noise, or finds resonances whose cut is narrow or broad.
struct Fixture {
  std::vector<float> samples;
  analysis::TakeAnalysis take;
};

Fixture voiceWithTones(double toneDb, double firstHz, double noiseDb = -120.0) {
  test::VoiceOptions o;
  o.seconds = 8.0;
  o.noiseDb = noiseDb;
  Fixture f;
  f.samples = test::makeVoice(o).samples;
  const double a = std::pow(10.0, toneDb / 20.0);
  // The voice's envelope: 10 ms blocks within 40 dB of the loudest, eased over 5 ms.
  constexpr std::size_t kBlock = 480;
  std::vector<double> blockEnergy(f.samples.size() / kBlock + 1, 0.0);
  for (std::size_t i = 0; i < f.samples.size(); ++i) blockEnergy[i / kBlock] += double(f.samples[i]) * f.samples[i];
  const double loudest = *std::max_element(blockEnergy.begin(), blockEnergy.end());
  double gate = 0.0;
  const double ease = 1.0 - std::exp(-1.0 / (0.005 * kRate));
  for (std::size_t i = 0; i < f.samples.size(); ++i) {
    gate += ((blockEnergy[i / kBlock] > 1e-4 * loudest ? 1.0 : 0.0) - gate) * ease;
    for (int k = 0; k < 7; ++k) {
      const double hz = firstHz * std::exp2(k / 6.0);
      const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate + k;
      f.samples[i] += static_cast<float>(gate * a * std::sin(phase));
    }
  }
  f.take = analysis::analyzeTake(f.samples.data(), static_cast<std::int64_t>(f.samples.size()), nullptr, kRate);
  return f;
}

TEST(SpectralStageRun, RendersAndMapFollowTheRepairAndItsCut) {
  struct Case {
    const char* name;
    double toneDb, firstHz, noiseDb;
    int renders;
    bool resonance;  // the fit asks for a resonance cut
    bool map;        // the make-up map is written non-zero
  };
  const Case cases[] = {
      {"repair off", -40.0, 700.0, -120.0, 0, false, false},
      {"room noise only: depth 0", -40.0, 1500.0, -60.0, 1, false, false},
      {"narrow cut: map under 0.3", -28.0, 700.0, -120.0, 1, true, false},
      {"broad cut: second render", -28.0, 1500.0, -120.0, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Fixture f = voiceWithTones(c.toneDb, c.firstHz, c.noiseDb);
    ASSERT_TRUE(f.take.valid);
    const auto count = static_cast<std::int64_t>(f.samples.size());
    const chain::Settings defaults;
    chain::Settings s;
    s[idx::kChainOn] = 1.0f;
    // W arrives changed by an earlier stage (here halved): a second render must not keep that.
    std::vector<float> w = f.samples;
    for (float& v : w) v *= 0.5f;
    const std::vector<float> arrived = w;
    const fit::SpectralRun run = fit::runSpectralStage(f.take, f.samples.data(), count, 1, s, kRate, w);

    ASSERT_EQ(run.renders, c.renders);
    EXPECT_EQ(s[idx::kResonanceDepth] > 0.0f, c.resonance);
    const float* map = &s[idx::kResonanceMakeup];
    const bool mapSet = std::any_of(map, map + kPoints, [](float v) { return v != 0.0f; });
    EXPECT_EQ(mapSet, c.map);
    ASSERT_EQ(w.size(), f.samples.size());
    if (c.renders == 0) {
      EXPECT_FALSE(run.reanalysisWanted);
      EXPECT_TRUE(std::equal(map, map + kPoints, &defaults[idx::kResonanceMakeup]));
      EXPECT_EQ(w, arrived);
      continue;
    }
    EXPECT_TRUE(run.reanalysisWanted);  // every repairing fixture cuts more than 0.3 dB
    // The last render again, from what it must have started from, through a processor set
    // from the finished block.
    std::vector<float> expected = c.renders == 2 ? f.samples : arrived;
    auto p = processorFor(s);
    analysis::renderCompensated(*p, expected);
    EXPECT_EQ(w, expected);
    EXPECT_EQ(s[idx::kSpectralPeaks], p->resonanceCutMax);
    EXPECT_EQ(s[idx::kSpectralPeaks + 1], p->noiseReductionMax);
    EXPECT_EQ(s[idx::kSpectralPeaks + 2], p->breathReductionMax);
  }
}

TEST(SpectralStageRun, ToneFitFallsBackToTheTakeWhenTheReanalysisIsInvalid) {
  const Fixture f = voiceWithTones(-40.0, 1500.0);
  const fit::GenreProfile& row = fit::genreProfileFor(1);
  chain::Settings base;
  base[idx::kChainOn] = 1.0f;
  base[idx::kGenre] = 1.0f;
  base.eqBand(idx::kLowCutBand)[idx::kEqFrequency] = 90.0f;

  chain::Settings direct = base;
  fit::fitTone(f.take, row, nullptr, direct, nullptr);

  chain::Settings fallback = base;
  const std::vector<float> tooShort(f.samples.begin(), f.samples.begin() + 10000);  // under four frames
  EXPECT_FALSE(fit::toneFitStage(f.take, tooShort, true, row, nullptr, fallback, nullptr, kRate, 480));
  EXPECT_TRUE(std::equal(direct.values, direct.values + chain::Settings::kSize, fallback.values));

  chain::Settings again = base;
  EXPECT_TRUE(fit::toneFitStage(f.take, f.samples, true, row, nullptr, again, nullptr, kRate, 480));
}

}  // namespace
}  // namespace zd
