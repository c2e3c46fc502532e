// The level match's offline loudness render against libebur128's integrated loudness of the
// same chain rendered here as the plug-in's owner does, with the sends off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "chain/Engine.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/running/RenderLoudness.hpp"
#include "support/ReferenceLoudness.hpp"
#include "support/VoiceGenerator.hpp"

namespace {

namespace idx = zd::chain::idx;
using zd::chain::Settings;

constexpr double kRate = 48000.0;

// The fixed seed gives the same samples on every call with the same length, so the tests can
// compare renders exactly.
std::vector<float> voice(double seconds) {
  zd::test::VoiceOptions o;
  o.seconds = seconds;
  o.seed = 11;
  return zd::test::makeVoice(o).samples;
}

// The left channel of the block rendered with its sends off, blocks of 256 frames.
std::vector<float> renderedLeft(const Settings& block, const std::vector<float>& mono) {
  // Works on a copy, so the caller's block keeps its sends; -100 dB stands for off here.
  Settings dry = block;
  dry[idx::kPlateSend] = -100.0f;
  dry[idx::kEchoSend] = -100.0f;
  dry[idx::kAdtSend] = -100.0f;
  auto e = std::make_unique<zd::chain::Engine>();
  e->prepare(kRate);
  e->applySettings(dry, true);
  // Both channels start as the same mono take and are rendered in place, so the left one can be
  // returned as the result.
  std::vector<float> left = mono, right = mono;
  zd::chain::Meters meters;
  // The last block is shortened when the length is no multiple of 256: 1000 samples give three
  // blocks of 256 and one of 232.
  for (size_t at = 0; at < mono.size(); at += 256) {
    const int n = static_cast<int>(std::min<size_t>(256, mono.size() - at));
    // The fade has to be set before renderBlock. On a pending snap the current value jumps to the
    // target, so no fade-in lowers the measured loudness; clearing the flag makes this happen once
    // per request.
    e->fadeTarget = e->on ? 1.0f : 0.0f;
    if (e->snap) {
      e->fadeCurrent = e->fadeTarget;
      e->snap = false;
    }
    e->framesRendered += n;
    e->renderBlock(zd::AudioBlock{{left.data() + at, right.data() + at}}, n, meters);
  }
  return left;
}

TEST(LevelMatchRender, MatchesLibebur128OfTheSameRender) {
  const std::vector<float> take = voice(6.0);
  const Settings block = zd::fit::chainFromStyle(1, 2, 90.0);
  ASSERT_TRUE(block.isOn(idx::kChainOn));
  const float measured = zd::fit::renderLoudness(block, take.data(), static_cast<int64_t>(take.size()), nullptr,
                                                 nullptr, kRate);
  EXPECT_NEAR(measured, zd::test::ebur128Integrated(renderedLeft(block, take), kRate), 0.1);
  // The chain changes the level, so the comparison is not of the dry take.
  EXPECT_GT(std::fabs(measured - zd::test::ebur128Integrated(take, kRate)), 0.5);
}

TEST(LevelMatchRender, SendsDoNotCount) {
  const std::vector<float> take = voice(4.0);
  Settings block = zd::fit::chainFromStyle(0, 0, 90.0);
  const int64_t n = static_cast<int64_t>(take.size());
  block[idx::kPlateSend] = -100.0f;
  block[idx::kEchoSend] = -100.0f;
  const float dry = zd::fit::renderLoudness(block, take.data(), n, nullptr, nullptr, kRate);
  // From -100 to 0 dB is a large step, so a send that leaked into the measurement would show.
  block[idx::kPlateSend] = 0.0f;
  block[idx::kEchoSend] = 0.0f;
  block[idx::kAdtSend] = 0.0f;
  // Exact equality, with no tolerance: the sends must not alter even the last bit of the result.
  EXPECT_EQ(zd::fit::renderLoudness(block, take.data(), n, nullptr, nullptr, kRate), dry);
}

TEST(LevelMatchRender, GivenControlsReachTheEngine) {
  const std::vector<float> take = voice(4.0);
  const Settings block = zd::fit::chainFromStyle(0, 0, 90.0);
  const int64_t n = static_cast<int64_t>(take.size());
  const float plain = zd::fit::renderLoudness(block, take.data(), n, nullptr, nullptr, kRate);
  zd::chain::Controls quieter;
  quieter.outputOffsetDb = -6.0f;
  // The offset is expected to move the loudness almost one to one; 0.5 dB is left for whatever the
  // chain does not pass on exactly.
  EXPECT_NEAR(zd::fit::renderLoudness(block, take.data(), n, &quieter, nullptr, kRate), plain - 6.0f, 0.5);
  zd::chain::EqAdjust adjust;
  for (float& g : adjust.gainOffset) g = -6.0f;
  // Only a minimum drop is checked, since the effect of the band offsets depends on the voice's
  // spectrum and the preset's bands.
  EXPECT_LT(zd::fit::renderLoudness(block, take.data(), n, nullptr, &adjust, kRate), plain - 1.0f);
}

TEST(LevelMatchRender, NothingToRenderIsNotMeasurable) {
  const Settings block = zd::fit::chainFromStyle(0, 0, 90.0);
  // A null take with zero samples must return exactly -100, the value for no measurement.
  EXPECT_EQ(zd::fit::renderLoudness(block, nullptr, 0, nullptr, nullptr, kRate), -100.0f);
  const std::vector<float> silence(48000 * 2, 0.0f);
  // Two seconds of zeros at 48 kHz do get rendered, so only an upper bound is required.
  EXPECT_LE(zd::fit::renderLoudness(block, silence.data(), 96000, nullptr, nullptr, kRate), -90.0f);
}

}  // namespace
