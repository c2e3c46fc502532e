// Cost of the loudness predictions. One predictEqLoudness call over two full
// eight-band sets should take at most 100 us; the ratio shows what designing
// every band once per call saves over designing it at every curve point
// (the same sums through bandResponseDb). The saturation prediction sets up a
// saturator of its own on every call. "allocs" must read 0.
#include <cmath>

#include "bench/dsp/dsp_bench_support.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/measure/Predictions.hpp"

namespace {

struct Sets {
  float before[64];
  float after[64];
  zd::analysis::VoiceModel voice;
};

void putBand(float* set, int k, float on, float type, float hz, float gain, float q, float slope) {
  float* b = set + 8 * k;
  b[0] = on;
  b[1] = type;
  b[2] = hz;
  b[3] = gain;
  b[4] = q;
  b[5] = slope;
  b[6] = 0.0f;
  b[7] = 0.0f;
}

// A learned chain's tone EQ against the same EQ moved by a preset: every band
// on in both, bells and shelves in the matched-design range.
Sets fullSets() {
  Sets s;
  putBand(s.before, 0, 1, 3, 90, 0, 0.7071f, 24);
  putBand(s.before, 1, 1, 1, 160, 2, 0.7071f, 24);
  putBand(s.before, 2, 1, 0, 280, -2, 1.2f, 24);
  putBand(s.before, 3, 1, 0, 450, -3, 1.5f, 24);
  putBand(s.before, 4, 1, 0, 900, -1.5f, 2.0f, 24);
  putBand(s.before, 5, 1, 0, 3500, 2.5f, 0.9f, 24);
  putBand(s.before, 6, 1, 2, 10000, 3, 0.7071f, 24);
  putBand(s.before, 7, 1, 4, 18000, 0, 0.7071f, 12);
  for (int i = 0; i < 64; ++i) s.after[i] = s.before[i];
  for (int k = 1; k <= 6; ++k) s.after[8 * k + 3] += 1.5f;
  s.after[8 * 0 + 2] = 120;
  s.after[8 * 7 + 5] = 48;
  s.voice[zd::analysis::VoiceModel::kValid] = 1;
  for (int i = 0; i < zd::analysis::VoiceModel::kCurvePoints; ++i) {
    s.voice[zd::analysis::VoiceModel::kToneCurve + i] = -0.5f * static_cast<float>(i > 20 ? i - 20 : 0);
    s.voice[zd::analysis::VoiceModel::kVoicedMask + i] = i > 4 && i < 46 ? 1.0f : 0.0f;
  }
  return s;
}

void BM_PredictEqLoudness(benchmark::State& state) {
  const Sets s = fullSets();
  benchmark::DoNotOptimize(zd::fit::predictEqLoudness(s.voice, s.before, s.after, 255u, true, 48000.0));
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zd::fit::predictEqLoudness(s.voice, s.before, s.after, 255u, true, 48000.0));
  }
}
BENCHMARK(BM_PredictEqLoudness)->Unit(benchmark::kMicrosecond);

// The same prediction with each band designed again at every point.
void BM_PredictEqLoudnessPerPointDesign(benchmark::State& state) {
  const Sets s = fullSets();
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    double pa = 0.0;
    double pb = 0.0;
    for (int i = 0; i < zd::analysis::VoiceModel::kCurvePoints; ++i) {
      const float hz = 50.0f * std::exp2(static_cast<float>(i) / 6.0f);
      if (hz < 2000.0f && s.voice[zd::analysis::VoiceModel::kVoicedMask + i] < 0.5f) continue;
      const double w = s.voice[zd::analysis::VoiceModel::kToneCurve + i] + zd::fit::kWeightingDb(hz);
      double ra = 0.0;
      double rb = 0.0;
      for (int k = 0; k < 8; ++k) {
        rb += zd::fit::bandResponseDb(s.before + 8 * k, 48000.0, hz);
        ra += zd::fit::bandResponseDb(s.after + 8 * k, 48000.0, hz);
      }
      pa += std::pow(10.0, (w + ra) / 10.0);
      pb += std::pow(10.0, (w + rb) / 10.0);
    }
    benchmark::DoNotOptimize(10.0 * std::log10(pa / pb));
  }
}
BENCHMARK(BM_PredictEqLoudnessPerPointDesign)->Unit(benchmark::kMicrosecond);

void BM_BandResponseDb(benchmark::State& state) {
  const Sets s = fullSets();
  double f = 1000.0;
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    f = f > 15000.0 ? 1000.0 : f * 1.01;
    benchmark::DoNotOptimize(zd::fit::bandResponseDb(s.after + 8 * 5, 48000.0, f));
  }
}
BENCHMARK(BM_BandResponseDb);

void BM_PredictSaturationGain(benchmark::State& state) {
  zd::chain::Settings block;
  for (int i = 0; i < zd::chain::idx::kVoiceHistogramBins; ++i) {
    block[zd::chain::idx::kVoiceHistogram + i] = i > 15 && i < 37 ? 1.0f : 0.0f;
  }
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) benchmark::DoNotOptimize(zd::fit::predictSaturationGain(block, 0, 2.5f, 0.7f));
}
BENCHMARK(BM_PredictSaturationGain)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zd::bench::runWithRatios(argc, argv, {{"BM_PredictEqLoudness", "BM_PredictEqLoudnessPerPointDesign", ""}});
}
