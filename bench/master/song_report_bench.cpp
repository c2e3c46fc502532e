// Cost of one full song report (streaming notes and vocal lines included), which the
// master service pass builds once per published result: at most 50 us a report. The
// figure guards against a line builder that grows quadratically or makes temporaries:
// "allocs" per report must equal "owned", the vector plus each line whose text is too
// long for the string's own small buffer. The ratio compares the build with copying the
// finished report, which makes exactly those allocations and nothing else.
#include <string>
#include <vector>

#include "bench/dsp/dsp_bench_support.hpp"
#include "master/report/Report.hpp"
#include "master/Tables.hpp"

namespace {

namespace ms = zd::master::measure;
namespace st = zd::master::settings;

struct Song {
  zd::master::Measurement m;
  zd::master::ChainSettings s;
  zd::master::VocalInMix vocal;
};

// A song that brings up every optional line it can: hot peaks, a dense mix, off-balance
// bands with TONE corrections, both DE-HARSH dips, stereo bass, a mono loss, DC, GLUE,
// a vocal a little buried.
Song busySong() {
  Song x;
  x.m[ms::kValid] = 1.0f;
  x.m[ms::kIntegratedLufs] = -11.3f;
  x.m[ms::kTruePeak] = -0.1f;
  x.m[ms::kLra] = 3.2f;
  x.m[ms::kPlr] = 7.5f;
  x.m[ms::kDcLeft] = -42.0f;
  x.m[ms::kCorrelation] = 0.35f;
  x.m[ms::kLowSideToMid] = -9.0f;
  x.m[ms::kSideToMid] = -6.0f;
  x.m[ms::kMonoLoss] = -4.2f;
  for (int k = 0; k < zd::master::kThirdOctaveBands; ++k)
    x.m[ms::kBandDeviation + k] = 0.4f * static_cast<float>(k % 9) - 1.6f;
  for (int b = 0; b < zd::master::kReportBandCount; ++b) {
    x.m[ms::kReportBandMedian + b] = -20.0f - static_cast<float>(b);
    x.m[ms::kReportBandP95 + b] = -14.0f - static_cast<float>(b);
  }
  for (int r = 0; r < zd::master::kRegions; ++r) {
    x.m[ms::kRegionP10 + r] = -45.0f;
    x.m[ms::kRegionP90 + r] = -30.0f + static_cast<float>(r);
  }
  x.s[st::kOn] = 1.0f;
  for (int k = 0; k < zd::master::kToneBandCount; ++k) {
    x.s[st::band(k, st::kBandHz)] = zd::master::kToneBands[static_cast<std::size_t>(k)].hz;
    x.s[st::band(k, st::kBandGainDb)] = k % 2 == 0 ? -0.8f : 1.1f;
  }
  x.s[st::band(5, st::kBandDepthDb)] = 2.0f;
  x.s[st::band(6, st::kBandDepthDb)] = 3.0f;
  x.s[st::kLowHz] = 110.0f;
  x.s[st::kWidthSideDb] = -1.5f;
  x.s[st::kGlueMix] = 0.35f;
  x.s[st::kGainToTargetDb] = -2.7f;
  x.s[st::kExpectedLimiterDb] = 1.8f;
  x.s[st::kExpectedLufs] = -14.1f;
  x.vocal.heard = 1;
  x.vocal.instancesHeard = 3;
  x.vocal.vocalLevel = -16.4f;
  x.vocal.matched = 1;
  x.vocal.levelInMix = -6.3f;
  return x;
}

double ownedAllocations(const std::vector<zd::master::ReportLine>& report) {
  const std::size_t smallBuffer = std::string().capacity();
  double n = 1.0;  // the vector
  for (const auto& line : report) n += line.text.size() > smallBuffer ? 1.0 : 0.0;
  return n;
}

void BM_BuildFullReport(benchmark::State& state) {
  const Song x = busySong();
  const auto sample = zd::master::buildReport(x.m, x.s, x.vocal, 1);
  const long start = zd::bench::gAllocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(zd::master::buildReport(x.m, x.s, x.vocal, 1));
  const double reports = static_cast<double>(state.iterations());
  state.counters["allocs"] = static_cast<double>(zd::bench::gAllocations.load() - start) / reports;
  state.counters["owned"] = ownedAllocations(sample);
  state.counters["lines"] = static_cast<double>(sample.size());
}
BENCHMARK(BM_BuildFullReport)->Unit(benchmark::kMicrosecond);

// The same report copied: the allocations a report owns, with no formatting.
void BM_CopyFullReport(benchmark::State& state) {
  const Song x = busySong();
  const auto sample = zd::master::buildReport(x.m, x.s, x.vocal, 1);
  for (auto _ : state) {
    std::vector<zd::master::ReportLine> copy = sample;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_CopyFullReport)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return zd::bench::runWithRatios(argc, argv, {{"BM_BuildFullReport", "BM_CopyFullReport", ""}});
}
