// The records' state clears: after loud audio and a clear, each renders a fresh signal exactly
// as a record that never heard anything, with its parameters left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/dynamics/CompressorCore.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/dynamics/PeakMeter.hpp"

namespace {

// A whole multiple of the 256-frame block, 16 blocks, because run always hands over full blocks
// and has no short last one.
constexpr int kFrames = 4096;

struct Signal {
  std::vector<float> left, right;
};

// The seed fixes the samples. Left and right take alternate draws from one generator, so the two
// channels differ.
Signal noise(unsigned seed, float level) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> d(0.0f, level);
  Signal s{std::vector<float>(kFrames), std::vector<float>(kFrames)};
  for (int i = 0; i < kFrames; ++i) {
    s.left[static_cast<std::size_t>(i)] = d(gen);
    s.right[static_cast<std::size_t>(i)] = d(gen);
  }
  return s;
}

// Runs `process` over s in 256-frame blocks and returns the result.
template <typename Process>
Signal run(Signal s, Process process) {
  // s is a copy, so the caller's signal stays intact and can feed both records; the record's state
  // carries over from block to block.
  for (int at = 0; at < kFrames; at += 256) {
    float* io[2] = {s.left.data() + at, s.right.data() + at};
    process(io, 256);
  }
  return s;
}

// The stage must be enabled, since a disabled one at rest is only a delay. At 48 kHz the 0.8 ms
// lookahead is 38 frames, so uncleared delay rings would put the loud tail into the first 38
// frames of the probe.
void prepareDeEsser(zd::DeEsser& d) {
  d.prepare(2, 48000.0, 0.8);
  d.enabled = true;
  d.threshold = -30.0f;
  d.slope = 0.8f;
  d.range = 12.0f;
}

void prepareCompressor(zd::CompressorCore& c, int rmsMode) {
  c.rmsMode = rmsMode;
  c.rmsCoef = 0.004f;
  c.attackCoef = 0.98f;
  c.releaseCoef = 0.9995f;
  c.slowReleaseCoef = 0.9999f;
  c.mixCoef = 0.02f;
  c.threshold = -30.0f;
  c.slope = 0.75f;
  c.knee = 6.0f;
  c.makeup = 3.0f;
}

}  // namespace

TEST(DspClearState, ClearedRecordsRenderLikeFreshOnes) {
  const Signal loud = noise(1, 0.8f);
  const Signal probe = noise(2, 0.2f);

  {
    zd::DeEsser used, fresh;
    prepareDeEsser(used);
    prepareDeEsser(fresh);
    // The output is dropped: this pass only fills the filters, followers and delays.
    run(loud, [&](float** io, int n) { used.process({{io[0], io[1]}}, n); });
    used.clearState();
    EXPECT_EQ(used.reductionMeter, 0.0f);
    const Signal a = run(probe, [&](float** io, int n) { used.process({{io[0], io[1]}}, n); });
    const Signal b = run(probe, [&](float** io, int n) { fresh.process({{io[0], io[1]}}, n); });
    // Exact equality is intended: same input, parameters and block size, so any leftover state
    // shows as a difference.
    EXPECT_EQ(a.left, b.left) << "de-esser";
    EXPECT_EQ(a.right, b.right) << "de-esser";
    EXPECT_EQ(used.threshold, -30.0f);
  }
  // Mode 1 adds the power average and the slow release to the state that has to be cleared.
  for (const int rmsMode : {0, 1}) {
    zd::CompressorCore used, fresh;
    prepareCompressor(used, rmsMode);
    prepareCompressor(fresh, rmsMode);
    run(loud, [&](float** io, int n) { used.process(io, n); });
    // Proves the loud pass really drove the compressor; otherwise the comparison below could pass
    // without a working clear.
    ASSERT_GT(used.maxReduction, 1.0f);
    used.clearState();
    EXPECT_EQ(used.maxReduction, 0.0f);
    const Signal a = run(probe, [&](float** io, int n) { used.process(io, n); });
    const Signal b = run(probe, [&](float** io, int n) { fresh.process(io, n); });
    EXPECT_EQ(a.left, b.left) << "compressor, mode " << rmsMode;
    EXPECT_EQ(used.maxReduction, fresh.maxReduction);
  }
  {
    zd::PeakMeter used, fresh;
    used.prepare(2, 48, 0.5f, 0.3f, 0.0003f);
    fresh.prepare(2, 48, 0.5f, 0.3f, 0.0003f);
    run(loud, [&](float** io, int n) { used.process(io, n); });
    ASSERT_GT(used.maxReduction, 1.0f);
    used.clear();
    EXPECT_EQ(used.gain, 1.0f);
    EXPECT_EQ(used.maxReduction, 0.0f);
    const Signal a = run(probe, [&](float** io, int n) { used.process(io, n); });
    const Signal b = run(probe, [&](float** io, int n) { fresh.process(io, n); });
    EXPECT_EQ(a.left, b.left) << "peak meter";
    EXPECT_EQ(a.right, b.right) << "peak meter";
    // The ceiling given to prepare is a parameter, so it must survive the clear.
    EXPECT_EQ(used.ceilingGain, 0.5f);
  }
}
