// Analysis and preparation of one take: the analysis, a first preparation (the clean-up
// stages rebuilt), a preparation after a level change (the clean-up stages cached) and one
// after a target change (the stages before the loudness kept too), each on 1, 2, 4 and
// all cores (threads:0). The take is the WAV named by VORA_BENCH_TAKE
// (bench/compare_ffmpeg.sh makes one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "zuzo/file/AudioFile.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

namespace {

// Times analysis and preparation of a take read from a file, from a fresh state and with earlier
// work kept. One analysed session is made on first need and then only copied, so each preparation
// benchmark starts from the same analysis without paying for it in the timed loop. A missing path,
// an unreadable file or a failed analysis travels back as text, and the benchmark is skipped with
// it. The thread count is set from the benchmark's argument before any preparation runs.
bool readBenchTake(zd::AudioBuffer& take, std::string& why) {
  const char* path = std::getenv("VORA_BENCH_TAKE");
  if (path == nullptr || *path == '\0') {
    why = "set VORA_BENCH_TAKE to a WAV file";
    return false;
  }
  zd::AudioFileInfo info;
  if (!zd::readAudioFile(path, take, info, why, nullptr, 1200.0)) return false;
  return true;
}

const zd::prep::Session* analysedTake(std::string& why) {
  // Static like the session, because the initializer runs only once: later calls after a failure
  // must still be able to report its reason.
  static std::string failure;
  static std::unique_ptr<zd::prep::Session> session = [] {
    auto s = std::make_unique<zd::prep::Session>();
    zd::AudioBuffer take;
    std::string message;
    if (!readBenchTake(take, failure) || !zd::prep::analyzeTake(*s, take, message, zd::prep::Progress{})) {
      // A read error is already in failure and is kept; only a failed analysis leaves it empty and
      // supplies its own message.
      if (failure.empty()) failure = message;
      // The null pointer is cached too, so a failed load is not tried again for each thread count.
      s.reset();
    }
    return s;
  }();
  why = failure;
  return session.get();
}

void BM_AnalyseTake(benchmark::State& state) {
  zd::AudioBuffer take;
  std::string why;
  if (!readBenchTake(take, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Each run gets its own samples and an empty session, both made while the clock is paused.
    zd::AudioBuffer copy = take;
    auto session = std::make_unique<zd::prep::Session>();
    std::string message;
    state.ResumeTiming();
    benchmark::DoNotOptimize(zd::prep::analyzeTake(*session, copy, message, zd::prep::Progress{}));
  }
}
BENCHMARK(BM_AnalyseTake)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstPrepare(benchmark::State& state) {
  zd::prep::setPrepareThreads(static_cast<int>(state.range(0)));
  std::string why;
  const zd::prep::Session* analysed = analysedTake(why);
  if (analysed == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Copying the session that has only been analysed gives each iteration a start without results
    // from an earlier preparation.
    auto session = std::make_unique<zd::prep::Session>(*analysed);
    zd::prep::Result result;
    state.ResumeTiming();
    benchmark::DoNotOptimize(zd::prep::prepareTake(*session, zd::prep::Settings{}, result, zd::prep::Progress{}));
  }
}
BENCHMARK(BM_FirstPrepare)->Unit(benchmark::kMillisecond)->Iterations(2)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0);

// Prepares once with the defaults, then times the runs that alternate `field` between two values.
void preparedAgain(benchmark::State& state, float zd::prep::Settings::*field, float a, float b) {
  zd::prep::setPrepareThreads(static_cast<int>(state.range(0)));
  std::string why;
  const zd::prep::Session* analysed = analysedTake(why);
  if (analysed == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  // One session serves all iterations here, so the stages kept from the previous run can be
  // reused.
  auto session = std::make_unique<zd::prep::Session>(*analysed);
  zd::prep::Result result;
  zd::prep::prepareTake(*session, zd::prep::Settings{}, result, zd::prep::Progress{});
  zd::prep::Settings settings;
  float value = a;
  for (auto _ : state) {
    settings.*field = value;
    // Alternating makes each timed run differ from the one before in this field: level goes 0.5,
    // 1.0, 0.5 over three iterations. The exact float comparison works because value is only ever
    // assigned a or b.
    value = value == a ? b : a;
    benchmark::DoNotOptimize(zd::prep::prepareTake(*session, settings, result, zd::prep::Progress{}));
  }
}

void BM_CachedPrepare(benchmark::State& state) { preparedAgain(state, &zd::prep::Settings::level, 0.5f, 1.0f); }
BENCHMARK(BM_CachedPrepare)->Unit(benchmark::kMillisecond)->Iterations(3)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0);

void BM_TargetPrepare(benchmark::State& state) { preparedAgain(state, &zd::prep::Settings::targetLufs, -14.0f, -18.0f); }
BENCHMARK(BM_TargetPrepare)->Unit(benchmark::kMillisecond)->Iterations(3)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
