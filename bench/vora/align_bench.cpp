// Aligning a three-minute take to a three-minute lead at 48 kHz: the lead's description
// (done once when a lead is loaded) and the take's alignment (describe, match, warp,
// render), separately and together. The take is a double of the lead: the same notes
// with their own timing drift, pitch and noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "zuzo/align/Align.hpp"

namespace {

using zd::AudioBuffer;

// Builds a synthetic lead and take from one fixed note script, then times the alignment stages on
// them. The two signals and the lead's description are function-local statics, made on first call
// and shared by the benchmarks. Benchmarks call those accessors ahead of their timed loops, so
// synthesis stays out of the figures. The full alignment runs keep their last statistics and
// publish them as counters, which puts the quality of the match beside its time.
constexpr double kRate = 48000.0;
constexpr double kSeconds = 180.0;

// The generator yields 32-bit values, so dividing by 2^32 gives [0, 1): 2147483648 becomes 0.5,
// and 1.0 is never reached.
double unit(std::mt19937& rng) { return static_cast<double>(rng()) / 4294967296.0; }

// A synthetic singer: harmonic notes through vowel formants with attacks, releases and a
// noise floor; `drift` moves each note's onset by a slow random walk of up to 60 ms.
AudioBuffer sing(std::uint32_t noiseSeed, bool drift, double detune) {
  constexpr double formants[5][3] = {
      {800, 1200, 2500}, {400, 2000, 2600}, {300, 2300, 3000}, {500, 900, 2400}, {350, 700, 2400}};
  AudioBuffer a;
  a.sampleRate = kRate;
  a.channels = 1;
  const auto total = static_cast<std::size_t>(kSeconds * kRate);
  a.left.assign(total, 0.0f);
  std::mt19937 noise(noiseSeed);
  for (float& s : a.left) s = static_cast<float>(5e-4 * (2.0 * unit(noise) - 1.0));

  // The script seed is the same for each call and drift draws from its own generator, so lead and
  // take get identical notes, vowels and gaps. Drawing from script under a condition that differs
  // between the two would make the melodies diverge.
  std::mt19937 script(2024);
  std::mt19937 timing(noiseSeed * 7 + 1);
  double t = 0.3, shift = 0.0;
  int inPhrase = 0;
  // The margin exceeds the longest note plus the largest shift (0.38 + 0.06 = 0.44 s), so the last
  // note still fits in the buffer. The test uses t without the shift, which keeps the note count
  // equal with and without drift.
  while (t < kSeconds - 0.6) {
    const double length = 0.12 + 0.26 * unit(script);
    const double f0 = (170.0 + 160.0 * unit(script)) * detune;
    const int vowel = static_cast<int>(script() % 5);
    const double gain = std::pow(10.0, -9.0 * unit(script) / 20.0);
    // Each note moves the offset by at most 25 ms from the previous one. The offset is not added
    // to t, so timing errors stay bounded instead of accumulating.
    if (drift) shift = std::clamp(shift + 0.05 * unit(timing) - 0.025, -0.06, 0.06);
    const auto first = static_cast<std::int64_t>((t + shift) * kRate);
    const auto count = static_cast<std::int64_t>(length * kRate);
    // Partials stop at 5 kHz, far below half the sample rate: a 250 Hz note gets 20.
    const int harmonics = static_cast<int>(5000.0 / f0);
    std::vector<double> amp(static_cast<std::size_t>(harmonics));
    for (int h = 1; h <= harmonics; ++h) {
      double g = 0.02;
      for (int i = 0; i < 3; ++i) {
        // Distance from the formant in units of its width (90, 130, 170 Hz). A partial right on a
        // formant gains 1, 1/2 or 1/3 by formant order, above the 0.02 base.
        const double x = (h * f0 - formants[vowel][i]) / (90.0 + 40.0 * i);
        g += (1.0 / (1 + i)) / (1.0 + x * x);
      }
      amp[static_cast<std::size_t>(h - 1)] = g / std::sqrt(h);
    }
    double phase = 0.0;
    for (std::int64_t k = 0; k < count; ++k) {
      const std::int64_t at = first + k;
      if (at < 0 || at >= static_cast<std::int64_t>(total)) continue;
      const double tau = static_cast<double>(k) / kRate;
      // The 20 ms attack and 40 ms release fit even the shortest 120 ms note, so each note reaches
      // full level. tau stays below length, which keeps the envelope from going negative.
      const double env = std::min(tau / 0.02, 1.0) * std::min((length - tau) / 0.04, 1.0);
      // Phase is accumulated because the vibrato (1 % at 5.5 Hz) changes the frequency at every
      // sample; the partials use multiples of this one phase and stay locked together.
      phase += 2.0 * std::numbers::pi * f0 * (1.0 + 0.01 * std::sin(2.0 * std::numbers::pi * 5.5 * tau)) / kRate;
      double v = 0.0;
      for (int h = 1; h <= harmonics; ++h) v += amp[static_cast<std::size_t>(h - 1)] * std::sin(h * phase);
      a.left[static_cast<std::size_t>(at)] += static_cast<float>(0.12 * env * gain * v);
    }
    t += length + 0.05 + 0.11 * unit(script);
    if (++inPhrase >= 6) {
      t += 0.35 + 0.25 * unit(script);
      inPhrase = 0;
    }
  }
  return a;
}

const AudioBuffer& lead() {
  static const AudioBuffer a = sing(1, false, 1.0);
  return a;
}

// The factor 1.006 raises the pitch by about 10 cents, and the other seed gives different noise
// and timing.
const AudioBuffer& take() {
  static const AudioBuffer a = sing(2, true, 1.006);
  return a;
}

struct Described {
  zd::prep::AlignProfile profile;
  zd::prep::LeadStats stats;
};

const Described& describedLead() {
  static const Described d = [] {
    Described out;
    zd::prep::describeLead(lead(), out.profile, out.stats, zd::prep::Progress{});
    return out;
  }();
  return d;
}

void reportFigures(benchmark::State& state, const zd::prep::AlignStats& s) {
  state.counters["fit"] = s.fit;
  state.counters["matched"] = s.matchedFrames;
  state.counters["behindMs"] = s.largestBehindMs;
  state.counters["aheadMs"] = s.largestAheadMs;
}

void BM_DescribeLead(benchmark::State& state) {
  lead();
  for (auto _ : state) {
    zd::prep::AlignProfile profile;
    zd::prep::LeadStats stats;
    benchmark::DoNotOptimize(zd::prep::describeLead(lead(), profile, stats, zd::prep::Progress{}));
  }
}

void BM_AlignTake(benchmark::State& state) {
  // Describing the lead here leaves only the take's own work inside the loop.
  const Described& d = describedLead();
  take();
  // Declared outside the loop so that the last iteration's figures survive for the counters.
  zd::prep::AlignStats stats;
  for (auto _ : state) {
    AudioBuffer aligned;
    std::string message;
    benchmark::DoNotOptimize(
        zd::prep::alignTakeToLead(d.profile, d.stats, take(), aligned, stats, message, 1.5f, zd::prep::Progress{}));
  }
  reportFigures(state, stats);
}

// What one load with a lead costs from scratch: the 1.5 s budget.
void BM_LeadAndTake(benchmark::State& state) {
  take();
  lead();
  zd::prep::AlignStats stats;
  for (auto _ : state) {
    zd::prep::AlignProfile profile;
    zd::prep::LeadStats leadStats;
    zd::prep::describeLead(lead(), profile, leadStats, zd::prep::Progress{});
    AudioBuffer aligned;
    std::string message;
    benchmark::DoNotOptimize(
        zd::prep::alignTakeToLead(profile, leadStats, take(), aligned, stats, message, 1.5f, zd::prep::Progress{}));
  }
  reportFigures(state, stats);
}

// The match alone, on profiles made once.
void BM_Match(benchmark::State& state) {
  const Described& d = describedLead();
  zd::prep::AlignProfile takeProfile;
  // The take is described against the lead's statistics, so the lead's description has to exist
  // first.
  zd::prep::describeTake(take(), d.stats, takeProfile, zd::prep::Progress{});
  for (auto _ : state) {
    std::vector<float> shift;
    std::vector<std::uint8_t> marks;
    float matched = 0.0f, random = 0.0f;
    benchmark::DoNotOptimize(
        zd::prep::matchProfiles(d.profile, takeProfile, 150, shift, marks, matched, random, zd::prep::Progress{}));
  }
}

// The render alone, along a slowly varying shift.
void BM_Render(benchmark::State& state) {
  std::vector<float> shift(static_cast<std::size_t>(kSeconds * 100.0));
  // 18000 entries, 100 per second of audio, swing between -4 and 4 with a period of about 2094
  // entries, or 21 s.
  for (std::size_t i = 0; i < shift.size(); ++i) shift[i] = static_cast<float>(4.0 * std::sin(0.003 * i));
  take();
  for (auto _ : state) {
    AudioBuffer out;
    benchmark::DoNotOptimize(zd::prep::renderAlignedTake(take(), shift, out, zd::prep::Progress{}));
  }
}

BENCHMARK(BM_DescribeLead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Match)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AlignTake)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LeadAndTake)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
