// The whole-song pipeline (the chain's parts a stretch apart on threads of their own, the tone
// EQ's detection ahead of its filters, the band split ahead of the compressors side by side,
// the glue in two halves) gives the bits of the one-thread chain:
// a part that ran out of order, shared a buffer still being read or lost a piece of state
// between its halves would change samples.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "master/ChainSettings.hpp"
#include "master/engine/Engine.hpp"
#include "master/engine/StretchPipeline.hpp"
#include "tests/master/MasterSignals.hpp"
#include "tests/master/engine/EngineFixtures.hpp"

namespace {

namespace st = zd::master::settings;
using zd::master::ChainSettings;
using zd::master::Engine;

struct Case {
  const char* name;
  int channels;
  bool dynamicsOn;
  bool glueOn;
};

void prepareWholeSong(Engine& e, int channels, const ChainSettings& s) {
  e.prepare(mastertest::kRate, channels);
  e.preLimiterOnly = true;
  e.idleStagesOut = true;
  e.apply(s, true);
}

TEST(MasterStretchPipeline, GivesTheBitsOfTheOneThreadChain) {
  const Case cases[] = {
      {"mono, every stage", 1, true, true},
      {"stereo, every stage", 2, true, true},
      {"stereo, split and glue out of the path", 2, false, false},
  };
  // Not a whole number of stretches or pieces: the last stretch and piece are short.
  const double seconds = 2.0 * static_cast<double>(zd::master::StretchPipeline::kStretch) / mastertest::kRate + 0.013;
  const std::vector<float> song = mastertest::loudSong(seconds);
  const std::vector<float> other = mastertest::pinkNoise(song.size(), 0.3, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainSettings s = mastertest::everyStage();
    s[st::kDynamicsOn] = c.dynamicsOn ? 1.0f : 0.0f;
    s[st::kGlueOn] = c.glueOn ? 1.0f : 0.0f;
    s[st::kGlueDrive] = 3.0f;  // shaped hard enough that a lost sample of state shows
    std::vector<float> left = song, right = other;
    std::vector<float> pipedLeft = song, pipedRight = other;
    const bool stereo = c.channels == 2;

    Engine one, piped;
    prepareWholeSong(one, c.channels, s);
    prepareWholeSong(piped, c.channels, s);
    for (std::size_t at = 0; at < song.size(); at += Engine::kMaxFrames) {
      const auto n = static_cast<int32_t>(std::min<std::size_t>(Engine::kMaxFrames, song.size() - at));
      one.process(zd::AudioBlock{{left.data() + at, stereo ? right.data() + at : nullptr}}, n);
    }
    zd::master::StretchPipeline pipeline;
    pipeline.prepare(piped);
    float told = 0.0f;
    // The reader of finished stretches sees each one once, in order, as the song ends up.
    std::vector<float> seen;
    ASSERT_TRUE(pipeline.render(
        piped, zd::AudioBlock{{pipedLeft.data(), stereo ? pipedRight.data() : nullptr}},
        static_cast<int64_t>(song.size()),
        [&](float f) {
          told = f;
          return true;
        },
        [&](zd::AudioBlock done, int64_t n) {
          EXPECT_EQ(done.channels[0], pipedLeft.data() + seen.size());
          EXPECT_EQ(done.channels[1] == nullptr, !stereo);
          seen.insert(seen.end(), done.channels[0], done.channels[0] + n);
        }));
    EXPECT_EQ(told, 1.0f);
    ASSERT_EQ(seen.size(), song.size());
    EXPECT_EQ(std::memcmp(seen.data(), pipedLeft.data(), song.size() * sizeof(float)), 0);
    // The tone EQ's cut, detected a stretch ahead of its filters, moved as in the one chain.
    EXPECT_GT(one.toneEq().largestCut()[5], 0.5f);
    EXPECT_EQ(piped.toneEq().largestCut()[5], one.toneEq().largestCut()[5]);
    // The stages did their work, so equal bits say something.
    EXPECT_EQ(one.splitInPath(), c.dynamicsOn);
    EXPECT_EQ(one.glueOut(), !c.glueOn);
    if (c.dynamicsOn) {
      EXPECT_GT(one.compressor(0).maxReduction, 1.0f);
    }
    EXPECT_EQ(std::memcmp(pipedLeft.data(), left.data(), song.size() * sizeof(float)), 0);
    if (stereo) {
      EXPECT_EQ(std::memcmp(pipedRight.data(), right.data(), song.size() * sizeof(float)), 0);
    }
    EXPECT_EQ(piped.splitPeakIn(), one.splitPeakIn());
    EXPECT_EQ(piped.splitPeakOut(), one.splitPeakOut());
    EXPECT_EQ(piped.bandsAtUnity(), one.bandsAtUnity());
  }
}

// A stop asked for between steps ends the render there.
TEST(MasterStretchPipeline, StopsWhenTheStepSaysSo) {
  std::vector<float> song = mastertest::loudSong(3.0);
  Engine e;
  prepareWholeSong(e, 1, mastertest::everyStage());
  zd::master::StretchPipeline pipeline;
  pipeline.prepare(e);
  int steps = 0;
  EXPECT_FALSE(pipeline.render(e, zd::AudioBlock{{song.data(), nullptr}}, static_cast<int64_t>(song.size()),
                               [&](float) { return ++steps < 2; }));
  EXPECT_EQ(steps, 2);
}

}  // namespace
