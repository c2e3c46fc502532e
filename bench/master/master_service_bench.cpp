// The master service: an idle pass (a result published, the user's choices matching it), as
// the service loop runs it every 15 ms; the fingerprint of the thirteen master parameters;
// one correlation at 12 kHz (three 65,536-point real FFTs); and one vocal-side match against
// one active instance. Counters: allocations in the timed loop, and the bytes of a matcher
// set up at 12 kHz.
#include "bench/dsp/dsp_bench_support.hpp"

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "master/targeting/BuildSettings.hpp"
#include "master/analysis/Correlator.hpp"
#include "master/service/MasterService.hpp"
#include "master/service/PrefsFromParameters.hpp"
#include "master/service/VocalMatcher.hpp"

namespace {

using namespace zd::master;

std::vector<float> noise(std::size_t n, float amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-amplitude, amplitude);
  std::vector<float> x(n);
  for (float& v : x) v = u(gen);
  return x;
}

const MasterParameterValues kDefaults = {0, -14, -1, 1, 100, 1, 100, 1, 1, 1, 1, 100, 1};

void BM_IdleServicePass(benchmark::State& state) {
  SongListener listener;
  listener.prepare(48000.0);
  EntryList list;
  auto entry = list.add();
  MasterService service;
  const Prefs prefs = prefsFromParameters(kDefaults);
  Measurement m;
  m[measure::kValid] = 1.0f;
  m[measure::kIntegratedLufs] = -12.0f;
  m[measure::kSeconds] = 30.0f;
  m[measure::kActiveFrames] = 200.0f;
  m.sanitize();
  ChainSettings s;
  buildSettings(s, m, prefs);
  // An idle pass that compares the chain with the choices, not one cut short by a chain that is off.
  if (s[settings::kOn] < 0.5f || !settingsMatchPrefs(s, prefs)) state.SkipWithError("the built chain does not match its choices");
  service.publish(m, s, VocalInMix(), false, listener, *entry, prefs);
  const std::atomic<bool> stop{false};
  const MasterService::StatusSink sink = [](const std::string&) {};
  const int published = service.publishCount.load();
  {
    zd::bench::AllocationScope allocations(state);
    for (auto _ : state) {
      // As the plug-in builds the inputs: the choices from the parameters, the clock.
      service.pass({listener, list, *entry, prefsFromParameters(kDefaults), 48000.0, sink, stop,
                    MasterService::Clock::now()});
    }
  }
  if (service.publishCount.load() != published) state.SkipWithError("the idle pass published");
}

void BM_ParameterHash(benchmark::State& state) {
  MasterParameterValues v = kDefaults;
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(prefsHash(prefsFromParameters(v)));
  }
}

void BM_FindLag12k(benchmark::State& state) {
  Correlator c;
  c.init(48000, 6000);
  const auto vocal = noise(48000, 0.3f, 1);
  std::vector<float> mix(vocal.size());
  for (std::size_t i = 100; i < mix.size(); ++i) mix[i] = 0.5f * vocal[i - 100];
  state.counters["fft_size"] = c.fftSize();
  zd::bench::AllocationScope allocations(state);
  for (auto _ : state) benchmark::DoNotOptimize(c.findLag(mix, vocal, true));
}

void BM_VocalMatchOneInstance(benchmark::State& state) {
  EntryList list;
  auto own = list.add();
  auto master = list.add();
  for (Entry* e : {own.get(), master.get()}) {
    e->prepare(48000.0);  // 12 kHz rings
    e->activeFlag.store(1);
  }
  master->masterFlag.store(1);
  const auto v = noise(72000, 0.2f, 2);
  const auto bed = noise(72000, 0.2f, 3);
  std::vector<float> mix(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) mix[i] = v[i] + bed[i];
  own->append(v.data(), static_cast<int>(v.size()), 4 * 72000 - 1);
  master->append(mix.data(), static_cast<int>(mix.size()), 4 * 72000 - 1);
  VocalMatcher matcher;
  matcher.matchAsVocal(list, own.get(), 0);  // sets the matcher up
  std::int64_t t = 0;
  for (auto _ : state) matcher.matchAsVocal(list, own.get(), t += 1000);
  if (matcher.result().matched != 1) state.SkipWithError("no match");
  state.counters["matcher_bytes"] = static_cast<double>(matcher.bytes());
  state.counters["matcher_MB"] = static_cast<double>(matcher.bytes()) / 1e6;
  // Of which the FFT plan's tables and the correlator's seven vectors.
  state.counters["correlator_MB"] = static_cast<double>(matcher.correlator().bytes()) / 1e6;
}

BENCHMARK(BM_IdleServicePass)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ParameterHash)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FindLag12k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VocalMatchOneInstance)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return zd::bench::runWithRatios(argc, argv, {}); }
