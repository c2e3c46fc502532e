// What the doubler, the chorus and the widener share: mix 0 leaves the block as it is, and the
// rack's send takes their added signal out with a 2 ms time constant.
#include <gtest/gtest.h>

#include <cmath>

#include "SpaceTesting.hpp"
#include "suite/space/Chorus.hpp"
#include "suite/space/Doubler.hpp"
#include "suite/space/Widener.hpp"

namespace {

using namespace spacetest;
namespace idx = zd::suite::idx;
constexpr double kFs = 48000.0;

zd::suite::ParamBlock withMix(std::size_t onIndex, std::size_t mixIndex, float mix) {
  zd::suite::ParamBlock b = racktest::allOff();
  b[onIndex] = 1.0f;
  b[mixIndex] = mix;
  return b;
}

template <class Module>
void expectMixZeroLeavesTheBlock(std::size_t onIndex, std::size_t mixIndex, const char* name) {
  Module m;
  m.prepare(kFs);
  m.setParameters(withMix(onIndex, mixIndex, 0.0f), true);
  Stereo s(noise(24000, 1), noise(24000, 2));
  const Stereo dry = s;
  run(m, s, 0, s.size());
  EXPECT_TRUE(racktest::sameBits(s.left.data(), dry.left.data(), s.size())) << name;
  EXPECT_TRUE(racktest::sameBits(s.right.data(), dry.right.data(), s.size())) << name;
}

TEST(SpaceModules, MixZeroLeavesTheBlockUnchanged) {
  expectMixZeroLeavesTheBlock<zd::suite::Doubler>(idx::dblOn, zd::suite::dblIdx::mix, "doubler");
  expectMixZeroLeavesTheBlock<zd::suite::Chorus>(idx::choOn, zd::suite::choIdx::mix, "chorus");
  expectMixZeroLeavesTheBlock<zd::suite::Widener>(idx::widOn, zd::suite::widIdx::mix, "widener");
}

// Two copies run the same noise; one is sent 0 after 0.25 s. What each adds to the block is
// linear in the send, so the ratio of the two added signals over each 32-sample control period
// is the send there: e^(-t / 2 ms) at the period's end.
template <class Module>
void expectSendGlidesOut(std::size_t onIndex, std::size_t mixIndex, const char* name) {
  Module kept, sent;
  for (Module* m : {&kept, &sent}) {
    m->prepare(kFs);
    m->setParameters(withMix(onIndex, mixIndex, 60.0f), true);
  }
  const std::size_t n = 24000, cut = 12032;  // the cut on the 32-sample grid
  Stereo a(noise(n, 3), noise(n, 4));
  const Stereo dry = a;
  Stereo b = a;
  run(kept, a, 0, n);
  run(sent, b, 0, cut);
  sent.sendTarget = 0.0f;
  run(sent, b, cut, n);
  for (int period = 0; period < 10; ++period) {
    double keptEnergy = 0.0, sentEnergy = 0.0;
    for (std::size_t i = cut + 32 * period; i < cut + 32 * (period + 1); ++i) {
      const double ka = a.left[i] - dry.left[i], sa = b.left[i] - dry.left[i];
      keptEnergy += ka * ka;
      sentEnergy += sa * sa;
    }
    const double expected = std::exp(-32.0 * (period + 1) / (0.002 * kFs));
    EXPECT_NEAR(std::sqrt(sentEnergy / keptEnergy), expected, 2e-3 * expected + 1e-6) << name << " period " << period;
  }
  float worst = 0.0f;
  for (std::size_t i = cut + 2400; i < n; ++i) {
    worst = std::max({worst, std::fabs(b.left[i] - dry.left[i]), std::fabs(b.right[i] - dry.right[i])});
  }
  EXPECT_LE(worst, 1e-6f) << name << ": the block 50 ms after the send went to 0";
}

TEST(SpaceModules, SendZeroGlidesTheAddedSignalOutWithATwoMillisecondTimeConstant) {
  expectSendGlidesOut<zd::suite::Doubler>(idx::dblOn, zd::suite::dblIdx::mix, "doubler");
  expectSendGlidesOut<zd::suite::Chorus>(idx::choOn, zd::suite::choIdx::mix, "chorus");
  expectSendGlidesOut<zd::suite::Widener>(idx::widOn, zd::suite::widIdx::mix, "widener");
}

}  // namespace
