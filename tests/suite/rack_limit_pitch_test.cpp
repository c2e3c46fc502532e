// The rack's limit slot against the engine's output stage, and the pitch update that feeds the
// mic's automatic low cut and the low-end module.
#include <gtest/gtest.h>

#include <cmath>

#include "RackTesting.hpp"
#include "chain/dynamics/OutputLimiter.hpp"
#include "suite/comp/LimiterSettings.hpp"

namespace {

using namespace racktest;
using zd::suite::ParamBlock;

constexpr int kBlock = 256;

std::vector<float> noise(std::size_t n, float amplitude, std::uint32_t seed) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

bool sameMeter(const zd::PeakMeter& a, const zd::PeakMeter& b) {
  return a.maxReduction == b.maxReduction && a.peakIndex == b.peakIndex && a.truePeakIndex == b.truePeakIndex &&
         a.delay[0] == b.delay[0] && a.delay[1] == b.delay[1];
}

TEST(RackLimit, FullyOffReturnsFalseAndTouchesNeitherBlockNorMeter) {
  PreparedRack p;
  p.rack.setParameters(allOff());
  zd::chain::OutputLimiter meter, untouched;
  meter.prepare(2, 48000.0, -1.0f);
  untouched.prepare(2, 48000.0, -1.0f);
  std::vector<float> l = noise(kBlock, 1.5f, 1), r = noise(kBlock, 1.5f, 2);
  const std::vector<float> l0 = l, r0 = r;
  zd::AudioBlock block = blockAt(l, r, 0);
  EXPECT_FALSE(p.rack.limit(block, kBlock, meter));
  EXPECT_TRUE(sameBits(l.data(), l0.data(), kBlock));
  EXPECT_TRUE(sameBits(r.data(), r0.data(), kBlock));
  EXPECT_TRUE(sameMeter(meter, untouched));
}

TEST(RackLimit, WarmingUpGivesTheEngineStageThenTheFadeRampsIn) {
  PreparedRack p;
  ParamBlock b = allOff();
  b[idx::limOn] = 1.0f;
  b[idx::limAuto] = 0.0f;
  b[idx::limThr] = -12.0f;
  p.rack.setParameters(b);
  ASSERT_EQ(p.rack.limiter().warmup, 49);  // lookahead 48 + 1 after the switch-on reset

  // The references: the engine's stage alone on the input, and a limiter of the same settings.
  zd::chain::OutputLimiter meter, refMeter;
  meter.prepare(2, 48000.0, -1.0f);
  refMeter.prepare(2, 48000.0, -1.0f);
  zd::Limiter refLimiter;
  refLimiter.prepare(48, 48000.0);
  zd::suite::applyLimiterSettings(refLimiter, b, true);

  const int blocks = 6;
  std::vector<float> l = noise(blocks * kBlock, 0.9f, 3), r = noise(blocks * kBlock, 0.9f, 4);
  std::vector<float> copyL = l, copyR = r, limL = l, limR = r;
  float fade = 0.0f;
  for (int k = 0; k < blocks; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * kBlock;
    zd::AudioBlock block = blockAt(l, r, at);
    ASSERT_TRUE(p.rack.limit(block, kBlock, meter));
    float* copy[2] = {copyL.data() + at, copyR.data() + at};
    refMeter.process(copy, kBlock);
    float* lim[2] = {limL.data() + at, limR.data() + at};
    const bool warming = refLimiter.warmup >= 1;
    refLimiter.process(lim, kBlock);
    // The fade's ramp: from the old value to the new one in equal steps across the block.
    const float next = warming ? fade : std::min(1.0f, fade + 50.0f / 48000.0f * kBlock);
    const float increment = (next - fade) / kBlock;
    for (int i = 0; i < kBlock; ++i) {
      const float f = fade + static_cast<float>(i + 1) * increment;
      const float expectL = copyL[at + i] + (limL[at + i] - copyL[at + i]) * f;
      ASSERT_NEAR(l[at + i], warming ? copyL[at + i] : expectL, 1e-6f) << k << " " << i;
    }
    fade = next;
    EXPECT_EQ(k == 0, warming) << k;  // only the first block starts inside the warm-up
  }
  EXPECT_FLOAT_EQ(p.rack.limiter().fade.current, fade);
  EXPECT_TRUE(sameMeter(meter, refMeter));  // the engine's stage saw every block
}

TEST(RackLimiterSettings, RowsBecomeLimiterSettings) {
  PreparedRack p;
  ParamBlock b = allOff();
  b[idx::limOn] = 1.0f;
  b[idx::limAuto] = 0.0f;
  b[idx::limRel] = 0.5f;
  b[idx::limCeil] = -1.0f;
  b[idx::limThr] = -6.0f;
  b[idx::limMakeup] = 100.0f;
  p.rack.setParameters(b);
  zd::Limiter& lim = p.rack.limiter();
  EXPECT_EQ(lim.releaseCoef, std::exp(-1.0f / (1.0f * 0.001f * 48000.0f)));  // under 1 ms acts as 1 ms
  EXPECT_NEAR(lim.ceilingGain, 0.891f, 0.0005f);
  EXPECT_NEAR(lim.smoothedMakeup, 5.0f, 1e-5f);  // 100 % of ceiling - threshold, set at once by the reset
  EXPECT_EQ(lim.lastThreshold, 1000.0f);

  // A change while it runs does not reset it.
  std::vector<float> l = noise(4 * kBlock, 0.5f, 5), r = l;
  zd::PeakMeter meter;
  meter.prepare(2, 48, 0.9f, 0.5f, 0.001f);
  for (int k = 0; k < 4; ++k) {
    zd::AudioBlock block = blockAt(l, r, static_cast<std::size_t>(k) * kBlock);
    p.rack.limit(block, kBlock, meter);
  }
  ASSERT_EQ(lim.warmup, 0);
  b[idx::limThr] = 0.0f;  // at or above the ceiling: no make-up asked
  p.rack.setParameters(b);
  EXPECT_EQ(lim.warmup, 0);
  EXPECT_NEAR(lim.smoothedMakeup, 5.0f, 0.1f);  // glides; not set at once
  // Switched off and on again from fully off, it is reset with the new settings.
  b[idx::limOn] = 0.0f;
  p.rack.setParameters(b);
  lim.fade.current = 0.0f;
  b[idx::limOn] = 1.0f;
  p.rack.setParameters(b);
  EXPECT_EQ(lim.warmup, 49);
  EXPECT_EQ(lim.smoothedMakeup, 0.0f);
}

// 1.5 s of a 180 Hz tone, through listen or through the tune slot. The rack's pitch is the
// median of a quarter-octave histogram, which puts a steady tone at the geometric centre of its
// bin: 180 Hz lies in 168.2 .. 200 Hz, centre 183.4 Hz (within 2 %).
void feedTone(zd::suite::Rack& rack, bool throughTuneSlot) {
  std::vector<float> l = sine(180.0, 0.3, 72000), r = l;
  for (std::size_t at = 0; at + kBlock <= l.size(); at += kBlock) {
    if (throughTuneSlot) {
      zd::AudioBlock block = blockAt(l, r, at);
      rack.runModule(12, block, kBlock);
    } else {
      rack.listen(l.data() + at, r.data() + at, kBlock);
    }
  }
}

TEST(RackPitchUpdate, ToneSetsTheMicAndBottomPitchAndTheCutOnlyWithAutoCut) {
  const struct {
    const char* name;
    bool tuneSlot;
    float autoCut;
  } cases[] = {{"listen, auto cut", false, 1.0f}, {"listen, manual cut", false, 0.0f}, {"tune slot, tune off", true, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PreparedRack p;
    ParamBlock b = allOff();
    b[idx::micAutocut] = c.autoCut;
    b[idx::micHpf] = 100.0f;
    p.rack.setParameters(b);
    const float cutBefore = p.rack.mic().targetCut;
    feedTone(p.rack, c.tuneSlot);
    EXPECT_NEAR(p.rack.bottom().f0, 180.0f, 9.0f);
    EXPECT_NEAR(p.rack.mic().f0, 180.0f, 9.0f);
    if (c.autoCut > 0.5f) {
      EXPECT_NEAR(p.rack.mic().targetCut, std::log2(0.75f * p.rack.mic().f0), 1e-5f);
    } else {
      EXPECT_EQ(p.rack.mic().targetCut, cutBefore);
    }
  }
}

}  // namespace
