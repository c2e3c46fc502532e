// The master's loudness targeting at 48 kHz stereo, as a share of real time (rt_ratio = CPU
// time / audio time, x_realtime its inverse): a song file in whole-song mode (60 s, one
// excerpt), and a song heard live (six 6 s excerpts of the same song, each prediction three
// limiter renders). Counters: the predictions each run took, and the bytes the targeting
// asked the allocator for per byte of its excerpts (one rendered copy is 1.0).
#include "bench/dsp/dsp_bench_support.hpp"

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "master/targeting/BuildSettings.hpp"
#include "master/targeting/LoudnessTargeting.hpp"
#include "master/analysis/SongAnalyzer.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr double kSongSeconds = 60.0;

// A song-like mix whose level moves between quiet verses and loud choruses every 8 s: a kick
// and bass pulse, a chord, noise for the hats, a little width.
std::vector<float> songLike(std::size_t frames, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double section = std::fmod(t, 16.0) < 8.0 ? 0.4 : 1.0;
    const double beat = std::fmod(t, 0.5);
    const double kick = std::exp(-beat * 18.0) * std::sin(2.0 * M_PI * (55.0 + 90.0 * std::exp(-beat * 30.0)) * beat);
    double chord = 0.0;
    for (double f : {220.0, 277.2, 329.6, 440.0}) chord += std::sin(2.0 * M_PI * f * t + seed);
    const double hat = std::fmod(t, 0.125) < 0.02 ? 0.08 * noise(gen) : 0.01 * noise(gen);
    x[i] = static_cast<float>(section * (0.4 * kick + 0.06 * chord + hat));
  }
  return x;
}

struct Song {
  zd::master::Excerpt whole;
  zd::master::Measurement measured;
  zd::master::ChainSettings built;
};

const Song& song() {
  static const Song s = [] {
    Song out;
    const auto frames = static_cast<std::size_t>(kSongSeconds * kRate);
    out.whole.left = songLike(frames, 1);
    out.whole.right = songLike(frames, 2);
    zd::master::SongAnalyzer a;
    a.prepare(kRate);
    for (std::size_t at = 0; at < frames; at += 1024) {
      a.process(out.whole.left.data() + at, out.whole.right.data() + at,
                static_cast<int>(std::min<std::size_t>(1024, frames - at)));
    }
    a.measure(out.measured);
    zd::master::buildSettings(out.built, out.measured, zd::master::Prefs{});
    return out;
  }();
  return s;
}

// Six loud 6 s moments: the choruses.
std::vector<zd::master::Excerpt> liveExcerpts() {
  const zd::master::Excerpt& w = song().whole;
  std::vector<zd::master::Excerpt> xs;
  const auto len = static_cast<std::ptrdiff_t>(6.0 * kRate);
  for (const double start : {9.0, 25.0, 41.0, 10.0, 26.0, 42.0}) {
    const auto at = static_cast<std::ptrdiff_t>(start * kRate);
    zd::master::Excerpt e;
    e.left.assign(w.left.begin() + at, w.left.begin() + at + len);
    e.right.assign(w.right.begin() + at, w.right.begin() + at + len);
    xs.push_back(std::move(e));
  }
  return xs;
}

double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void runTargeting(benchmark::State& state, const std::vector<zd::master::Excerpt>& xs, bool wholeSong) {
  double audioSeconds = 0.0;
  double excerptBytes = 0.0;
  for (const zd::master::Excerpt& x : xs) {
    audioSeconds += static_cast<double>(x.left.size()) / kRate;
    excerptBytes += static_cast<double>(2 * x.left.size() * sizeof(float));
  }
  int reports = 0;
  const zd::master::TargetingProgress progress = [&reports](float) {
    ++reports;
    return true;
  };
  double cpu = 0.0;
  long runs = 0;
  long predictions = 0;
  long long asked = 0;
  for (auto _ : state) {
    zd::master::ChainSettings S = song().built;
    reports = 0;
    const long long before = zd::bench::gAllocatedBytes.load();
    const double start = cpuSeconds();
    const bool done = zd::master::targetLoudness(S, song().measured, xs, wholeSong, progress, kRate);
    cpu += cpuSeconds() - start;
    asked += zd::bench::gAllocatedBytes.load() - before;
    benchmark::DoNotOptimize(done);
    ++runs;
    // Reports: 0.1, one per excerpt, one per search pass; the first guess has no report.
    predictions += 1 + (reports - 1 - static_cast<int>(xs.size()));
    state.counters["expected_lufs"] = S[zd::master::settings::kExpectedLufs];
  }
  const double ratio = cpu / (static_cast<double>(runs) * audioSeconds);
  state.counters["rt_ratio"] = ratio;
  state.counters["x_realtime"] = ratio > 0.0 ? 1.0 / ratio : 0.0;
  state.counters["predictions"] = static_cast<double>(predictions) / static_cast<double>(runs);
  state.counters["bytes_per_excerpt_byte"] = static_cast<double>(asked) / static_cast<double>(runs) / excerptBytes;
}

void BM_TargetWholeSong60s(benchmark::State& state) { runTargeting(state, {song().whole}, true); }

void BM_TargetLiveSixExcerpts(benchmark::State& state) {
  static const std::vector<zd::master::Excerpt> xs = liveExcerpts();
  runTargeting(state, xs, false);
}

BENCHMARK(BM_TargetWholeSong60s)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TargetLiveSixExcerpts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return zd::bench::runWithRatios(argc, argv, {}); }
