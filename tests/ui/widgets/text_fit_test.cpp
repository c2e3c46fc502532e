// Fitting text: shortening in the middle and word wrap. Dear ImGui's built-in font gives
// every character 7 px, so widths below are 7 x the character count.
#include <gtest/gtest.h>

#include <string>

#include "ui/HeadlessImGui.hpp"
#include "ui/widgets/TextFit.hpp"

namespace zd::ui {
namespace {

// One unit per character, "." free: every candidate of the middle cut is narrower than
// the last, so the whole chain of candidates shows.
float lettersOnly(std::string_view text) {
  float w = 0;
  for (char c : text) w += (c == '.') ? 0.0f : 1.0f;
  return w;
}

TEST(LookTextFit, MiddleCutWalksItsCandidatesInOrder) {
  const struct {
    float maxWidth;
    const char* expected;
  } rows[] = {
      {10, "abcdefghij"}, {9, "abcde...ghij"}, {8, "abcd...ghij"}, {7, "abcd...hij"}, {6, "abc...hij"},
      {5, "abc...ij"},    {4, "ab...ij"},      {3, "ab...j"},      {2, "a...j"},      {1, "..."},
  };
  for (const auto& r : rows) EXPECT_EQ(fitText("abcdefghij", r.maxWidth, &lettersOnly), r.expected) << r.maxWidth;
}

// One unit per byte.
float bytes(std::string_view text) { return static_cast<float>(text.size()); }

TEST(LookTextFit, WordCutKeepsWholeWordsFromTheStart) {
  const char* line = "Aligned: moved up to 55 ms (typically 12), 3.4 s sung together.";
  const struct {
    float maxWidth;
    const char* expected;
  } rows[] = {
      {63, "Aligned: moved up to 55 ms (typically 12), 3.4 s sung together."},
      {50, "Aligned: moved up to 55 ms (typically 12)..."},  // never "3.4..." without its "s"
      {45, "Aligned: moved up to 55 ms (typically 12)..."},  // the comma gives way to the dots
      {43, "Aligned: moved up to 55 ms..."},                 // never "(typically..." without its figure
      {30, "Aligned: moved up to 55 ms..."},
      {25, "Aligned: moved up to..."},                       // never "55..." without its "ms"
      {10, "Aligned..."},  // and so does the colon
      {9, "Ali...er."},    // no word fits: the middle cut
  };
  for (const auto& r : rows) EXPECT_EQ(fitWords(line, r.maxWidth, &bytes), r.expected) << r.maxWidth;
}

TEST(LookTextFit, NameCutAtItsEndKeepsItsExtension) {
  const struct {
    const char* name;
    float maxWidth;
    const char* expected;
  } rows[] = {
      {"gone away, nicht da.wav", 23, "gone away, nicht da.wav"},  // fits
      {"gone away, nicht da.wav", 22, "gone away, nicht...wav"},   // never "... " apart from the word
      {"gone away, nicht da.wav", 15, "gone away...wav"},
      {"gone away, nicht da.wav", 8, "go...wav"},
      {"gone away, nicht da.wav", 7, "g...wav"},
      {"no extension at all", 10, "no exte..."},
      {".hidden", 6, ".hi..."},                                // a leading dot opens no extension
      {"take.longextension", 12, "take.long..."},               // nor does a long run after a dot
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.wav", 11, "\xC3\xA9\xC3\xA9...wav"},  // é cut whole (2 bytes each)
      {"abc.wav", 5, "a...v"},  // not even one letter and the extension: the middle cut
  };
  for (const auto& r : rows) EXPECT_EQ(fitName(r.name, r.maxWidth, &bytes), r.expected) << r.name << " in " << r.maxWidth;
}

TEST(LookTextFit, MiddleCutInTheCurrentFont) {
  test::HeadlessImGui ui;
  ui.beginFrame();
  const struct {
    const char* text;
    float maxWidth;
    const char* expected;
  } rows[] = {
      {"", 0, ""},                                  // fits, even empty
      {"abcdefghij", 70, "abcdefghij"},             // exactly fits
      {"abcdefghij", 69, "abc...hij"},              // 9 characters
      {"abcdefghij", 41, "a...j"},
      {"abcdefghij", 34, "..."},
      {"ab", 13, "..."},                            // one or two characters that do not fit
      {"a", 0, "..."},
      // The tail keeps at most 12 characters, so a file name keeps its extension.
      {"vocal_take_from_tuesday_night_final.wav", 231, "vocal_take_from_tu...ht_final.wav"},
      {"vocal_take_from_tuesday_night_final.wav", 140, "vocal_tak...inal.wav"},
      // UTF-8 characters are counted and cut whole: é is two bytes, € three.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 42, "\xC3\xA9\xC3\xA9...\xC3\xA9"},
      {"x\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" "y", 49, "x\xE2\x82\xAC...\xE2\x82\xAC" "y"},
  };
  for (const auto& r : rows) EXPECT_EQ(fitText(r.text, r.maxWidth), r.expected) << r.text << " in " << r.maxWidth;
  ui.endFrame();
}

TEST(LookTextFit, WrapBreaksAtSpacesAndNeverSplitsAWord) {
  test::HeadlessImGui ui;
  ui.beginFrame();
  const struct {
    const char* text;
    float maxWidth;
    const char* expected;
  } rows[] = {
      {"one two three", 49, "one two\nthree"},  // room for "one two"
      {"one two three", 48, "one\ntwo\nthree"},
      {"extraordinary", 20, "extraordinary"},   // too wide, but a word is never split
      {"a extraordinary b", 30, "a\nextraordinary\nb"},
      {"   one two", 1000, "one two"},          // leading spaces are dropped
      {"", 10, ""},
      {"one\ntwo three", 49, "one\ntwo\nthree"}, // a line feed is just part of a word
  };
  for (const auto& r : rows) EXPECT_EQ(wrapText(r.text, r.maxWidth), r.expected) << r.text << " in " << r.maxWidth;
  ui.endFrame();
}

}  // namespace
}  // namespace zd::ui
