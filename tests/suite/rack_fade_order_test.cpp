// Where a module acts in the order, and how a switched-off module fades out and is then
// skipped, with the real leveler as the probe.
#include <gtest/gtest.h>

#include "RackTesting.hpp"

namespace {

using namespace racktest;

constexpr int kBlock = 256;

// Runs processPre and processPost over a -30 dBFS sine and returns the gain (dB) each pass
// applied over the last block.
struct PassGains {
  double pre = 0.0;
  double post = 0.0;
};

PassGains runPasses(zd::suite::Rack& rack, int blocks) {
  std::vector<float> in = sine(440.0, 0.0316, static_cast<std::size_t>(blocks) * kBlock);
  std::vector<float> l = in, r = in;
  PassGains g;
  for (int k = 0; k < blocks; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * kBlock;
    zd::AudioBlock block = blockAt(l, r, at);
    const double before = rmsDb(block.channels[0], kBlock);
    rack.processPre(block, kBlock);
    const double mid = rmsDb(block.channels[0], kBlock);
    rack.processPost(block, kBlock);
    const double after = rmsDb(block.channels[0], kBlock);
    g.pre = mid - before;
    g.post = after - mid;
  }
  return g;
}

TEST(RackFadeAndOrder, LevelerActsInTheHalfOfTheOrderItStandsIn) {
  const struct {
    const char* name;
    std::vector<int> order;
    bool inPre;
  } cases[] = {
      {"default order: before the room marker", {1, 12, 15, 2, 14, 3, 13, 4, 17, 18, 5, 16, 6, 7, 8, 9, 10}, true},
      {"after the marker", {1, 12, 2, 14, 3, 13, 4, 17, 18, 5, 16, 6, 7, 8, 9, 15, 10}, false},
      {"marker first: processPre runs no module", {9, 1, 12, 2, 14, 3, 13, 4, 17, 18, 5, 16, 6, 7, 8, 15, 10}, false},
      {"marker last: processPost runs only the room", {15, 1, 12, 2, 14, 3, 13, 4, 17, 18, 5, 16, 6, 7, 8, 10, 9}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedRack p;
    zd::suite::ParamBlock b = levelerBoost();
    setOrder(b, c.order);
    p.rack.setParameters(b);
    const PassGains g = runPasses(p.rack, 400);  // about 2 s: the gain has settled at the range
    EXPECT_NEAR(c.inPre ? g.pre : g.post, 6.0, 0.1);
    EXPECT_NEAR(c.inPre ? g.post : g.pre, 0.0, 1e-9);
  }
}

TEST(RackFadeAndOrder, SwitchedOffModuleFadesOutWithinItsStepTimeThenLeavesTheBlockAlone) {
  PreparedRack p;
  p.rack.setParameters(levelerBoost());
  runPasses(p.rack, 400);
  ASSERT_EQ(p.rack.leveler().fade.current, 1.0f);
  zd::suite::ParamBlock off = levelerBoost();
  off[idx::levOn] = 0.0f;
  p.rack.setParameters(off);
  // 20 ms is 960 samples: fully off by the end of the call in which it lands (the fourth).
  std::vector<float> l = sine(440.0, 0.0316, 4 * kBlock), r = l;
  for (int k = 0; k < 4; ++k) {
    zd::AudioBlock block = blockAt(l, r, static_cast<std::size_t>(k) * kBlock);
    p.rack.processPre(block, kBlock);
    if (k < 3) {
      EXPECT_GT(p.rack.leveler().fade.current, 0.0f) << k;
    }
  }
  EXPECT_TRUE(p.rack.leveler().fade.fullyOff());
  std::vector<float> in = sine(440.0, 0.0316, kBlock);
  std::vector<float> bl = in, br = in;
  zd::AudioBlock block = blockAt(bl, br, 0);
  p.rack.processPre(block, kBlock);
  p.rack.processPost(block, kBlock);
  EXPECT_TRUE(sameBits(bl.data(), in.data(), kBlock));
  EXPECT_TRUE(sameBits(br.data(), in.data(), kBlock));
}

TEST(RackFadeAndOrder, FadeRampsPerSampleFromOldToNew) {
  zd::OnOffFade fade;
  fade.step = 0.01f;
  fade.target = 1.0f;
  const zd::OnOffFade::Ramp ramp = fade.advance(10);
  EXPECT_FLOAT_EQ(fade.current, 0.1f);
  EXPECT_FLOAT_EQ(ramp.at(0), 0.01f);
  EXPECT_FLOAT_EQ(ramp.at(9), 0.1f);  // the last sample uses the new value
}

TEST(RackFadeAndOrder, CallsOutsideOneTo256FramesChangeNothing) {
  PreparedRack p;
  p.rack.setParameters(levelerBoost());
  std::vector<float> l = sine(440.0, 0.1, 300), r = l;
  const std::vector<float> in = l;
  zd::AudioBlock block = blockAt(l, r, 0);
  zd::PeakMeter meter;
  meter.prepare(2, 48, 0.891f, 0.5f, 0.999f);
  for (int frames : {0, -5, 257}) {
    p.rack.analyse(l.data(), r.data(), frames);
    p.rack.listen(l.data(), r.data(), frames);
    p.rack.processPre(block, frames);
    p.rack.processPost(block, frames);
    EXPECT_FALSE(p.rack.limit(block, frames, meter));
  }
  EXPECT_TRUE(sameBits(l.data(), in.data(), in.size()));
  EXPECT_EQ(p.rack.leveler().fade.current, 0.0f);
  EXPECT_EQ(p.rack.leveler().sampleCounter, 0);
}

}  // namespace
