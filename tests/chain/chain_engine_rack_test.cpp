// The chain with the real Suite rack as its insert: an idle rack leaves the chain a pure delay
// and listens to every block, the rack's limiter takes over from the engine's, and a fully
// active chain with the rack renders without a heap allocation.
#include <ebur128.h>
#include <gtest/gtest.h>

#include "support/AllocationCounting.hpp"
#include "EngineTesting.hpp"
#include "suite/Rack.hpp"

using namespace enginetest;
using zd::chain::Engine;
using zd::chain::Settings;
namespace sidx = zd::suite::idx;

namespace {

// Forwards to the rack and notes what the engine asked of it.
class RackSpy final : public zd::ChainInsert {
 public:
  // Holds a reference, not a copy, so the rack must outlive the spy; the tests declare the rack
  // first for that reason.
  explicit RackSpy(zd::suite::Rack& r) : rack(r) {}
  bool isActive() const override { return rack.isActive(); }
  void analyse(const float* l, const float* r, int n) override { rack.analyse(l, r, n); }
  void listen(const float* l, const float* r, int n) override {
    ++listens;
    rack.listen(l, r, n);
  }
  void setSend(float g) override { rack.setSend(g); }
  int latency() const override { return rack.latency(); }
  void processPre(zd::AudioBlock& b, int n) override { rack.processPre(b, n); }
  void processPost(zd::AudioBlock& b, int n) override { rack.processPost(b, n); }
  bool limit(zd::AudioBlock& b, int n, zd::PeakMeter& meter) override {
    const bool limited = rack.limit(b, n, meter);
    (limited ? limitedBlocks : unlimitedBlocks) += 1;
    // Taken after the rack's limit returns. A further limiter run by the engine on the same block
    // would move the engine's own position away from this one, which the limiter test checks after
    // each block.
    meterIndexAfterLimit = static_cast<int>(meter.delay[0].position());
    return limited;
  }
  void reset() override { rack.reset(); }

  zd::suite::Rack& rack;
  int listens = 0;
  int limitedBlocks = 0;
  int unlimitedBlocks = 0;
  int meterIndexAfterLimit = -1;
};

// The engine must be prepared before this is called, because the rack takes its sample rate and
// both parts of the fixed delay from it.
void prepareRack(zd::suite::Rack& rack, const Engine& engine, const zd::suite::ParamBlock& params) {
  rack.prepare(engine.sampleRate, engine.fixedDelay(), engine.fixedDelayRemainder());
  rack.setParameters(params);
}

// Returns the louder channel's true peak in dB relative to full scale, starting at frame from: a
// peak of 1.0 gives 0 dB, 0.5 gives about -6.02 dB. Silence gives minus infinity. True peak also
// counts peaks between samples, which a plain maximum over the samples would miss.
double truePeakDb(const Stereo& s, std::size_t from, double rate) {
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
  std::vector<float> interleaved;
  for (std::size_t i = from; i < s.size(); ++i) {
    interleaved.push_back(s.left[i]);
    interleaved.push_back(s.right[i]);
  }
  // libebur128 counts frames, not samples, so the interleaved length is halved.
  ebur128_add_frames_float(st, interleaved.data(), interleaved.size() / 2);
  double peak = 0.0;
  for (unsigned c = 0; c < 2; ++c) {
    double p = 0.0;
    ebur128_true_peak(st, c, &p);
    peak = std::max(peak, p);
  }
  ebur128_destroy(&st);
  return 20.0 * std::log10(peak);
}

}  // namespace

TEST(ChainEngineRack, IdleRackLeavesTheNeutralChainAPureDelayAndListensToEveryBlock) {
  Engine engine;
  engine.prepare(48000.0);
  zd::suite::Rack rack;
  prepareRack(rack, engine, zd::suite::ParamBlock::defaults());
  RackSpy spy(rack);
  engine.insert = &spy;
  ASSERT_FALSE(rack.isActive());
  engine.controls = neutralControls();
  engine.applySettings(onBlock(), true);
  const Stereo in = tones(48000.0, 48000);
  Stereo out = in;
  render(engine, out);
  EXPECT_EQ(totalLatency(engine), 1397);
  EXPECT_EQ(delayError(in.left, out.left, 1397), 0.0f);
  EXPECT_EQ(delayError(in.right, out.right, 1397), 0.0f);
  // Rounds up: 48000 / 256 is 187.5, so 187 full blocks and one of 128 frames make 188 calls.
  EXPECT_EQ(spy.listens, (48000 + 255) / 256);
  // An idle rack is not even asked to limit, so neither counter moves.
  EXPECT_EQ(spy.limitedBlocks + spy.unlimitedBlocks, 0);
}

TEST(ChainEngineRack, RackLimiterTakesOverFromTheEngineLimiter) {
  // ceilingDb is the ceiling expected at the output: the rack's -6 dB when its limiter is on,
  // otherwise -1 dB, although limCeil is set to -6 in both cases.
  struct Case {
    bool rackLimiter;
    double ceilingDb;
  };
  for (const Case c : {Case{true, -6.0}, Case{false, -1.0}}) {
    SCOPED_TRACE(c.rackLimiter ? "rack limiter on" : "rack limiter off");
    Engine engine;
    engine.prepare(48000.0);
    zd::suite::ParamBlock params = zd::suite::ParamBlock::defaults();
    params[sidx::limOn] = c.rackLimiter ? 1.0f : 0.0f;
    params[sidx::limCeil] = -6.0f;
    if (!c.rackLimiter) params[sidx::softOn] = 1.0f;  // some other module keeps the rack engaged
    zd::suite::Rack rack;
    prepareRack(rack, engine, params);
    RackSpy spy(rack);
    engine.insert = &spy;
    // The limit counts below depend on an engaged rack, since the engine skips limit on an idle
    // one.
    ASSERT_TRUE(rack.isActive());
    Settings block = onBlock();
    block[zd::chain::idx::kInputTrim] = 12.0f;  // drives the voice well over full scale, past the rider
    engine.applySettings(block, true);

    Stereo out = voice(48000.0, 96000);
    zd::chain::Meters meters;
    bool engineLimiterRanTwice = false;
    // 96000 frames are exactly 375 blocks of 256, so each call gets a full block and the limit
    // counts below are 375 or 0.
    for (std::size_t start = 0; start < out.size(); start += 256) {
      renderOwned(engine, out.left.data() + start, out.right.data() + start, 256, meters);
      // The rack runs the engine's limiter on its copy; when it limited, the engine must not
      // run that limiter again on the block.
      if (c.rackLimiter && static_cast<int>(engine.outputLimiter.delay[0].position()) != spy.meterIndexAfterLimit) engineLimiterRanTwice = true;
    }
    EXPECT_FALSE(engineLimiterRanTwice);
    EXPECT_EQ(spy.limitedBlocks, c.rackLimiter ? 375 : 0);
    EXPECT_EQ(spy.unlimitedBlocks, c.rackLimiter ? 0 : 375);
    EXPECT_GT(meters.outputLimiterReduction, 0.0f);  // the engine's limiter kept running
    // Skips the first 480 frames, 10 ms at 48 kHz, and allows 0.1 dB over the ceiling: at most
    // -5.9 dB with the rack limiter, -0.9 dB without.
    EXPECT_LE(truePeakDb(out, 480, 48000.0), c.ceilingDb + 0.1);
  }
}

TEST(ChainEngineRack, FullyActiveChainWithTheRackAllocatesNothing) {
  Engine engine;
  engine.prepare(48000.0);
  zd::suite::ParamBlock params = zd::suite::ParamBlock::defaults();
  params[sidx::softOn] = 1.0f;
  params[sidx::limOn] = 1.0f;
  params[sidx::roomOn] = 1.0f;
  params[sidx::dblOn] = 1.0f;
  zd::suite::Rack rack;
  prepareRack(rack, engine, params);
  engine.insert = &rack;
  engine.controls = activeControls();
  engine.applySettings(activeBlock(), true);
  // Non-zero latencies show that the spectral and de-clip stages are engaged, so the allocation
  // count covers them too.
  ASSERT_GT(engine.spectralLatency, 0);
  ASSERT_GT(engine.declipLatency, 0);
  Stereo in = voice(48000.0, 256 * 1100, 1.0);
  zd::chain::Meters meters;
  // The first 100 blocks, about 0.53 s, run before counting starts, so allocations made while the
  // chain starts up are not counted. The next 1000 must make none.
  for (int b = 0; b < 100; ++b) renderOwned(engine, in.left.data() + 256 * b, in.right.data() + 256 * b, 256, meters);
  alloccount::allocations = 0;
  alloccount::counting = true;
  for (int b = 100; b < 1100; ++b) {
    renderOwned(engine, in.left.data() + 256 * b, in.right.data() + 256 * b, 256, meters);
  }
  // Counting stops before the expectations, so nothing the test framework allocates can enter the
  // count.
  alloccount::counting = false;
  EXPECT_EQ(alloccount::allocations.load(), 0);
  // These show that the stages did real work during the run; a zero count from an idle chain would
  // prove little. The last sum needs just one of its three stages to have reduced.
  EXPECT_TRUE(meters.spectralRan);
  EXPECT_GT(meters.comp1Reduction, 0.0f);
  EXPECT_GT(meters.cleanupReduction + meters.deEsser1Reduction + meters.lowBankReduction, 0.0f);
}
