// Biquad design and FFT costs. The matched bell design should take at most
// 5 us; the real transform of N points at most 0.6 of the complex transform
// of N points. "allocs" must read 0 for every timed loop.
#include <algorithm>
#include <complex>
#include <random>
#include <vector>

#include "bench/dsp_bench_support.hpp"
#include "dsp/Biquad.hpp"
#include "dsp/ComplexFft.hpp"
#include "dsp/RealFft.hpp"

namespace {

// Measures two ways of designing a bell filter and several Fourier transforms on fixed noise. Each
// function creates its tables, inputs and outputs before it opens the AllocationScope, so that
// only the loop is counted. The loops hand their results to DoNotOptimize, without which the
// compiler could remove the work. At the end, main passes benchmark names to runWithRatios to
// relate the real transform to the complex one.
void BM_MatchedBellDesign(benchmark::State& state) {
  double f = 3000.0;
  zd::designBiquad(zd::BiquadType::bell, 48000.0, f, 1.0, 4.0);  // grid built outside the loop
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    // The frequency changes on each pass, so no design repeats the one before it. It takes about
    // 1611 steps of 0.1 percent to climb from 3000 past 15000, then starts again.
    f = f > 15000.0 ? 3000.0 : f * 1.001;  // glide, as a control-rate redesign does
    benchmark::DoNotOptimize(zd::designBiquad(zd::BiquadType::bell, 48000.0, f, 1.0, 4.0));
  }
}
BENCHMARK(BM_MatchedBellDesign);

// Keeps the frequency fixed at 3000, the value at which the matched design starts; the other
// design arguments are the same in both.
void BM_CookbookBellDesign(benchmark::State& state) {
  zd::BiquadCoeffs c;
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    zd::designCookbookBiquad(c, zd::BiquadType::bell, 48000.0, 3000.0, 1.0, 4.0);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CookbookBellDesign);

// The generator is seeded afresh on each call, so equal lengths give equal samples and benchmarks
// of one size see the same signal.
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
  // A real signal of n samples has n / 2 + 1 distinct bins, counting both ends.
  std::vector<float> re(static_cast<std::size_t>(n / 2 + 1)), im(re.size());
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.forward(x.data(), re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
    // Makes the compiler assume that memory is read here, so the stores of a pass cannot be put
    // off or merged with those of the next.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RealForward)->Arg(256)->Arg(1024)->Arg(4096);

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
  const int n = static_cast<int>(state.range(0));
  zd::ComplexFftPlan plan(n);
  // Twice n values, since each complex point takes one for its real and one for its imaginary
  // part.
  const auto x = noise(2 * n);
  std::vector<std::complex<double>> source(static_cast<std::size_t>(n)), data(source.size());
  for (int j = 0; j < n; ++j) source[j] = {x[2 * j], x[2 * j + 1]};
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), data.begin());
    // With transform false the loop is otherwise identical, so the difference between the two
    // timings is the cost of execute.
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
  // Converted to double ahead of the loop, so the conversion is neither timed nor counted as an
  // allocation.
  const std::vector<double> input(x.begin(), x.end());
  std::vector<double> p(static_cast<std::size_t>(n / 2 + 1));
  zd::bench::AllocationScope scope(state);
  for (auto _ : state) {
    fft.execute(input.data(), p.data());
    benchmark::DoNotOptimize(p.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComplexFftPower)->Arg(1024);

}  // namespace

// Each entry names the real transform, the complex one and the copy loop at the same size. These
// strings must match the registered function name followed by its argument, so renaming a
// benchmark or changing its sizes means editing this list too.
int main(int argc, char** argv) {
  return zd::bench::runWithRatios(argc, argv,
                                  {{"BM_RealForward/256", "BM_ComplexPlanExecute/256", "BM_ComplexPlanCopyOnly/256"},
                                   {"BM_RealForward/1024", "BM_ComplexPlanExecute/1024", "BM_ComplexPlanCopyOnly/1024"},
                                   {"BM_RealForward/4096", "BM_ComplexPlanExecute/4096", "BM_ComplexPlanCopyOnly/4096"}});
}
