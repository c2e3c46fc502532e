// Cost of the state texts and of the chain store's per-pass check. The check runs on every
// service pass (about every 15 ms) and should cost one lock of the settings-file mutex and a
// few integer reads; the texts are built only when a write is due or the host saves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/files/AppSettings.hpp"
#include "core/files/ChainFile.hpp"
#include "core/files/ChainStore.hpp"
#include "core/Parameters.hpp"
#include "core/state/StateKeys.hpp"
#include "core/ZandrelPlugin.hpp"
#include "tests/core/TestPlugins.hpp"

namespace {

// The per-pass decision as autosaveChain makes it when nothing is due.
void BM_ChainCheckNothingDue(benchmark::State& state) {
  zd::ChainWriteGate gate;
  std::atomic<uint32_t> changes{5};
  std::atomic<int> learned{1};
  gate.savedFingerprint = zd::chainFingerprint(5, 1, 0);  // the file is current
  for (auto _ : state) {
    const auto now = std::chrono::steady_clock::now();
    bool autosave;
    {
      std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
      zd::loadAppSettings();
      autosave = zd::appSettings().autosave;
    }
    const zd::ChainWriteGate::Conditions c{true, autosave, changes.load(), false};
    benchmark::DoNotOptimize(gate.check(zd::chainFingerprint(changes.load(), static_cast<uint32_t>(learned.load()), 0), now, c));
  }
}
BENCHMARK(BM_ChainCheckNothingDue);

void BM_SetsText(benchmark::State& state) {
  auto plugin = DISTRHO::makeTestPlugin();
  const std::string text = plugin->getState("sets");
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(plugin->getState("sets"));
    } else {
      plugin->setState("sets", text.c_str());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SetsText)->Arg(0)->Arg(1);

// The whole chain-file text: 426 parameters and the seven keys (what a due write builds).
void BM_ChainFileText(benchmark::State& state) {
  auto plugin = DISTRHO::makeTestPlugin();
  for (auto _ : state) {
    zd::ChainFileRecord record;
    record.name = "Lead";
    record.saved = "2026-03-01 14:05:09";
    record.plugin = "2.6.8";
    record.source = "file";
    char symbol[64];
    for (uint32_t i = 1; i < zd::kParamCount; ++i) {
      zd::parameterSymbol(i, symbol, sizeof symbol);
      record.parameters.push_back({symbol, plugin->getParameterValue(i)});
    }
    for (const char* key : {"sets", "reference", "model", "levels", "zuzo", "suite", "master"}) {
      std::string v = plugin->getState(key);
      if (!v.empty()) record.state.push_back({key, std::move(v)});
    }
    benchmark::DoNotOptimize(zd::formatChainFile(record));
  }
}
BENCHMARK(BM_ChainFileText);

}  // namespace

BENCHMARK_MAIN();
