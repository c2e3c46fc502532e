// Biquad design and FFT costs. The matched bell design should take at most
// 5 us; the real transform of N points at most 0.6 of the complex transform
// of N points. "allocs" must read 0 for every timed loop. The plain scalar
// transforms (bench/dsp/fft_scalar_baseline.hpp) run beside the tuned ones, and
// the ratios "scalar / tuned" at the end are the speed-ups in this run.
#include <algorithm>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "bench/dsp/dsp_bench_support.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/fft/ComplexFft.hpp"
#include "dsp/fft/RealFft.hpp"
#include "bench/dsp/fft_scalar_baseline.hpp"

namespace {

// Times filter design and Fourier transform routines in separate benchmarks, then relates some of
// the runs to one another as printed ratios. The transform benchmarks share one pattern: build the
// transform, a repeatable noise input and the output buffers, open an AllocationScope, then loop
// over the call being measured. Function templates put the tuned and the scalar classes through
// identical loops, and thin wrappers give those runs their names. ratios() rebuilds the names as
// strings, so the wrappers, the registered sizes and that list have to stay in step.
void BM_MatchedBellDesign(benchmark::State& state) {
  double f = 3000.0;
  // This call also comes before the AllocationScope, so anything it allocates is left out of
  // "allocs".
  zd::designBiquad(zd::BiquadType::bell, 48000.0, f, 1.0, 4.0);  // grid built outside the loop
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    // Going from 3000 to 15000 Hz in steps of 0.1% takes about 1,610 passes; the first value above
    // 15000 is still designed once, and the pass after it starts again at 3000.
    f = f > 15000.0 ? 3000.0 : f * 1.001;  // glide, as a control-rate redesign does
    benchmark::DoNotOptimize(zd::designBiquad(zd::BiquadType::bell, 48000.0, f, 1.0, 4.0));
  }
}
BENCHMARK(BM_MatchedBellDesign);

// Unlike the matched design above, this one repeats a single fixed 3 kHz bell and writes into a
// caller-owned struct. DoNotOptimize(c) keeps the result observable, so the compiler can't drop
// the work.
void BM_CookbookBellDesign(benchmark::State& state) {
  zd::BiquadCoeffs c;
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    zd::designCookbookBiquad(c, zd::BiquadType::bell, 48000.0, 3000.0, 1.0, 4.0);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CookbookBellDesign);

// The seed is fixed, so calls with the same n return identical samples. That is what lets two
// benchmarks of one size be compared on equal data.
std::vector<float> noise(int n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& v : x) v = d(rng);
  return x;
}

void BM_RealForward(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  zd::RealFft fft(n);
  const auto x = noise(n);
  // A real transform of n points has n / 2 + 1 distinct bins, so 256 points give 129. im takes its
  // size from re, which works because re is declared first.
  std::vector<float> re(static_cast<std::size_t>(n / 2 + 1)), im(re.size());
  // Opened after the transform and buffers exist, so their allocations aren't counted; the counter
  // is written when the scope is destroyed at the end of the function.
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.forward(x.data(), re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    // Makes the compiler assume that memory is read here, so the values written through the output
    // pointers count as used on every pass.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RealForward)->Arg(256)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192);

void BM_RealPowerSpectrum(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  zd::RealFft fft(n);
  const auto x = noise(n);
  const std::vector<float> w(static_cast<std::size_t>(n), 0.5f);
  std::vector<double> p(static_cast<std::size_t>(n / 2 + 1));
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.powerSpectrum(w.data(), x.data(), p.data());
    benchmark::DoNotOptimize(p.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RealPowerSpectrum)->Arg(1024);

// The in-place plan needs fresh data every pass (repeated transforms grow by
// N each time); the copy is timed on its own and taken off in the ratio.
void complexPlanLoop(benchmark::State& state, bool transform) {
  // Takes 2n noise samples and pairs them as real and imaginary parts, so x[0] and x[1] form the
  // first point. With transform false the loop does the same copy and nothing else, which gives
  // the cost that ratios() subtracts.
  const int n = static_cast<int>(state.range(0));
  zd::ComplexFftPlan plan(n);
  const auto x = noise(2 * n);
  std::vector<std::complex<double>> source(static_cast<std::size_t>(n)), data(source.size());
  for (int j = 0; j < n; ++j) source[j] = {x[2 * j], x[2 * j + 1]};
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), data.begin());
    if (transform) plan.execute(data.data(), false);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}
void BM_ComplexPlanExecute(benchmark::State& state) { complexPlanLoop(state, true); }
void BM_ComplexPlanCopyOnly(benchmark::State& state) { complexPlanLoop(state, false); }
BENCHMARK(BM_ComplexPlanExecute)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(BM_ComplexPlanCopyOnly)->Arg(256)->Arg(1024)->Arg(4096);

void BM_ComplexFftPower(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  zd::ComplexFft fft(n);
  const auto x = noise(n);
  // Widened to double before timing starts, so the conversion isn't part of the measured cost.
  const std::vector<double> input(x.begin(), x.end());
  std::vector<double> p(static_cast<std::size_t>(n / 2 + 1));
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.execute(input.data(), p.data());
    benchmark::DoNotOptimize(p.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComplexFftPower)->Arg(1024)->Arg(4096);

// Tuned against the scalar baseline (the BM_Frozen runs), on the same data: RealFft forward, inverse and power
// spectrum, the plan forward then inverse (which gives the data back, so no
// copy is needed), and the complex power spectrum.
template <typename Fft>
void realForwardOf(benchmark::State& state) {
  // Fft can be any class with an int constructor and this forward() signature. Since the loop and
  // the data are the same for each class, a difference in time comes from the transform.
  const int n = static_cast<int>(state.range(0));
  Fft fft(n);
  const auto x = noise(n);
  std::vector<float> re(static_cast<std::size_t>(n / 2 + 1)), im(re.size());
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.forward(x.data(), re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
}

template <typename Fft>
void realInverseOf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fft fft(n);
  const auto x = noise(n);
  std::vector<float> re(static_cast<std::size_t>(n / 2 + 1)), im(re.size()), out(static_cast<std::size_t>(n));
  // The spectrum comes from the same class's own forward transform, so its layout and scaling are
  // the ones its inverse expects. The loop doesn't refill re and im, so the passes stay comparable
  // only while inverse() leaves them unchanged.
  fft.forward(x.data(), re.data(), im.data());
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.inverse(re.data(), im.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

template <typename Fft>
void realPowerOf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fft fft(n);
  const auto x = noise(n);
  const std::vector<float> w(static_cast<std::size_t>(n), 0.5f);
  std::vector<double> p(static_cast<std::size_t>(n / 2 + 1));
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.powerSpectrum(w.data(), x.data(), p.data());
    benchmark::DoNotOptimize(p.data());
    benchmark::ClobberMemory();
  }
}

template <typename Plan>
void planRoundTripOf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The plan is const, so execute() must be callable on a const object in both implementations.
  const Plan plan(n);
  const auto x = noise(2 * n);
  std::vector<std::complex<double>> data(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) data[j] = {x[2 * j], x[2 * j + 1]};
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    // One iteration is two transforms, so the reported time covers the pair. Dropping either call
    // would let the values grow or shrink from pass to pass.
    plan.execute(data.data(), false);
    plan.execute(data.data(), true);
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
}

template <typename Fft>
void complexPowerOf(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Fft fft(n);
  const auto x = noise(n);
  const std::vector<double> input(x.begin(), x.end());
  std::vector<double> p(static_cast<std::size_t>(n / 2 + 1));
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.execute(input.data(), p.data());
    benchmark::DoNotOptimize(p.data());
    benchmark::ClobberMemory();
  }
}

// Each pair must share the suffix after BM_Tuned or BM_Frozen, because ratios() joins those
// prefixes to one common list of suffixes. A renamed wrapper would still run, but its ratio would
// no longer be printed.
void BM_TunedRealForward(benchmark::State& s) { realForwardOf<zd::RealFft>(s); }
void BM_FrozenRealForward(benchmark::State& s) { realForwardOf<zd::fftref::RealFft>(s); }
void BM_TunedRealInverse(benchmark::State& s) { realInverseOf<zd::RealFft>(s); }
void BM_FrozenRealInverse(benchmark::State& s) { realInverseOf<zd::fftref::RealFft>(s); }
void BM_TunedRealPower(benchmark::State& s) { realPowerOf<zd::RealFft>(s); }
void BM_FrozenRealPower(benchmark::State& s) { realPowerOf<zd::fftref::RealFft>(s); }
void BM_TunedPlanRoundTrip(benchmark::State& s) { planRoundTripOf<zd::ComplexFftPlan>(s); }
void BM_FrozenPlanRoundTrip(benchmark::State& s) { planRoundTripOf<zd::fftref::ComplexFftPlan>(s); }
void BM_TunedComplexPower(benchmark::State& s) { complexPowerOf<zd::ComplexFft>(s); }
void BM_FrozenComplexPower(benchmark::State& s) { complexPowerOf<zd::fftref::ComplexFft>(s); }

// Used both to register the compared runs and to list their ratios, so a size added here reaches
// both.
constexpr int kComparedSizes[] = {1024, 2048, 4096, 8192};

void comparedSizes(benchmark::internal::Benchmark* b) {
  for (const int n : kComparedSizes) b->Arg(n);
}
BENCHMARK(BM_TunedRealForward)->Apply(comparedSizes);
BENCHMARK(BM_FrozenRealForward)->Apply(comparedSizes);
BENCHMARK(BM_TunedRealInverse)->Apply(comparedSizes);
BENCHMARK(BM_FrozenRealInverse)->Apply(comparedSizes);
BENCHMARK(BM_TunedRealPower)->Apply(comparedSizes);
BENCHMARK(BM_FrozenRealPower)->Apply(comparedSizes);
BENCHMARK(BM_TunedPlanRoundTrip)->Apply(comparedSizes);
BENCHMARK(BM_FrozenPlanRoundTrip)->Apply(comparedSizes);
BENCHMARK(BM_TunedComplexPower)->Apply(comparedSizes);
BENCHMARK(BM_FrozenComplexPower)->Apply(comparedSizes);

// Built with += (GCC 12 warns falsely on "literal" + std::string).
std::string benchName(const char* prefix, const char* what, int n) {
  // For example "BM_Frozen", "RealInverse" and 2048 give "BM_FrozenRealInverse/2048". This must
  // equal the name the library reports for a run with that argument, since the reporter looks
  // times up by exact name.
  std::string s(prefix);
  s += what;
  s += '/';
  s += std::to_string(n);
  return s;
}

std::vector<zd::bench::Ratio> ratios() {
  std::vector<zd::bench::Ratio> out;
  // Only these three sizes are registered for the real transform, the complex plan and the copy
  // alike. If they took 5, 11 and 1 us, the ratio would be 5 / (11 - 1) = 0.5, within the 0.6
  // target.
  for (const int n : {256, 1024, 4096}) {
    out.push_back({benchName("BM_", "RealForward", n), benchName("BM_", "ComplexPlanExecute", n),
                   benchName("BM_", "ComplexPlanCopyOnly", n)});
  }
  for (const char* what : {"RealForward", "RealInverse", "RealPower", "PlanRoundTrip", "ComplexPower"}) {
    // The scalar run is the numerator, so a value above 1 means the tuned code is faster: 12 us
    // against 4 us prints 3. The empty baseline means nothing is subtracted. Five kinds at four
    // sizes add 20 entries to the three above.
    for (const int n : kComparedSizes) out.push_back({benchName("BM_Frozen", what, n), benchName("BM_Tuned", what, n), ""});
  }
  return out;
}

}  // namespace

// The reporter skips a ratio whose numerator or denominator wasn't run, so a command-line filter
// that selects only some benchmarks just shortens the list at the end.
int main(int argc, char** argv) { return zd::bench::runWithRatios(argc, argv, ratios()); }
