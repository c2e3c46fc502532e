// The chain's dynamics stages at 48 kHz stereo in 256-frame blocks, as a share of real time
// (rt_ratio = CPU time / audio time, x_realtime its inverse), with the heap allocations of the
// timed loop (must be 0): each stage alone with every dynamic part working, and all of them in
// chain order (corrective EQ, tone hold, low bank, dynamic band, dynamic band, tone EQ, high bank).
#include "bench/dsp/dsp_bench_support.hpp"

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "chain/dynamics/BandBank.hpp"
#include "chain/dynamics/DynamicEq.hpp"
#include "chain/dynamics/ToneHold.hpp"
#include "dsp/DenormalGuard.hpp"

namespace {

// Builds a two-channel test signal, configures seven dynamics processors with fixed settings, and
// times them block by block: singly, as the pair of dynamic bands, or all in series. Each
// benchmark constructs its own Stages object and gives runBlocks a lambda that refers to it.
// runBlocks passes the signal to the shared timing helper, which calls the lambda for each block,
// restores the input between iterations and fills in the counters. Preparing and configuring the
// processors happens before timing starts.
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocksPerIteration = 188;  // about one second of audio

// A sung-like line: harmonics at 180 Hz with a syllable swell, hiss bursts, pauses.
std::vector<float> voiceLike(std::size_t frames, unsigned seed) {
  // The generator is drawn from only during the hiss, so the two seeds change nothing but those
  // bursts; harmonics and pauses are the same in both channels.
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::vector<float> x(frames);
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The phase is accumulated, not computed as frequency times t, so the 1% wobble at 5 Hz (178.2
    // to 181.8 Hz) bends the pitch without jumps and h * phase keeps the harmonics locked to it.
    phase += 2.0 * M_PI * 180.0 * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.0 * t)) / kRate;
    double v = 0.0;
    // Harmonics 1 to 3 have full amplitude; from the fourth on it is 4 / h², so h = 4 gives 1/4
    // and h = 24 gives 1/144.
    for (int h = 1; h <= 24; ++h) v += std::sin(h * phase) / (h < 4 ? 1.0 : 0.25 * h * h);
    const double inHalf = std::fmod(t, 0.5);
    const double swell = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
    // Each half second holds 0.40 s of tone, 0.06 s of hiss and 0.04 s of digital silence.
    x[i] = inHalf >= 0.46 ? 0.0f : static_cast<float>(inHalf > 0.40 ? 0.2 * noise(gen) : 0.25 * swell * v);
  }
  return x;
}

// Packs its arguments into the eight-float layout that the setters take. Slot 0 is fixed at 1 and
// slot 5 at 0, so range lands in b[6] and threshold in b[7].
void band(float (&b)[8], float type, float hz, float gain, float q, float range, float threshold) {
  const float v[8] = {1.0f, type, hz, gain, q, 0.0f, range, threshold};
  for (int i = 0; i < 8; ++i) b[i] = v[i];
}

// Writes count consecutive rows of eight floats, so rows must hold 8 * count. Only the first value
// differs between rows: base 150 with six rows gives 150, 300 and so on up to 900.
void bankRows(float* rows, int count, float base) {
  for (int j = 0; j < count; ++j) {
    const float row[8] = {base * static_cast<float>(j + 1), 2.0f, -12.0f, 4.0f, 0.6f, -18.0f, 6.0f, 0.8f};
    for (int i = 0; i < 8; ++i) rows[8 * j + i] = row[i];
  }
}

struct Stages {
  zd::chain::CorrectiveEq corrective;
  zd::chain::ToneHold hold;
  zd::chain::BandBank lowBank, highBank;
  zd::chain::DynamicBand dynamic1, dynamic2;
  zd::chain::ToneEq tone;

  Stages() {
    corrective.prepare(2, kRate);
    hold.prepare(2, kRate);
    lowBank.prepare(2, zd::chain::kLowBankTiming, kRate);
    highBank.prepare(2, zd::chain::kHighBankTiming, kRate);
    dynamic1.prepare(2, kRate);
    dynamic2.prepare(2, kRate);
    tone.prepare(2, kRate);
    // The columns follow band()'s arguments, so the first row becomes {1, 0, 300, 3, 1, 0, 4, -6}.
    const float corr[6][6] = {{0, 300, 3, 1, 4, -6},     {1, 120, -2, 0.7f, 3, -10}, {2, 8000, 2, 0.7f, 6, -20},
                              {0, 1000, -1, 4, 6, -12}, {0, 2500, -3, 2, 6, -12},   {0, 5000, 0, 2, 6, -15}};
    for (int k = 0; k < 6; ++k) {
      float b[8];
      band(b, corr[k][0], corr[k][1], corr[k][2], corr[k][3], corr[k][4], corr[k][5]);
      corrective.setBand(k, b, true);
    }
    float b[8];
    band(b, 0, 1000, 0, 1, 6, -15);
    dynamic1.set(0, b, true);
    band(b, 0, 3500, 0, 2, 6, -20);
    dynamic2.set(0, b, true);
    const float toneBands[3][6] = {{1, 150, 2, 0.7f, 3, -6}, {0, 1500, -2, 1, 3, -8}, {2, 10000, 3, 0.7f, 4, -20}};
    for (int k = 0; k < 3; ++k) {
      band(b, toneBands[k][0], toneBands[k][1], toneBands[k][2], toneBands[k][3], toneBands[k][4], toneBands[k][5]);
      tone.setBand(k, b, true);
    }
    hold.setTarget(8.0f);
    hold.setRange(6.0f);
    // Sized for the larger bank, eight rows of eight. The buffer is reused, so lowBank has to be
    // given its six rows before the second fill overwrites them.
    float rows[64];
    bankRows(rows, 6, 150.0f);
    lowBank.setBands(rows, 6, 1.0f, 1.0f, 0.0f);
    bankRows(rows, 8, 1000.0f);
    highBank.setBands(rows, 8, 1.0f, 1.0f, 0.0f);
  }
};

template <typename Body>
void runBlocks(benchmark::State& state, Body body) {
  zd::DenormalGuard guard;
  // Both signals are built before the timed loop, which keeps their allocations out of the count.
  // The block size given here must match the frame count the bodies pass to process().
  zd::bench::timeStereoBlocks<zd::AudioBlock>(state, kRate, voiceLike(kBlock * kBlocksPerIteration, 1),
                                              voiceLike(kBlock * kBlocksPerIteration, 2), kBlock, body);
}

void BM_CorrectiveEqSixDynamicBands(benchmark::State& state) {
  Stages s;
  runBlocks(state, [&](zd::AudioBlock b) { s.corrective.process(b, kBlock); });
}

void BM_TwoDynamicBands(benchmark::State& state) {
  Stages s;
  runBlocks(state, [&](zd::AudioBlock b) {
    s.dynamic1.process(b, kBlock);
    s.dynamic2.process(b, kBlock);
  });
}

void BM_ToneEqThreeBands(benchmark::State& state) {
  Stages s;
  runBlocks(state, [&](zd::AudioBlock b) { s.tone.process(b, kBlock); });
}

void BM_ToneHold(benchmark::State& state) {
  Stages s;
  runBlocks(state, [&](zd::AudioBlock b) { s.hold.process(b, kBlock); });
}

void BM_LowBankSixBands(benchmark::State& state) {
  Stages s;
  runBlocks(state, [&](zd::AudioBlock b) { s.lowBank.process(b, kBlock); });
}

void BM_HighBankEightBands(benchmark::State& state) {
  Stages s;
  runBlocks(state, [&](zd::AudioBlock b) { s.highBank.process(b, kBlock); });
}

void BM_AllDynamicsStagesInChainOrder(benchmark::State& state) {
  Stages s;
  // The stages work in place on one block, so each takes the previous one's output and the order
  // of these calls is what forms the chain.
  runBlocks(state, [&](zd::AudioBlock b) {
    s.corrective.process(b, kBlock);
    s.hold.process(b, kBlock);
    s.lowBank.process(b, kBlock);
    s.dynamic1.process(b, kBlock);
    s.dynamic2.process(b, kBlock);
    s.tone.process(b, kBlock);
    s.highBank.process(b, kBlock);
  });
  // Every stage did its dynamic work during the run.
  state.counters["corrective_cut_db"] = s.corrective.reductionMeter(4);
  state.counters["high_bank_cut_db"] = s.highBank.reductionMeter;
  state.counters["hold_gain_db"] = s.hold.currentGain();
}

// One iteration is 188 * 256 = 48,128 frames, about 1,003 ms of audio, so 10 ms of CPU time means
// an rt_ratio of about 0.01.
BENCHMARK(BM_CorrectiveEqSixDynamicBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoDynamicBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneEqThreeBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneHold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LowBankSixBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighBankEightBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllDynamicsStagesInChainOrder)->Unit(benchmark::kMillisecond);

}  // namespace

// With an empty ratio list the output ends after the console table; the real-time shares are
// counters of the individual runs.
int main(int argc, char** argv) {
  return zd::bench::runWithRatios(argc, argv, {});
}
