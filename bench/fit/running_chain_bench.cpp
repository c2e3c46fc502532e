// The running chain on a dummy plug-in with a learned slot, a stored take (a 6 s excerpt at
// 48 kHz), style preset 12 and FX preset 20. Targets: an idle compose step (nothing changed:
// the parameter reads, the EQ adjustments, one hash) within 20 us; the controls-only path
// within 1 ms; a full compose with one composed-side match render within 0.8 s. Beside them,
// the whole regular service pass when idle, and the match render alone (its share of the
// compose and its real-time factor are printed as ratios). --benchmark_filter=RunningChain.
#include "bench/dsp/dsp_bench_support.hpp"

#include <memory>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/SettingsLayout.hpp"
#include "core/ParamIndex.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/running/RenderLoudness.hpp"
#include "tests/core/service/RunningChainTestAccess.hpp"
#include "tests/core/TestPlugins.hpp"
#include "tests/support/VoiceGenerator.hpp"

namespace {

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::RunningChainTestAccess;
namespace idx = zd::chain::idx;
namespace param = zd::param;

constexpr double kRate = 48000.0;
constexpr double kExcerptSeconds = 6.0;

const std::vector<float>& excerpt() {
  static const std::vector<float> take = [] {
    zd::test::VoiceOptions o;
    o.seconds = kExcerptSeconds;
    o.seed = 17;
    return zd::test::makeVoice(o).samples;
  }();
  return take;
}

std::unique_ptr<ZandrelPlugin> learnedPlugin() {
  std::unique_ptr<ZandrelPlugin> p = DISTRHO::makeTestPlugin();
  zd::chain::Settings learned = zd::fit::chainFromStyle(0, 0, 90.0);
  learned[idx::kBuiltFromStyle] = 0.0f;
  for (int i = idx::kIntentTone; i <= idx::kRefitWanted; ++i) learned[i] = 0.0f;
  Access::setSlot(*p, 0, learned);
  const std::vector<float>& take = excerpt();
  Access::setTake(*p, take, zd::analysis::TakeAnalysis{}, kRate, 0, static_cast<int64_t>(take.size()));
  p->setParameterValue(param::kStylePreset, 12.0f);
  p->setParameterValue(param::kFxPreset, 20.0f);
  Access::updateChain(*p);  // composes, renders the learned side once and matches
  return p;
}

void BM_RunningChain_IdleCompose(benchmark::State& state) {
  auto p = learnedPlugin();
  const int generation = Access::published(*p).generation;
  for (auto _ : state) Access::updateChain(*p);
  if (Access::published(*p).generation != generation) state.SkipWithError("an idle step published");
}
BENCHMARK(BM_RunningChain_IdleCompose)->Unit(benchmark::kMicrosecond);

void BM_RunningChain_IdleServicePass(benchmark::State& state) {
  auto p = learnedPlugin();
  for (auto _ : state) p->servicePass();
}
BENCHMARK(BM_RunningChain_IdleServicePass)->Unit(benchmark::kMicrosecond);

void BM_RunningChain_ControlsOnly(benchmark::State& state) {
  auto p = learnedPlugin();
  const int generation = Access::published(*p).generation;
  int64_t n = 0;
  for (auto _ : state) {
    p->setParameterValue(param::kTone, (n++ % 2) != 0 ? 60.0f : 80.0f);
    Access::updateChain(*p);
  }
  if (Access::published(*p).generation - generation != n) state.SkipWithError("a controls step did not publish");
}
BENCHMARK(BM_RunningChain_ControlsOnly)->Unit(benchmark::kMicrosecond);

// An intent move makes every step a full compose; the learned side's loudness stays cached,
// so each one renders the composed side once.
void BM_RunningChain_FullCompose(benchmark::State& state) {
  auto p = learnedPlugin();
  const size_t entries = Access::levelMatches(*p).size();
  int64_t n = 0;
  for (auto _ : state) {
    p->setParameterValue(param::kIntentDistance, (n++ % 2) != 0 ? 10.0f : 20.0f);
    Access::updateChain(*p);
  }
  if (entries != 1 || Access::levelMatches(*p).size() != 1) state.SkipWithError("no level match ran");
}
BENCHMARK(BM_RunningChain_FullCompose)->Unit(benchmark::kMillisecond);

void BM_RunningChain_MatchRender(benchmark::State& state) {
  auto p = learnedPlugin();
  const zd::chain::Settings composed = Access::published(*p).block;
  const std::vector<float>& take = excerpt();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zd::fit::renderLoudness(composed, take.data(), static_cast<int64_t>(take.size()),
                                                     nullptr, nullptr, kRate));
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kExcerptSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RunningChain_MatchRender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zd::bench::runWithRatios(argc, argv,
                                  {{"BM_RunningChain_MatchRender", "BM_RunningChain_FullCompose", ""},
                                   {"BM_RunningChain_IdleCompose", "BM_RunningChain_IdleServicePass", ""}});
}
