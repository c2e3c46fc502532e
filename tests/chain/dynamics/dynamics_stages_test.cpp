// Every dynamics stage alike: one channel is channel 0 of identical stereo, however the block
// is split the output is the same, and calls with no frames change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "DynamicsStages.hpp"
#include "DynamicsTesting.hpp"

namespace {

using namespace dyntest;

constexpr double kRate = 48000.0;
constexpr std::size_t kFrames = 2 * 48000;

// Runs the stage over the signal in the given block sizes (cycled), with empty and negative
// calls between blocks when asked.
std::vector<float> render(StageDriver& stage, const std::vector<float>& src, const std::vector<int>& sizes,
                          bool emptyCalls, std::vector<float>* right = nullptr) {
  stage.prepare(2, kRate);
  stage.configure(0);
  std::vector<float> l = src, r = src;
  std::size_t done = 0;
  for (std::size_t k = 0; done < l.size(); ++k) {
    const int n = static_cast<int>(std::min<std::size_t>(sizes[k % sizes.size()], l.size() - done));
    if (emptyCalls) {
      stage.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, 0);
      stage.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, -7);
    }
    stage.process(zd::AudioBlock{{l.data() + done, r.data() + done}}, n);
    done += static_cast<std::size_t>(n);
  }
  if (right) *right = r;
  return l;
}

TEST(DynamicsStages, OneChannelIsChannelZeroOfIdenticalStereo) {
  const std::vector<float> src = voiceLike(kFrames, 11);
  for (const auto& stage : allStages()) {
    SCOPED_TRACE(stage->name);
    std::vector<float> right;
    const std::vector<float> stereo = render(*stage, src, {256}, false, &right);
    EXPECT_TRUE(stage->worked());
    EXPECT_NE(stereo, src);
    EXPECT_EQ(stereo, right);

    stage->prepare(1, kRate);
    stage->configure(0);
    std::vector<float> mono = src, untouched = src;
    for (std::size_t done = 0; done < mono.size(); done += 256) {
      // The second pointer is a decoy: a one-channel stage must never write there.
      stage->process(zd::AudioBlock{{mono.data() + done, untouched.data() + done}}, 256);
    }
    EXPECT_EQ(mono, stereo);
    EXPECT_EQ(untouched, src);
  }
}

TEST(DynamicsStages, BlockSplitsAndEmptyCallsGiveTheSameOutput) {
  const std::vector<float> src = voiceLike(kFrames, 12);
  std::mt19937 gen(2024);
  std::uniform_int_distribution<int> size(1, 256);
  std::vector<int> randomSizes(997);
  for (int& s : randomSizes) s = size(gen);
  const std::vector<std::vector<int>> splits = {{1}, {31}, {256}, {7, 32, 64, 1, 200}, randomSizes};
  for (const auto& stage : allStages()) {
    SCOPED_TRACE(stage->name);
    const std::vector<float> whole = render(*stage, src, {static_cast<int>(kFrames)}, false);
    ASSERT_TRUE(stage->worked());
    for (std::size_t s = 0; s < splits.size(); ++s) {
      EXPECT_EQ(render(*stage, src, splits[s], s == 3), whole) << "split " << s;
    }
  }
}

TEST(DynamicsStages, ClearedStageRunsLikeAFreshOne) {
  // The EQs and banks keep only parameters and coefficients through clear, so once their
  // bands have settled a cleared stage renders like one just set up. The tone hold keeps its
  // shelf as it was, so it is checked field by field.
  const std::vector<float> first = voiceLike(kFrames, 14), second = voiceLike(kFrames / 2, 15);
  for (const auto& stage : allStages()) {
    SCOPED_TRACE(stage->name);
    const std::vector<float> fresh = render(*stage, second, {256}, false);
    render(*stage, first, {256}, false);
    stage->clear();
    std::vector<float> l = second, r = second;
    for (std::size_t done = 0; done < l.size(); done += 256) {
      stage->process(zd::AudioBlock{{l.data() + done, r.data() + done}},
                     static_cast<int>(std::min<std::size_t>(256, l.size() - done)));
    }
    if (stage->name != "tone hold") {
      EXPECT_EQ(l, fresh);
    }
  }
  zd::chain::ToneHold hold;
  hold.prepare(2, kRate);
  hold.setRange(6.0f);
  hold.setTarget(8.0f);
  std::vector<float> l = first, r = first;
  hold.process(zd::AudioBlock{{l.data(), r.data()}}, static_cast<int>(l.size()));
  ASSERT_TRUE(hold.seeded);
  hold.clear();
  EXPECT_FALSE(hold.seeded);
  EXPECT_EQ(hold.gain, 0.0f);
  EXPECT_EQ(hold.monoPower, 0.0f);
  EXPECT_EQ(hold.smoothedBody, 0.0f);
  EXPECT_EQ(hold.bodyLowPass.z1, 0.0);
  EXPECT_EQ(hold.shelf[0].z2, 0.0);
  EXPECT_EQ(hold.silenceCounter, hold.hold);
  EXPECT_EQ(hold.updateCounter, 0);
  EXPECT_EQ(hold.range, 6.0f);
  EXPECT_EQ(hold.target, 8.0f);
}

}  // namespace
