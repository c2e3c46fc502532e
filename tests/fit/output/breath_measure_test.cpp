// The breath measure: stretches from the frame classes or the marks, the
// voice median, the quiet-stretch drop and the louder bodies.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "fit/output/BreathMeasure.hpp"
#include "tests/fit/output/BreathTakes.hpp"

namespace {

using zd::analysis::FrameClass;
using zd::fit::BreathMarks;
using zd::fit::measureBreaths;
using zd::test::FrameSpec;
using zd::test::LevelledTake;
using zd::test::levelledTake;

constexpr FrameClass V = FrameClass::Voiced;
constexpr FrameClass B = FrameClass::Breath;
constexpr FrameClass U = FrameClass::Unvoiced;

struct Measured {
  float result;
  float voice;
  float breath;
  std::size_t count;
};

Measured measure(const LevelledTake& t, BreathMarks* marks) {
  Measured m{0.0f, 12.0f, 12.0f, 77};  // garbage the call must overwrite
  m.result = measureBreaths(t.take, t.samples, m.voice, m.breath, m.count, marks);
  return m;
}

// n voiced frames at voiceDb, then the given frames.
std::vector<FrameSpec> voiceThen(int n, float voiceDb, std::initializer_list<FrameSpec> rest) {
  std::vector<FrameSpec> frames(static_cast<std::size_t>(n), FrameSpec{V, voiceDb});
  frames.insert(frames.end(), rest);
  return frames;
}

TEST(BreathFitMeasure, TooFewVoicedFramesMeasureNothingAndLeaveTheMarks) {
  const LevelledTake t = levelledTake(voiceThen(19, -20.0f, {{B, -35.0f}, {B, -36.0f}, {U, -40.0f}, {B, -30.0f}}));
  BreathMarks empty;
  BreathMarks given(t.take.frameClasses.size(), 1);
  for (BreathMarks* marks : {static_cast<BreathMarks*>(nullptr), &empty, &given}) {
    const Measured m = measure(t, marks);
    EXPECT_EQ(m.result, -99.0f);
    EXPECT_EQ(m.voice, -99.0f);
    EXPECT_EQ(m.breath, -99.0f);
    EXPECT_EQ(m.count, 0u);
  }
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(given, BreathMarks(t.take.frameClasses.size(), 1));

  // The walk ends at the first frame whose slice runs past the signal: 20 voiced
  // frames with the last one cut short count as 19.
  LevelledTake cut = levelledTake(voiceThen(20, -20.0f, {}));
  EXPECT_NEAR(measure(cut, nullptr).voice, -20.0f, 1e-3f);
  cut.samples.resize(cut.samples.size() - cut.tail - 1);
  EXPECT_EQ(measure(cut, nullptr).voice, -99.0f);
}

TEST(BreathFitMeasure, VoiceIsTheLowerMedianAndOneBreathFrameIsNotEnough) {
  // Voice levels -10 .. -29 dB in a shuffled order: the lower median is -20.
  std::vector<FrameSpec> frames;
  for (int k = 0; k < 20; ++k) frames.push_back({V, -10.0f - static_cast<float>((k * 7) % 20)});
  frames.push_back({B, -40.0f});
  const Measured m = measure(levelledTake(frames), nullptr);
  EXPECT_NEAR(m.voice, -20.0f, 1e-4f);
  EXPECT_EQ(m.count, 1u);
  EXPECT_EQ(m.breath, -99.0f);
  EXPECT_EQ(m.result, -99.0f);
}

TEST(BreathFitMeasure, BreathFramesQualifyByEventsFlagsOrMarks) {
  // Two stretches of two breath frames; the take flags only the second.
  LevelledTake t = levelledTake(voiceThen(20, -20.0f, {{B, -30.0f}, {B, -30.0f}, {V, -20.0f}, {B, -34.0f},
                                                       {B, -34.0f}}));
  t.take.breathFrames.assign(t.take.frameClasses.size(), 0);
  t.take.breathFrames[23] = t.take.breathFrames[24] = 1;
  BreathMarks firstOnly(t.take.frameClasses.size(), 0);
  firstOnly[20] = firstOnly[21] = 1;

  struct Case {
    const char* name;
    int events;
    BreathMarks* marks;
    std::size_t count;
    float result;
  };
  for (const Case& c : {Case{"no counted events: every breath frame", 0, nullptr, 4, -10.0f},
                        Case{"counted events: the flagged frames", 2, nullptr, 2, -14.0f},
                        Case{"marks over flags and events", 2, &firstOnly, 2, -10.0f}}) {
    t.take.breathEvents = c.events;
    const Measured m = measure(t, c.marks);
    EXPECT_EQ(m.count, c.count) << c.name;
    EXPECT_NEAR(m.result, c.result, 1e-3f) << c.name;
  }
}

TEST(BreathFitMeasure, StretchesFarUnderTheVoiceCountOnlyWhenMarked) {
  // Voice -20: a stretch whose loudest frame is -50 stays, one peaking at -51 goes.
  const LevelledTake t = levelledTake(voiceThen(
      20, -20.0f, {{B, -50.0f}, {B, -60.0f}, {U, -45.0f}, {B, -51.0f}, {B, -52.0f}, {U, -45.0f}}));
  const Measured found = measure(t, nullptr);
  EXPECT_EQ(found.count, 2u);
  EXPECT_NEAR(found.breath, -50.0f, 1e-3f);  // body: louder half of {-50, -60}

  BreathMarks marks(t.take.frameClasses.size(), 0);
  marks[23] = marks[24] = 1;
  const Measured marked = measure(t, &marks);
  EXPECT_EQ(marked.count, 2u);
  EXPECT_NEAR(marked.breath, -51.0f, 1e-3f);
}

TEST(BreathFitMeasure, EmptyMarksAreFilledWithTheKeptStretchesAndSelectLater) {
  const LevelledTake first = levelledTake(voiceThen(
      20, -20.0f, {{B, -30.0f}, {B, -32.0f}, {U, -45.0f}, {B, -70.0f}, {V, -20.0f}, {B, -36.0f}}));
  BreathMarks marks;
  const Measured m = measure(first, &marks);
  BreathMarks expected(first.take.frameClasses.size(), 0);
  expected[20] = expected[21] = expected[25] = 1;
  EXPECT_EQ(marks, expected);
  EXPECT_EQ(m.count, 3u);

  // A later version where the dropped stretch got loud: the marks still leave it out.
  std::vector<FrameSpec> frames = voiceThen(
      20, -20.0f, {{B, -30.0f}, {B, -32.0f}, {U, -45.0f}, {B, -10.0f}, {V, -20.0f}, {B, -36.0f}});
  const Measured later = measure(levelledTake(frames), &marks);
  EXPECT_EQ(later.count, 3u);
  EXPECT_NEAR(later.result, m.result, 1e-4f);
  EXPECT_EQ(marks, expected);
}

// Bodies at -30, -30.5, -31, ... dB (shuffled), one stretch of one frame each, parted by unvoiced frames.
std::vector<FrameSpec> bodies(int n) {
  std::vector<FrameSpec> frames = voiceThen(20, -20.0f, {});
  for (int k = 0; k < n; ++k) {
    frames.push_back({B, -30.0f - 0.5f * static_cast<float>((k * 7) % n)});
    frames.push_back({U, -40.0f});
  }
  return frames;
}

TEST(BreathFitMeasure, TheLoudestBodiesSetTheBreathLevel) {
  struct Case {
    int bodies;
    float breath;
  };
  // 7 is prime to every count here, so the shuffle is a permutation.
  for (const Case& c : {Case{2, -30.0f}, Case{5, -30.0f}, Case{6, -30.25f}, Case{10, -30.25f}, Case{11, -30.5f},
                        Case{20, -30.5f}, Case{40, -30.5f}}) {
    const Measured m = measure(levelledTake(bodies(c.bodies)), nullptr);
    EXPECT_EQ(m.count, static_cast<std::size_t>(c.bodies));
    EXPECT_NEAR(m.breath, c.breath, 1e-3f) << c.bodies << " bodies";
    EXPECT_NEAR(m.result, c.breath + 20.0f, 1e-3f) << c.bodies << " bodies";
  }

  // A stretch's body is the mean of its louder half, the middle included for odd sizes.
  for (const auto& [levels, body] : std::vector<std::pair<std::vector<float>, float>>{
           {{-40.0f, -30.0f, -50.0f}, -35.0f}, {{-50.0f, -30.0f, -32.0f, -40.0f}, -31.0f}}) {
    std::vector<FrameSpec> frames = voiceThen(20, -20.0f, {});
    for (const float l : levels) frames.push_back({B, l});
    EXPECT_NEAR(measure(levelledTake(frames), nullptr).breath, body, 1e-3f);
  }
}

}  // namespace
