// The breath pass over hand-made frame classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/BreathPass.hpp"

namespace zd::analysis {
namespace {

// Classes from a string: V voiced, U unvoiced, S sibilant, . silent, B breath.
std::vector<std::uint8_t> classesOf(const std::string& s) {
  std::vector<std::uint8_t> c;
  for (char ch : s) {
    FrameClass k = FrameClass::Silent;
    if (ch == 'V') k = FrameClass::Voiced;
    if (ch == 'U') k = FrameClass::Unvoiced;
    if (ch == 'S') k = FrameClass::Sibilant;
    if (ch == 'B') k = FrameClass::Breath;
    c.push_back(classByte(k));
  }
  return c;
}

std::string stringOf(const std::vector<std::uint8_t>& c) {
  const char names[] = {'.', 'V', 'S', 'B', 'U'};
  std::string s;
  for (std::uint8_t v : c) s += names[v];
  return s;
}

// Every U frame is flat and quiet enough to be a breath unless marked loud.
struct Take {
  TakeAnalysis a;
  std::vector<float> flatness;
  std::vector<float> rms;
};

Take takeOf(const std::string& classes, float breathRms = -40.0f) {
  Take t;
  t.a.voiceLevel = -20.0f;
  t.a.frameClasses = classesOf(classes);
  t.flatness.assign(classes.size(), 0.5f);
  t.rms.assign(classes.size(), breathRms);
  return t;
}

TEST(AnalysisBreathPass, ShortRunsNextToTheVoiceRevert) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"VVVUUUVV", "VVVUUUVV"},     // 3 after a voiced frame: too short
      {"VV.UUU.V", "VV.BBB.V"},     // the same run after a silent frame stays
      {"VVUUUU..", "VVBBBB.."},     // 4 after voice stays
      {"..UVVVV", "..UVVVV"},       // 1 right before voice reverts
      {"..UUVVVV", "..BBVVVV"},     // 2 before voice stay
      {"SUS", "SBS"},               // no voice around: a single frame stays
  };
  for (const auto& c : cases) {
    Take t = takeOf(c.in);
    findBreaths(t.a, t.flatness, t.rms);
    EXPECT_EQ(stringOf(t.a.frameClasses), c.out) << c.in;
  }
}

TEST(AnalysisBreathPass, OnlyFlatQuietUnvoicedFramesBecomeBreath) {
  Take t = takeOf("..UUUU..UUUU..UUUU..");
  for (int k = 2; k < 6; ++k) t.flatness[static_cast<std::size_t>(k)] = 0.2f;  // not above 0.2
  for (int k = 8; k < 12; ++k) t.rms[static_cast<std::size_t>(k)] = -29.0f;     // only 9 dB under the voice
  findBreaths(t.a, t.flatness, t.rms);
  EXPECT_EQ(stringOf(t.a.frameClasses), "..UUUU..UUUU..BBBB..");
}

TEST(AnalysisBreathPass, LevelsFromTheKeptFrames) {
  Take t = takeOf("..UUUUU..VVV");
  const float levels[] = {-50, -44, -40, -42, -46};
  for (int k = 0; k < 5; ++k) t.rms[static_cast<std::size_t>(2 + k)] = levels[k];
  findBreaths(t.a, t.flatness, t.rms);
  EXPECT_EQ(t.a.breathLevel, -44.0f);      // lower median of five
  EXPECT_EQ(t.a.breathLevelHigh, -42.0f);  // index trunc(0.8 * 4) = 3
  // Fewer than 3 breath frames: 30 dB under the voice.
  Take few = takeOf("..UU....VVV");
  findBreaths(few.a, few.flatness, few.rms);
  EXPECT_EQ(few.a.breathLevel, -50.0f);
  EXPECT_EQ(few.a.breathLevelHigh, -50.0f);
}

TEST(AnalysisBreathPass, EventsSpanSingleGapsAndNeedAFiveDecibelRange) {
  struct Case {
    const char* classes;
    std::vector<float> rms;  // per frame (only the breath frames matter)
    int events;
    const char* marked;      // 1 where breathFrames is set
  };
  const float q = -45.0f;
  const float l = -39.0f;
  const Case cases[] = {
      {"..UUUU..", {0, 0, q, l, q, q, 0, 0}, 1, "..1111.."},
      {"..UUUU..", {0, 0, q, q, q, q, 0, 0}, 0, "........"},         // no rise and fall
      {"..UU.UU..", {0, 0, q, q, 0, l, q, 0, 0}, 1, "..11.11.."},   // one silent gap leading into breath
      {"..UU..UU.", {0, 0, q, q, 0, 0, l, l, 0}, 0, "........."},   // two gap frames split the spans
      {"..UUUUUUUUUUUUUUUUUUUUU..",                                  // 21 frames: too long
       std::vector<float>(25, q), 0, "........................."},
  };
  for (const Case& c : cases) {
    Take t = takeOf(c.classes);
    t.rms = c.rms;
    if (std::string(c.classes).size() == 25) t.rms[5] = l;
    findBreaths(t.a, t.flatness, t.rms);
    std::string marked;
    for (std::uint8_t b : t.a.breathFrames) marked += b ? '1' : '.';
    EXPECT_EQ(t.a.breathEvents, c.events) << c.classes;
    EXPECT_EQ(marked, c.marked) << c.classes;
  }
}

}  // namespace
}  // namespace zd::analysis
