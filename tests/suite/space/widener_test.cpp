// The widener: Mono Safe keeps the mono sum, width 0 with Mono Safe adds nothing, the base
// delays of the two copies, and the side transform's ramp.
#include <gtest/gtest.h>

#include <cmath>

#include "SpaceTesting.hpp"
#include "suite/space/Widener.hpp"

namespace {

using namespace spacetest;
namespace wi = zd::suite::widIdx;
constexpr double kFs = 48000.0;

zd::suite::ParamBlock widener(float width, bool monoSafe) {
  zd::suite::ParamBlock b = racktest::allOff();
  b[zd::suite::idx::widOn] = 1.0f;
  b[wi::width] = width;
  b[wi::mono] = monoSafe ? 1.0f : 0.0f;
  b[wi::mix] = 100.0f;
  return b;
}

TEST(Widener, MonoSafeKeepsTheMonoSumAndWidthZeroWithItAddsNothing) {
  const struct {
    float width;
    bool exact;  // width 0: nothing at all is added
  } cases[] = {{100.0f, false}, {40.0f, false}, {0.0f, true}};
  for (const auto& k : cases) {
    zd::suite::Widener w;
    w.prepare(kFs);
    w.setParameters(widener(k.width, true), true);
    Stereo s(noise(48000, 31), noise(48000, 32));
    const Stereo dry = s;
    run(w, s, 0, s.size());
    double added = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      ASSERT_NEAR(s.left[i] + s.right[i], dry.left[i] + dry.right[i], 1e-5) << k.width << " at " << i;
      added = std::max(added, static_cast<double>(std::fabs(s.left[i] - dry.left[i])));
    }
    if (k.exact) {
      EXPECT_TRUE(racktest::sameBits(s.left.data(), dry.left.data(), s.size()));
      EXPECT_TRUE(racktest::sameBits(s.right.data(), dry.right.data(), s.size()));
    } else {
      EXPECT_GT(added, 0.05) << k.width << ": the side signal is there";
    }
  }
}

TEST(Widener, DefaultDelaysPutTheCopiesSevenAndThirteenMillisecondsBack) {
  // Detune 0 holds each window phase at 0.5: a copy is read half its 10 ms window behind its
  // base delay. At full width copy 0 is the left, copy 1 the right.
  zd::suite::ParamBlock b = widener(100.0f, false);
  b[wi::detune] = 0.0f;
  b[wi::lowCut] = 20.0f;
  b[wi::highCut] = 20000.0f;
  zd::suite::Widener w;
  w.prepare(kFs);
  w.setParameters(b, true);
  w.fade.current = 1.0f;
  Stereo s(4800);
  s.left[0] = s.right[0] = 1.0f;
  run(w, s, 0, s.size());
  auto peakAt = [](const std::vector<float>& x) {
    std::size_t at = 1;
    for (std::size_t i = 1; i < x.size(); ++i) {
      if (std::fabs(x[i]) > std::fabs(x[at])) at = i;
    }
    return at;
  };
  EXPECT_EQ(peakAt(s.left), static_cast<std::size_t>((7 + 5) * 48));
  EXPECT_EQ(peakAt(s.right), static_cast<std::size_t>((13 + 5) * 48));
}

TEST(Widener, MonoSafeTogglesOverTenMillisecondsWhileRunningAndAtOnceWhileOff) {
  // Switched on while running, the mono sum of the output departs from the input's for about
  // 10 ms and then holds; while the widener is off the switch is immediate.
  zd::suite::Widener w;
  w.prepare(kFs);
  w.setParameters(widener(100.0f, false), true);
  Stereo s(noise(24000, 33), noise(24000, 34));
  const Stereo dry = s;
  run(w, s, 0, 9984);
  w.setParameters(widener(100.0f, true), true);
  run(w, s, 9984, s.size());
  std::size_t lastOff = 0;
  for (std::size_t i = 9984; i < s.size(); ++i) {
    if (std::fabs((s.left[i] + s.right[i]) - (dry.left[i] + dry.right[i])) > 1e-5f) lastOff = i;
  }
  EXPECT_GE(lastOff, 9984u + 400u);
  EXPECT_LE(lastOff, 9984u + 480u);
  w.setParameters(widener(100.0f, false), false);
  EXPECT_EQ(w.monoBlend, 0.0f);
}

}  // namespace
