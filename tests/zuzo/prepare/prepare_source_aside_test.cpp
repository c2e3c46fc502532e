// A source that waits out of memory while the take prepares: every bit of every result is
// what the same session gives with its source in memory throughout (the figures that read
// the source back piece by piece included), and the source comes back sample for sample,
// for the runner's block too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/VoiceGenerator.hpp"
#include "VoraPrepareFixtures.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"
#include "zuzo/runner/RunnerSteps.hpp"

namespace zd::prep {
namespace {

// A short take with hum, clicks, esses and breaths; the stereo one keeps two channels
// (a second voice on the right), so the piecewise mono mix of the source is exercised.
AudioBuffer spokenTake(bool stereo) {
  test::VoiceOptions o;
  o.seconds = 9.0;
  o.noiseDb = -62.0;
  o.humHz = 50.0;
  o.humDb = -48.0;
  o.clicks = 3;
  o.clickDb = -28.0;
  return test::generatedTake(o, stereo);
}

void expectSameResult(const Result& a, const Result& b) {
  EXPECT_EQ(a.audio.left, b.audio.left);
  EXPECT_EQ(a.audio.right, b.audio.right);
  EXPECT_EQ(std::memcmp(&a.report, &b.report, sizeof a.report), 0) << "the reports differ";
  EXPECT_EQ(a.sourceEnvelope, b.sourceEnvelope);
  EXPECT_EQ(a.preparedEnvelope, b.preparedEnvelope);
  EXPECT_EQ(a.levelChange, b.levelChange);
  EXPECT_EQ(a.pointKinds, b.pointKinds);
}

TEST(PrepareSourceAside, EveryResultMatchesASourceKeptInMemory) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    const AudioBuffer take = spokenTake(stereo);
    auto resident = std::make_unique<Session>();
    auto aside = std::make_unique<Session>();
    aside->sourceResident = false;
    std::string message;
    AudioBuffer copy = take;
    ASSERT_TRUE(analyzeTake(*resident, copy, message, Progress{})) << message;
    copy = take;
    ASSERT_TRUE(analyzeTake(*aside, copy, message, Progress{})) << message;
    EXPECT_EQ(std::memcmp(&resident->report, &aside->report, sizeof resident->report), 0);

    // The first run rebuilds the clean-up from the source, the second reuses it, the third
    // rebuilds it for another amount, the fourth resumes from the kept snapshot.
    Settings settings;
    for (int run = 0; run < 4; ++run) {
      SCOPED_TRACE(run);
      if (run == 1) settings.level = 0.5f;
      if (run == 2) settings.cleanup = 0.3f;
      if (run == 3) settings.deess = 0.9f;
      Result fromResident;
      Result fromAside;
      ASSERT_TRUE(prepareTake(*resident, settings, fromResident, Progress{}));
      ASSERT_TRUE(prepareTake(*aside, settings, fromAside, Progress{}));
      expectSameResult(fromResident, fromAside);
      EXPECT_TRUE(aside->sourceAside);
      EXPECT_TRUE(aside->source.left.empty());
      EXPECT_EQ(aside->sourceFrames(), static_cast<std::int64_t>(resident->source.left.size()));
      EXPECT_FALSE(resident->sourceAside);
    }
    ASSERT_TRUE(aside->bringSourceBack());
    EXPECT_EQ(aside->source.left, resident->source.left);
    EXPECT_EQ(aside->source.right, resident->source.right);
  }
}

// The analysis copy is the first working copy where the notches run at full depth: every
// result is the one of a working copy built from the source, at any clean-up amount.
TEST(PrepareSourceAside, TheAnalysisCopyIsTheWorkingCopyTheSourceGives) {
  for (const bool stereo : {false, true}) {
    const AudioBuffer take = spokenTake(stereo);
    for (const float cleanup : {0.4f, 1.0f, 1.3f}) {
      SCOPED_TRACE(testing::Message() << (stereo ? "stereo" : "mono") << ", clean-up " << cleanup);
      Session withCopy;
      Session fromSource;
      withCopy.sourceResident = false;
      std::string message;
      AudioBuffer copy = take;
      ASSERT_TRUE(analyzeTake(withCopy, copy, message, Progress{})) << message;
      copy = take;
      ASSERT_TRUE(analyzeTake(fromSource, copy, message, Progress{})) << message;
      ASSERT_GT(withCopy.analysedCopy.channels, 0);
      ASSERT_FALSE(withCopy.notches.empty()) << "the take's hum is notched";
      fromSource.analysedCopy.clear();
      Settings settings;
      settings.cleanup = cleanup;
      Result a;
      Result b;
      ASSERT_TRUE(prepareTake(withCopy, settings, a, Progress{}));
      ASSERT_TRUE(prepareTake(fromSource, settings, b, Progress{}));
      expectSameResult(a, b);
      EXPECT_EQ(withCopy.analysedCopy.channels, 0) << "the copy is taken or freed";
      EXPECT_TRUE(withCopy.analysedCopy.left.empty());
    }
  }
}

// The runner's first preparation of a take lets the source go aside (no block plays it
// yet) and hands back a source in memory for the block built from the result.
TEST(PrepareSourceAside, TheRunnerStepsGiveTheSourceBackForTheBlock) {
  const AudioBuffer take = spokenTake(true);
  const std::unique_ptr<RunnerSteps> steps = makeDefaultRunnerSteps();
  steps->setSourceResident(false);
  AudioBuffer copy = take;
  std::string message;
  ASSERT_TRUE(steps->analyzeTake(copy, message, Progress{})) << message;
  Result result;
  ASSERT_TRUE(steps->prepareTake(Settings{}, result, Progress{}));
  const AudioBuffer* source = steps->source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->channels, 2);
  EXPECT_EQ(source->left, take.left);
  EXPECT_EQ(source->right, take.right);
  EXPECT_EQ(result.audio.left.size(), take.left.size());
}

}  // namespace
}  // namespace zd::prep
