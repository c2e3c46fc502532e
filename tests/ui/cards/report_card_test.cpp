// The WHAT IT DID card's content: the before/after table, the warnings and the
// corrections lines built from a report.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "tests/ui/PageFixture.hpp"
#include "ui/look/Palette.hpp"
#include "ui/cards/ReportLines.hpp"

namespace zd::ui {
namespace {

using Edit = std::function<void(zd::prep::Report&)>;

// A prepared take with nothing corrected beyond the low cut, voice found, at its target.
zd::prep::Report plainReport() {
  zd::prep::Report r;
  r.voiceFound = true;
  r.lowCutHz = 82.8f;
  // Two phrases are too few for the "Phrase spread" row, which needs three, so tests that want
  // that row raise this count themselves.
  r.phrases = 2;
  // Equal to after.loudness below, so the plain report gives no "under the loudness target"
  // warning. A test that wants one moves either figure: a target of -14 against -20 leaves it 6 LU
  // short.
  r.targetLufs = -18.0f;
  r.before.loudness = -23.4f;
  r.after.loudness = -18.0f;
  r.before.truePeak = -0.3f;
  r.after.truePeak = -2.0f;
  // The card shows half of each spread: 6.0 reads "+/- 3.0 dB" and 5.0 reads "+/- 2.5 dB". The
  // colour test judges the full values, so keep the two apart when changing these.
  r.before.syllableSpread = 6.0f;
  r.after.syllableSpread = 5.0f;
  return r;
}

// Without hasResult, reportLines gives back empty lists whatever the report holds, so tests that
// look at a line, a row or a warning start from this status.
zd::prep::Status withResult() {
  zd::prep::Status s;
  s.hasResult = true;
  return s;
}

// Gives the text of the first correction with this label. A line that is absent comes back as
// "<missing>", which matches no expected text, so the check fails with a readable message instead
// of a crash.
std::string line(const ReportLines& lines, const char* label) {
  for (const ReportCorrection& c : lines.corrections)
    if (std::string(c.label) == label) return c.text;
  return "<missing>";
}

// The pointer leads into lines.table and dies with it. Keep the ReportLines in a named variable if
// the row is to be read; a temporary will do for a test against null within the same expression.
const ReportTableRow* row(const ReportLines& lines, const char* label) {
  for (const ReportTableRow& r : lines.table)
    if (std::string(r.label) == label) return &r;
  return nullptr;
}

// Three formats meet here. Below 1000 Hz the figure is whole hertz, from 1000 it is kHz with one
// decimal, and from 9950 it is whole kHz. The 9949 and 9950 rows pin the upper switch: 9.949 still
// reads "9.9 kHz", while 9.95 would round up to a two-digit figure and reads "10 kHz".
TEST(ReportCard, FrequencyText) {
  const struct {
    float hz;
    const char* text;
  } rows[] = {
      {82.8f, "83 Hz"},     {999.0f, "999 Hz"},    {1000.0f, "1.0 kHz"}, {6500.0f, "6.5 kHz"},
      {9949.0f, "9.9 kHz"}, {9950.0f, "10 kHz"},   {12000.0f, "12 kHz"}, {0.0f, "0 Hz"},
  };
  for (const auto& r : rows) EXPECT_EQ(frequencyText(r.hz), r.text) << r.hz;
}

TEST(ReportCard, WithoutAResultOnlyThePlaceholder) {
  zd::prep::Status s;
  // An alignment would normally add an Align line. Setting it here shows that a missing result
  // outweighs it and the corrections stay empty.
  s.aligned = true;
  const ReportLines lines = reportLines(plainReport(), s);
  EXPECT_FALSE(lines.hasResult);
  EXPECT_TRUE(lines.table.empty());
  EXPECT_TRUE(lines.warnings.empty());
  EXPECT_TRUE(lines.corrections.empty());
}

// Each row edits a plain report and gives the whole Clean line. Items with small cuts are left
// out: noise of 0.8 dB and breaths of 0.9 dB are dropped, noise of 2 dB is listed. Steady tones
// and the "kept light" reason hang on listed noise, and an unsteady background is named ahead of
// missing pauses when both apply. Hum needs notches, not just a frequency.
TEST(ReportCard, CleanLine) {
  const struct {
    const char* what;
    Edit edit;
    const char* text;
  } rows[] = {
      {"low cut only", [](auto&) {}, "low cut 83 Hz"},
      {"hum", [](auto& r) { r.humNotches = 4; r.humHz = 50.0f; }, "low cut 83 Hz, 50 Hz hum notched"},
      {"hum found, no notches", [](auto& r) { r.humHz = 60.0f; }, "low cut 83 Hz"},
      {"noise learned", [](auto& r) { r.noiseCutDb = 6.4f; r.noiseProfileLearned = true; }, "low cut 83 Hz, noise -6 dB"},
      {"noise, unsteady", [](auto& r) { r.noiseCutDb = 3.0f; r.backgroundUnsteady = true; },
       "low cut 83 Hz, noise -3 dB (kept light: the background is not steady)"},
      {"noise, no pauses", [](auto& r) { r.noiseCutDb = 3.0f; },
       "low cut 83 Hz, noise -3 dB (kept light: no pauses to learn it from)"},
      {"0.8 dB of noise is not listed", [](auto& r) { r.noiseCutDb = 0.8f; r.noiseProfileLearned = true; },
       "low cut 83 Hz"},
      {"silent pauses when no noise is listed", [](auto& r) { r.noiseCutDb = 0.8f; r.pausesSilent = true; },
       "low cut 83 Hz, pauses already silent"},
      {"listed noise wins over silent pauses",
       [](auto& r) { r.noiseCutDb = 2.0f; r.noiseProfileLearned = true; r.pausesSilent = true; },
       "low cut 83 Hz, noise -2 dB"},
      {"one steady tone",
       [](auto& r) { r.noiseCutDb = 2.0f; r.noiseProfileLearned = true; r.steadyTones = 1; r.steadyToneHz = 1000.0f; },
       "low cut 83 Hz, noise -2 dB, a steady tone at 1.0 kHz"},
      {"two steady tones",
       [](auto& r) { r.noiseCutDb = 2.0f; r.noiseProfileLearned = true; r.steadyTones = 2; r.steadyToneHz = 15000.0f; },
       "low cut 83 Hz, noise -2 dB, 2 steady tones"},
      {"steady tones need listed noise", [](auto& r) { r.noiseCutDb = 0.8f; r.steadyTones = 2; }, "low cut 83 Hz"},
      {"one breath", [](auto& r) { r.breaths = 1; r.breathCutDb = 8.0f; }, "low cut 83 Hz, 1 breath -8 dB"},
      {"breaths cut under 1 dB", [](auto& r) { r.breaths = 5; r.breathCutDb = 0.9f; }, "low cut 83 Hz"},
      {"everything, in order",
       [](auto& r) {
         // Turns on the kinds of cleaning together to fix their order in the line. It also covers
         // rounding and number: 9.6 dB reads "-10 dB", one click stays singular and two pops take
         // the plural.
         r.lowCutHz = 120.0f;
         r.humNotches = 2;
         r.humHz = 60.0f;
         r.noiseCutDb = 9.6f;
         r.noiseProfileLearned = true;
         // With exactly one tone its frequency is written out. With two, only the count is, as in
         // the "two steady tones" row, where steadyToneHz has no effect on the text.
         r.steadyTones = 1;
         r.steadyToneHz = 12000.0f;
         r.pauseCutDb = 12.0f;
         r.breaths = 3;
         r.breathCutDb = 6.0f;
         r.clicks = 1;
         r.pops = 2;
       },
       "low cut 120 Hz, 60 Hz hum notched, noise -10 dB, a steady tone at 12 kHz, pauses -12 dB, "
       "3 breaths -6 dB, 1 click, 2 pops"},
  };
  for (const auto& r : rows) {
    // A fresh report for each row keeps one row's edit from leaking into the next, so rows can be
    // added or reordered freely.
    zd::prep::Report report = plainReport();
    r.edit(report);
    // Compares the complete line, so an extra item fails as surely as a missing one. EXPECT rather
    // than ASSERT lets the later rows run after a failure, and r.what names the row.
    EXPECT_EQ(line(reportLines(report, withResult()), "Clean"), r.text) << r.what;
  }
}

// The "dB" is written once, after the last figure that is in decibels. Rings have no such figure,
// so when they end the line the unit moves back to the last EQ item. The last row gives an EQ name
// of more than eleven characters, which comes out as its first eleven, "Presence up".
TEST(ReportCard, ToneLineCarriesOneUnit) {
  const struct {
    const char* what;
    Edit edit;
    const char* text;
  } rows[] = {
      {"nothing", [](auto&) {}, "nothing needed"},
      {"one EQ item", [](auto& r) { r.addEqItem("Body", 0, 250.0f, -2.5f, 1.0f); }, "Body 250 Hz -2.5 dB"},
      {"two EQ items joined",
       [](auto& r) {
         // The first gain loses its unit because another figure follows: "-2.5," and then "+1.5
         // dB". Gains carry an explicit sign in both directions.
         r.addEqItem("Body", 0, 250.0f, -2.5f, 1.0f);
         r.addEqItem("Air", 0, 12000.0f, 1.5f, 0.7f);
       },
       "Body 250 Hz -2.5, Air 12 kHz +1.5 dB"},
      {"rings close the line: the unit goes on the last EQ figure",
       [](auto& r) {
         r.addEqItem("Body", 0, 250.0f, -2.5f, 1.0f);
         r.addEqItem("Presence", 0, 3200.0f, 1.0f, 1.0f);
         // Two rings follow the EQ items but add no decibel figure, so "+1.0" keeps the unit even
         // though it is not the end of the line.
         r.rings = 2;
       },
       "Body 250 Hz -2.5, Presence 3.2 kHz +1.0 dB, 2 rings notched"},
      {"rings alone", [](auto& r) { r.rings = 1; }, "1 ring notched"},
      {"boom", [](auto& r) { r.boomHz = 120.0f; r.boomCutDb = 3.0f; }, "boom under 120 Hz up to -3.0 dB"},
      {"boom and mud under 0.5 dB", [](auto& r) { r.boomCutDb = 0.4f; r.mudCutDb = 0.49f; }, "nothing needed"},
      {"all four kinds",
       [](auto& r) {
         // EQ, rings, boom and mud appear in this order. Mud has the last decibel figure, so -1.0
         // and -4.3 go without a unit and only "-2.0 dB" has one.
         r.addEqItem("Low shelf", 0, 180.0f, -1.0f, 0.7f);
         r.rings = 3;
         r.boomHz = 90.0f;
         r.boomCutDb = 4.3f;
         r.mudCutDb = 2.0f;
       },
       "Low shelf 180 Hz -1.0, 3 rings notched, boom under 90 Hz up to -4.3, mud build-ups up to -2.0 dB"},
      {"a name of eleven characters",
       [](auto& r) { r.addEqItem("Presence up, more", 0, 5000.0f, 2.0f, 1.0f); },
       "Presence up 5.0 kHz +2.0 dB"},
  };
  for (const auto& r : rows) {
    zd::prep::Report report = plainReport();
    r.edit(report);
    EXPECT_EQ(line(reportLines(report, withResult()), "Tone"), r.text) << r.what;
  }
}

// Each part has its own threshold, and the line reads "off" when none is passed. The ride must go
// beyond 0.2 dB at one end at least: exactly 0.2 is off, while 0.3 on the upper end alone shows as
// "+0.0 to +0.3". Peaks at 0.45 dB and headroom at 0.45 dB are too small to list. The limiter
// counts from 0.1 dB, with 0.09 left out.
TEST(ReportCard, LevelLine) {
  const struct {
    const char* what;
    Edit edit;
    const char* text;
  } rows[] = {
      {"nothing", [](auto&) {}, "off"},
      {"a ride within 0.2 dB", [](auto& r) { r.rideMinDb = -0.1f; r.rideMaxDb = 0.15f; }, "off"},
      {"a ride of exactly 0.2 dB", [](auto& r) { r.rideMinDb = -0.2f; r.rideMaxDb = 0.2f; }, "off"},
      {"a ride over two phrases", [](auto& r) { r.rideMinDb = -1.5f; r.rideMaxDb = 2.0f; },
       "ride -1.5 to +2.0 dB over 2 phrases"},
      {"one phrase lifted", [](auto& r) { r.rideMaxDb = 0.3f; r.phrases = 1; }, "ride +0.0 to +0.3 dB over 1 phrase"},
      {"peaks", [](auto& r) { r.peakCutTypicalDb = 1.2f; r.peakCutMaxDb = 4.5f; }, "peaks -1.2 dB (max -4.5)"},
      {"peaks under 0.5 dB", [](auto& r) { r.peakCutTypicalDb = 0.2f; r.peakCutMaxDb = 0.45f; }, "off"},
      {"headroom and limiter",
       [](auto& r) { r.phaseHeadroomDb = 1.5f; r.limiterMaxDb = 0.1f; },
       "+1.5 dB headroom (phase rotation), limiter max -0.1 dB"},
      {"small headroom and limiter", [](auto& r) { r.phaseHeadroomDb = 0.45f; r.limiterMaxDb = 0.09f; }, "off"},
  };
  for (const auto& r : rows) {
    zd::prep::Report report = plainReport();
    r.edit(report);
    // The cuts are stored as positive amounts and printed with a minus, so a peakCutMaxDb of 4.5
    // is expected as "(max -4.5)". The ride limits are stored signed and printed as they are.
    EXPECT_EQ(line(reportLines(report, withResult()), "Level"), r.text) << r.what;
  }
}

TEST(ReportCard, DeEssAndAlignLines) {
  zd::prep::Report report = plainReport();
  // Kept in a variable because the second half of the test adds an alignment to the same status.
  zd::prep::Status status = withResult();
  ReportLines lines = reportLines(report, status);
  EXPECT_EQ(line(lines, "De-ess"), "nothing needed");
  ASSERT_EQ(lines.corrections.size(), 4u);  // no Align line without an alignment

  report.sibilants = 42;
  report.sibilanceHz = 6500.0f;
  report.deEssTypicalDb = 3.2f;
  report.deEssMaxDb = 7.9f;
  status.aligned = true;
  status.leadName = "lead vocal.wav";
  // Shown as whole milliseconds, so 34.6 becomes "up to 35 ms".
  status.alignStats.largestShiftMs = 34.6f;
  // The lines are built from the values at the time of the call, so they must be built again after
  // the edits above.
  lines = reportLines(report, status);
  EXPECT_EQ(line(lines, "De-ess"), "42 \"s\" sounds at 6.5 kHz, -3.2 dB (max -7.9)");
  // ASSERT stops the test here if the Align line is absent; the checks below index entry 4 and
  // would read past the end.
  ASSERT_EQ(lines.corrections.size(), 5u);
  EXPECT_STREQ(lines.corrections[4].label, "Align");
  EXPECT_EQ(lines.corrections[4].text, "to lead vocal.wav, up to 35 ms");

  // Align comes last, after the four lines that are present with or without an alignment. This
  // fixes the order the card shows them in.
  const char* order[] = {"Clean", "Tone", "Level", "De-ess", "Align"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(lines.corrections[i].label, order[i]);
}

TEST(ReportCard, AlignLineKeepsWithin120BytesWithoutSplittingACharacter) {
  zd::prep::Status status = withResult();
  status.aligned = true;
  // "to " then 113 ASCII bytes fill 116; the next two-byte character would end on byte 118
  // and fit, the one after it would not.
  status.leadName = std::string(113, 'a') + "\xC3\xA9\xC3\xA9" + ".wav";
  const ReportLines lines = reportLines(plainReport(), status);
  // The limit of 120 counts the closing zero, which leaves 119 bytes of text. The first accented
  // character ends on byte 118; the second would need bytes 119 and 120, so it is dropped whole,
  // along with ".wav" and the shift figure.
  EXPECT_EQ(lines.corrections.back().text, "to " + std::string(113, 'a') + "\xC3\xA9");

  // The size given to boundedFormat includes the closing zero. A size of 4 leaves three bytes,
  // "ab" and one byte of the next character, so that lone byte is removed. A size of 6 leaves
  // five, just enough for "ab" and the whole three-byte character.
  EXPECT_EQ(boundedFormat(4, "%s", "ab\xE2\x82\xAC"), "ab");  // a three-byte character cut at its second byte
  EXPECT_EQ(boundedFormat(6, "%s", "ab\xE2\x82\xAC"), "ab\xE2\x82\xAC");
  EXPECT_EQ(boundedFormat(5, "%s", "abcdef"), "abcd");
}

// Starts with the three rows the plain report gives, then adds figures to the same report until
// seven show. Both the number and the order of the rows are fixed, since the later checks find
// rows by position.
TEST(ReportCard, TableRowsAndTheirTexts) {
  zd::prep::Report r = plainReport();
  ReportLines lines = reportLines(r, withResult());
  // Two phrases, no noise figure, no "S" figure, no low-mids measure: three rows.
  ASSERT_EQ(lines.table.size(), 3u);
  EXPECT_STREQ(lines.table[0].label, "Loudness");
  EXPECT_EQ(lines.table[0].before, "-23.4 LUFS");
  EXPECT_EQ(lines.table[0].after, "-18.0 LUFS");
  EXPECT_STREQ(lines.table[1].label, "Syllable spread");
  EXPECT_EQ(lines.table[1].before, "+/- 3.0 dB");
  EXPECT_EQ(lines.table[1].after, "+/- 2.5 dB");
  EXPECT_STREQ(lines.table[2].label, "Highest peak");
  EXPECT_EQ(lines.table[2].before, "-0.3 dBFS");
  EXPECT_EQ(lines.table[2].after, "-2.0 dBFS");

  r.phrases = 3;
  r.before.phraseSpread = 7.3f;
  r.after.phraseSpread = 4.0f;
  // Stored as how far the voice stands above the noise, but shown as noise against voice. The sign
  // flips and the figure is rounded to whole decibels: 42.4 reads "-42 dB". A larger stored value
  // is therefore the better one.
  r.before.voiceOverNoise = 42.4f;
  r.after.voiceOverNoise = 55.0f;
  r.before.sibilanceOverVoice = -3.0f;
  r.after.sibilanceOverVoice = -6.5f;
  // The "Low mids" row depends on mudHz and not on the two lowMids figures; without it the values
  // below would not be shown.
  r.mudHz = 330.0f;
  r.before.lowMids = 2.5f;
  // A zero still gets a sign and a decimal, "+0.0 dB", so an after value of nothing is not
  // mistaken for a missing one.
  r.after.lowMids = 0.0f;
  lines = reportLines(r, withResult());
  const char* order[] = {"Loudness", "Phrase spread", "Syllable spread", "Noise vs voice", "\"S\" vs voice",
                         "Low mids", "Highest peak"};
  ASSERT_EQ(lines.table.size(), 7u);
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(lines.table[i].label, order[i]);
  EXPECT_EQ(lines.table[1].before, "7.3 dB");
  EXPECT_EQ(lines.table[3].before, "-42 dB");
  EXPECT_EQ(lines.table[3].after, "-55 dB");
  EXPECT_EQ(lines.table[4].before, "-3.0 dB");
  EXPECT_EQ(lines.table[4].after, "-6.5 dB");
  EXPECT_EQ(lines.table[5].before, "+2.5 dB");
  EXPECT_EQ(lines.table[5].after, "+0.0 dB");
}

// Covers both sides of each condition for a row. Noise needs a figure above zero before and after,
// and 0.1 is enough. The "S" row is hidden when both sides lie under -25 or both are 0; one side
// at -24.9, or a 0 against -40, brings it back.
TEST(ReportCard, TableRowsShownWhenTheirFiguresMeanSomething) {
  const struct {
    const char* what;
    Edit edit;
    const char* label;
    bool shown;
  } rows[] = {
      {"two phrases", [](auto& r) { r.phrases = 2; }, "Phrase spread", false},
      {"three phrases", [](auto& r) { r.phrases = 3; }, "Phrase spread", true},
      {"noise figure before only", [](auto& r) { r.before.voiceOverNoise = 30.0f; }, "Noise vs voice", false},
      {"noise figures both sides",
       [](auto& r) { r.before.voiceOverNoise = 30.0f; r.after.voiceOverNoise = 0.1f; }, "Noise vs voice", true},
      {"\"S\" both under -25",
       [](auto& r) { r.before.sibilanceOverVoice = -30.0f; r.after.sibilanceOverVoice = -31.0f; }, "\"S\" vs voice",
       false},
      {"\"S\" both 0", [](auto&) {}, "\"S\" vs voice", false},
      {"\"S\" one side above -25",
       [](auto& r) { r.before.sibilanceOverVoice = -30.0f; r.after.sibilanceOverVoice = -24.9f; }, "\"S\" vs voice",
       true},
      {"\"S\" 0 before only", [](auto& r) { r.after.sibilanceOverVoice = -40.0f; }, "\"S\" vs voice", true},
      {"no low-mids measure", [](auto& r) { r.before.lowMids = 3.0f; }, "Low mids", false},
      {"low-mids measure", [](auto& r) { r.mudHz = 220.0f; }, "Low mids", true},
  };
  for (const auto& r : rows) {
    zd::prep::Report report = plainReport();
    r.edit(report);
    // The ReportLines is a temporary that lives until the end of this statement. The pointer is
    // only compared with null, so it is not used after its table is gone.
    EXPECT_EQ(row(reportLines(report, withResult()), r.label) != nullptr, r.shown) << r.what;
  }
}

// Green needs an improvement strictly beyond a margin: 0.5 for the spreads and the low mids, 1 dB
// for noise. Figures such as 5.25 and 5.5 are exact in binary, so the rows that sit on the margin
// are not blurred by rounding. Syllable spread from 6.0 to 5.25 is a gain of 0.75 and goes green,
// although the halved figures on the card differ by only 0.375.
TEST(ReportCard, AfterValueGreenWhenTheFigureImproved) {
  const struct {
    const char* what;
    Edit edit;
    const char* label;
    bool green;
  } rows[] = {
      {"loudness never", [](auto& r) { r.after.loudness = -30.0f; }, "Loudness", false},
      {"peak never", [](auto& r) { r.after.truePeak = -20.0f; }, "Highest peak", false},
      {"phrase spread by more than 0.5",
       [](auto& r) { r.phrases = 3; r.before.phraseSpread = 6.0f; r.after.phraseSpread = 5.25f; }, "Phrase spread",
       true},
      {"phrase spread by 0.5",
       [](auto& r) { r.phrases = 3; r.before.phraseSpread = 6.0f; r.after.phraseSpread = 5.5f; }, "Phrase spread",
       false},
      {"syllable spread on the full values",
       [](auto& r) { r.before.syllableSpread = 6.0f; r.after.syllableSpread = 5.25f; }, "Syllable spread", true},
      {"syllable spread by 0.5 (0.25 shown)",
       [](auto& r) { r.before.syllableSpread = 6.0f; r.after.syllableSpread = 5.5f; }, "Syllable spread", false},
      {"noise down by more than 1 dB",
       [](auto& r) { r.before.voiceOverNoise = 40.0f; r.after.voiceOverNoise = 41.5f; }, "Noise vs voice", true},
      {"noise down by 1 dB",
       [](auto& r) { r.before.voiceOverNoise = 40.0f; r.after.voiceOverNoise = 41.0f; }, "Noise vs voice", false},
      {"\"S\" lower",
       [](auto& r) { r.before.sibilanceOverVoice = -4.0f; r.after.sibilanceOverVoice = -4.75f; }, "\"S\" vs voice",
       true},
      {"\"S\" higher",
       [](auto& r) { r.before.sibilanceOverVoice = -4.0f; r.after.sibilanceOverVoice = -2.0f; }, "\"S\" vs voice",
       false},
      {"low mids lower",
       [](auto& r) { r.mudHz = 300.0f; r.before.lowMids = 1.0f; r.after.lowMids = 0.25f; }, "Low mids", true},
      {"low mids by 0.5", [](auto& r) { r.mudHz = 300.0f; r.before.lowMids = 1.0f; r.after.lowMids = 0.5f; },
       "Low mids", false},
  };
  for (const auto& r : rows) {
    zd::prep::Report report = plainReport();
    r.edit(report);
    // Named so that it outlives the pointer found, which refers to a row inside it.
    const ReportLines lines = reportLines(report, withResult());
    const ReportTableRow* found = row(lines, r.label);
    // Must stop the test rather than carry on, because the next check reads through the pointer.
    ASSERT_NE(found, nullptr) << r.what;
    // afterColour points at a palette entry, and it is the address that is compared. A separate
    // variable holding the same green would fail here.
    EXPECT_EQ(found->afterColour, r.green ? &colGreen : &colText) << r.what;
  }
}

// The warnings come in a fixed order: no voice, clipped, under the target. A gap of 0.4 is
// ignored, 0.6 to 1.0 gives the general sentence, and a gap of 6 gives the figures, -14 less -20
// being 6.0 LU. When no voice was found, the remark about the target is left out even at -25
// against -18.
TEST(ReportCard, Warnings) {
  const char* noVoice = "No singing or rapping was found in this file: only its level and peaks were set.";
  const char* clipped = "Clipped: the recording hits full scale. That distortion stays - record with less gain.";
  const char* under = "Its peaks keep it a little under the loudness target (turn LEVEL up to control them).";
  const struct {
    const char* what;
    Edit edit;
    std::vector<std::string> warnings;
  } rows[] = {
      {"none", [](auto&) {}, {}},
      {"no voice, and under the target says nothing more",
       [](auto& r) { r.voiceFound = false; r.after.loudness = -25.0f; }, {noVoice}},
      {"clipped", [](auto& r) { r.clippedSamples = 1; }, {clipped}},
      {"under the target by more than 0.5", [](auto& r) { r.after.loudness = -18.6f; }, {under}},
      {"under the target by 0.7", [](auto& r) { r.after.loudness = -18.7f; }, {under}},
      {"under the target by 1 exactly", [](auto& r) { r.after.loudness = -19.0f; }, {under}},
      {"under the target by 6, said with the figure",
       [](auto& r) { r.targetLufs = -14.0f; r.after.loudness = -20.0f; },
       {"Its peaks keep it 6.0 LU under the loudness target: about -20.0 LUFS."}},
      {"under the target by 0.4", [](auto& r) { r.after.loudness = -18.4f; }, {}},
      {"all that can show together, in order",
       [](auto& r) { r.voiceFound = false; r.clippedSamples = 250; }, {noVoice, clipped}},
      {"clipped and under the target",
       [](auto& r) { r.clippedSamples = 3; r.targetLufs = -14.0f; r.after.loudness = -15.0f; }, {clipped, under}},
  };
  for (const auto& r : rows) {
    zd::prep::Report report = plainReport();
    r.edit(report);
    // Compares whole lists, so a warning too many, a missing one or a change of order fails the
    // row.
    EXPECT_EQ(reportLines(report, withResult()).warnings, r.warnings) << r.what;
  }
}

// A take whose file never had its length filled in says so after the report's own warnings.
TEST(ReportCard, AFileWhoseLengthWasNeverFilledInSaysSo) {
  const std::string note = "The file's length was never filled in its header: all the audio in the file was read.";
  zd::prep::Status status = withResult();
  status.fileNote = note;
  zd::prep::Report report = plainReport();
  // One clipped sample is enough to raise a warning of the report's own, which gives the file note
  // something to come after.
  report.clippedSamples = 1;
  const std::vector<std::string> expected = {
      "Clipped: the recording hits full scale. That distortion stays - record with less gain.", note};
  EXPECT_EQ(reportLines(report, status).warnings, expected);
}

// ----- The card on the real window object -----

class ReportCardUi : public zd::test::UiFixture {};

// The child region the page made for a card ("TESK/<name>_<id>"), or null.
ImGuiWindow* cardRegion(const char* name) {
  // The closing underscore ends the card's name, so "preport" cannot match a card whose name
  // merely begins that way. The id after it is left unchecked.
  const std::string prefix = std::string("TESK/") + name + "_";
  // Dear ImGui keeps windows in this list after they stop being drawn, so the Active flag is
  // needed to skip regions left over from another page or an earlier frame.
  for (ImGuiWindow* window : GImGui->Windows)
    if ((window->Flags & ImGuiWindowFlags_ChildWindow) && window->Active &&
        std::strncmp(window->Name, prefix.c_str(), prefix.size()) == 0)
      return window;
  return nullptr;
}

TEST_F(ReportCardUi, CorrectionsSitBesideTheTableAndWrapInsideTheCard) {
  plugin->setEditorValue(11, 3);  // XL: 1.4 pixels a unit
  // Must agree with the size chosen above, since the distances below are given in units and
  // multiplied by this.
  const float z = 1.4f;
  // Fills the Clean and Tone lines with many items and adds the no-voice warning. Short lines
  // would fit the column unwrapped and prove nothing about its width.
  zd::prep::Report r = plainReport();
  r.humNotches = 3;
  r.humHz = 50.0f;
  r.noiseCutDb = 4.0f;
  r.backgroundUnsteady = true;
  r.breaths = 12;
  r.breathCutDb = 6.0f;
  r.clicks = 40;
  r.addEqItem("Body", 0, 250.0f, -2.5f, 1.0f);
  r.addEqItem("Presence", 0, 3200.0f, 1.5f, 1.0f);
  r.addEqItem("Air", 0, 12000.0f, 2.0f, 0.7f);
  r.rings = 2;
  r.mudCutDb = 3.0f;
  r.voiceFound = false;
  // The report goes into the status before the window opens, and hasResult has to be set with it
  // or the card would show its placeholder.
  editStatus([&](zd::prep::Status& s) {
    s.hasResult = true;
    s.report = r;
  });
  openUi();
  // The probe numbers its items in the order given: 0 is the table and 1 the column beside it. It
  // is made before the turn so that the frame drawn there is the one it sees.
  zd::test::PageProbe probe("report table", "report column");
  host->turn();
  ASSERT_TRUE(probe.seenLastFrame(0) && probe.seenLastFrame(1));
  // The column starts 272 units right of the table, which is 380.8 pixels at this size, with half
  // a pixel allowed for rounding.
  EXPECT_NEAR(probe.min(1).x - probe.min(0).x, 272 * z, 0.5f);
  EXPECT_NEAR(probe.min(1).y, probe.min(0).y, 0.5f);
  ImGuiWindow* card = cardRegion("preport");
  ASSERT_NE(card, nullptr);
  // The Clean line and the warning are far wider than the column: they wrap inside it.
  EXPECT_LE(probe.max(1).x, card->ContentRegionRect.Max.x) << "wrapped to the card's width";
  // The lower bound keeps the text from wrapping too early: its right edge must come within 40
  // units, 56 pixels here, of the card's content edge.
  EXPECT_GT(probe.max(1).x, card->ContentRegionRect.Max.x - 40 * z) << "and use its width";
}

}  // namespace
}  // namespace zd::ui
