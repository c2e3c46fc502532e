// What the load and save cards say for a status copy: the progress line, the panel's start
// folder, the facts and channel verdict, the notice and its short form, the parts each
// card shows, and the save card's states.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TestSupport.hpp"
#include "ui/cards/LoadCardModel.hpp"
#include "ui/cards/SaveCardModel.hpp"
#include "ui/Texts.hpp"

namespace zd::ui {
namespace {

namespace t = ui::texts;
using prep::Status;
using prep::StatusCode;

// Ten units per character: a wrap width of 100 holds ten characters.
float tenEach(std::string_view text) { return 10.0f * static_cast<float>(text.size()); }

// The percentage is held to 0 to 100, while the fill has only a lower bound: 0.02 reads 2 % but
// fills 0.03, and 1.7 reads 100 % but comes back as 1.7. Reading and analysing have words of their
// own; the other codes listed, Ready among them, read as preparing.
TEST(LoadsaveModel, ProgressTextClampsThePercentageAndTheFillKeepsASliver) {
  const struct {
    StatusCode code;
    float progress;
    const char* text;
    float fill;
  } rows[] = {
      {StatusCode::Reading, -0.5f, "Loading...  0 %", 0.03f},
      {StatusCode::Analysing, 1.7f, "Analyzing...  100 %", 1.7f},
      {StatusCode::Processing, 0.424f, "Preparing...  42 %", 0.424f},
      {StatusCode::Aligning, 0.0f, "Preparing...  0 %", 0.03f},
      {StatusCode::Ready, 0.02f, "Preparing...  2 %", 0.03f},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(progressText(r.code, r.progress), r.text) << static_cast<int>(r.code) << " " << r.progress;
    EXPECT_FLOAT_EQ(progressFill(r.progress), r.fill) << r.progress;
  }
}

// Both kinds of slash count, and the last one of either kind decides. The separator itself is
// dropped, so a file directly under the root gives an empty folder, the same answer as a path with
// no separator.
TEST(LoadsaveModel, StartFolderIsThePathUpToItsLastSeparator) {
  const std::pair<const char*, const char*> rows[] = {
      {"/home/ana/takes/take.wav", "/home/ana/takes"},
      {"take.wav", ""},  // no separator: no start folder
      {"", ""},
      {"D:\\vocals\\take.wav", "D:\\vocals"},
      {"/mixed\\dir/take.wav", "/mixed\\dir"},
      {"/take.wav", ""},
  };
  for (const auto& [path, folder] : rows) EXPECT_EQ(startFolderOf(path), folder) << path;
}

// hasResult decides the state: with a result the status is Ready and not busy, without one
// Analysing and busy. The 65.34 s become the 1:05.3 of the facts lines.
Status loaded(int channels, bool hasResult, int channelMode) {
  Status s;
  s.code = hasResult ? StatusCode::Ready : StatusCode::Analysing;
  s.busy = !hasResult;
  s.hasResult = hasResult;
  s.fileName = "take.wav";
  s.filePath = "/v/take.wav";
  s.format = "FLAC";
  s.channels = channels;
  s.sampleRate = 44100.0;
  s.seconds = 65.34;
  s.report.channelMode = channelMode;
  return s;
}

// One channel reads as mono, the other counts in the table as stereo, six included. A verdict
// needs a result and more than one channel, so the mono file has none in spite of mode 1. Modes 1,
// 2 and 3 have their own sentences; 0 and 7 both get the stereo one.
TEST(LoadsaveModel, FactsLineAndChannelVerdictByChannelsAndMode) {
  const struct {
    int channels;
    bool hasResult;
    int mode;
    const char* facts;
    const char* verdict;  // null: none
  } rows[] = {
      {1, true, 1, "FLAC  |  44.1 kHz  |  mono  |  1:05.3", nullptr},
      {2, true, 1, "FLAC  |  44.1 kHz  |  stereo  |  1:05.3", "Same on both sides: prepared as mono."},
      {2, true, 2, "FLAC  |  44.1 kHz  |  stereo  |  1:05.3", "Vocal on the left only: prepared as mono."},
      {2, true, 3, "FLAC  |  44.1 kHz  |  stereo  |  1:05.3", "Vocal on the right only: prepared as mono."},
      {2, true, 0, "FLAC  |  44.1 kHz  |  stereo  |  1:05.3", "A real stereo recording: kept in stereo."},
      {6, true, 7, "FLAC  |  44.1 kHz  |  stereo  |  1:05.3", "A real stereo recording: kept in stereo."},
      {2, false, 1, "FLAC  |  44.1 kHz  |  stereo  |  1:05.3", nullptr},  // not judged yet
  };
  for (const auto& r : rows) {
    const LoadCardView v = loadCardView(loaded(r.channels, r.hasResult, r.mode), LoadCardInputs{});
    ASSERT_EQ(v.below, LoadBelow::FileLine);
    EXPECT_EQ(v.facts, r.facts);
    if (r.verdict == nullptr) {
      EXPECT_EQ(v.verdict, nullptr) << r.channels << " " << r.mode;
    } else {
      EXPECT_STREQ(v.verdict, r.verdict) << r.mode;
    }
  }

  // Without a known rate there is no facts line and no verdict.
  Status unknown = loaded(2, true, 1);
  // At a known rate this status would have the mono verdict, as in the table above, so its absence
  // comes from the rate of 0 alone.
  unknown.sampleRate = 0.0;
  const LoadCardView v = loadCardView(unknown, LoadCardInputs{});
  EXPECT_TRUE(v.facts.empty());
  EXPECT_EQ(v.verdict, nullptr);

  const std::pair<double, const char*> lengths[] = {{0.0, "0:00.0"}, {-3.0, "0:00.0"}, {59.94, "0:59.9"},
                                                    {600.0, "10:00.0"}, {3725.5, "62:05.5"}};
  for (const auto& [seconds, text] : lengths) EXPECT_EQ(lengthText(seconds), text) << seconds;
}

// The third argument limits the name, the fourth the wrapped line. At ten units a character, 130
// holds 13, exactly a_very_...wav. At 200 a line holds 20: the prefix of 12, a space and the
// quoted name with its colon make 21, so the text breaks there and takes three lines. At 150 it
// would take four, so the name is dropped and the short form is wrapped anew.
TEST(LoadsaveModel, NoticeNamesTheFileUnlessThatTakesFourLines) {
  // The name form: prefix, the quoted name, a colon and the notice.
  EXPECT_EQ(noticeLine("b.wav", "Could not open the file.", 1000.0f, 1000.0f, tenEach),
            "Not loaded - \"b.wav\": Could not open the file.");
  // The name is cut at its end to its width (13 characters here), its extension kept.
  EXPECT_EQ(noticeLine("a_very_long_recording_name.wav", "Bad.", 130.0f, 1000.0f, tenEach),
            "Not loaded - \"a_very_...wav\": Bad.");
  // Wrapped to the width: three lines still take the name form.
  EXPECT_EQ(noticeLine("b.wav", "Could not open the file.", 1000.0f, 200.0f, tenEach),
            "Not loaded -\n\"b.wav\": Could not\nopen the file.");
  // Four lines fall back to the short form, which is wrapped too.
  EXPECT_EQ(noticeLine("b.wav", "Could not open the file.", 1000.0f, 150.0f, tenEach),
            "Not loaded -\nCould not open\nthe file.");
  // Without a name: the short form.
  EXPECT_EQ(noticeLine("", "Not enough memory for this file.", 130.0f, 1000.0f, tenEach),
            "Not loaded - Not enough memory for this file.");
  EXPECT_EQ(lineCount("a"), 1);
  // Line breaks plus one, so a break at the end counts as opening another, empty line.
  EXPECT_EQ(lineCount("a\nb\n"), 3);
}

// Busy without a result shows progress with a cancel button; busy with one shows progress alone.
// Below that, a loading name or a notice takes the place of the file line, and an error goes
// before a notice. The close button appears with a result that is not busy and goes while a notice
// shows. A drag over the card changes the label and none of the other parts checked.
TEST(LoadsaveModel, LoadCardPartsByStatus) {
  struct Row {
    const char* what;
    // Cast to StatusCode below, so the rows depend on the enum's values: going by their names, 1
    // is reading, 4 ready and 5 an error.
    int code;
    bool busy, hasResult, withFile;
    const char* loadingName;
    LoadCardInputs in;
    LoadTop top;
    const char* label;  // LoadButton only
    LoadBelow below;
    bool close;
  };
  const LoadCardInputs none{};
  LoadCardInputs notice{};
  notice.noticeShowing = true;
  LoadCardInputs drop{};
  drop.dropHover = true;
  const Row rows[] = {
      {"reading", 1, true, false, false, "take.wav", none, LoadTop::ProgressWithCancel, nullptr,
       LoadBelow::LoadingName, false},
      {"read, name gone", 1, true, false, true, "", none, LoadTop::ProgressWithCancel, nullptr, LoadBelow::FileLine,
       false},
      {"analysing", 2, true, false, true, "", none, LoadTop::ProgressWithCancel, nullptr, LoadBelow::FileLine, false},
      {"aligning", 6, true, false, true, "", none, LoadTop::ProgressWithCancel, nullptr, LoadBelow::FileLine, false},
      {"first preparation", 3, true, false, true, "", none, LoadTop::ProgressWithCancel, nullptr,
       LoadBelow::FileLine, false},
      {"re-processing", 3, true, true, true, "", none, LoadTop::ProgressOnly, nullptr, LoadBelow::FileLine, false},
      {"idle, no file", 0, false, false, false, "", none, LoadTop::LoadButton, t::kLoadVocal, LoadBelow::Hint, false},
      {"ready", 4, false, true, true, "", none, LoadTop::LoadButton, t::kLoadAnother, LoadBelow::FileLine, true},
      {"error", 5, false, false, true, "", none, LoadTop::LoadButton, t::kLoadAnother, LoadBelow::Error, false},
      {"error beats the notice", 5, false, false, true, "", notice, LoadTop::LoadButton, t::kLoadAnother,
       LoadBelow::Error, false},
      {"notice", 4, false, true, true, "", notice, LoadTop::LoadButton, t::kLoadAnother, LoadBelow::Notice, false},
      {"drag over", 4, false, true, true, "", drop, LoadTop::LoadButton, t::kLoadDropHere, LoadBelow::FileLine,
       true},
  };
  for (const Row& r : rows) {
    Status s;
    s.code = static_cast<StatusCode>(r.code);
    s.busy = r.busy;
    s.hasResult = r.hasResult;
    s.loadingName = r.loadingName;
    // Both texts are filled in for every row, even the idle one. The card therefore has to go by
    // the code and noticeShowing, not by whether a text is present.
    s.error = "Could not read the file.";
    s.notice = "Could not open the file.";
    if (r.withFile) {
      s.fileName = "take.wav";
      s.sampleRate = 48000.0;
    }
    const LoadCardView v = loadCardView(s, r.in);
    EXPECT_EQ(v.top, r.top) << r.what;
    if (r.label != nullptr) {
      EXPECT_STREQ(v.loadLabel, r.label) << r.what;
    }
    EXPECT_EQ(v.below, r.below) << r.what;
    EXPECT_EQ(v.closeButton, r.close) << r.what;
  }
}

// The failure leaves the choice of the part below as it was. The warning differs with and without
// a file, and with one it takes the place of the facts and the verdict that this status would
// otherwise show.
TEST(LoadsaveModel, PanelFailureOffersDraggingAndPastingInPlaceOfTheHints) {
  LoadCardInputs failed{};
  failed.panelFailed = true;
  Status empty;
  LoadCardView v = loadCardView(empty, failed);
  EXPECT_EQ(v.below, LoadBelow::Hint);
  EXPECT_STREQ(v.warning, t::kPanelFailedNoFile);
  EXPECT_STREQ(loadCardView(empty, LoadCardInputs{}).hint, t::kFormatHint);

  v = loadCardView(loaded(2, true, 1), failed);
  EXPECT_EQ(v.below, LoadBelow::FileLine);
  EXPECT_STREQ(v.warning, t::kPanelFailedWithFile);
  EXPECT_TRUE(v.facts.empty());
  EXPECT_EQ(v.verdict, nullptr);
}

// Saving is possible in one row only: a result, not busy, not already saving. A running save goes
// before busy in caption and tooltip, and busy before the request to load a file. The last tooltip
// still holds its %s, which saveTooltip fills in.
TEST(LoadsaveModel, SaveCardStates) {
  const struct {
    bool hasResult, busy, saving;
    bool canSave;
    const char* caption;
    const char* tooltip;
  } rows[] = {
      {false, false, false, false, "SAVE MIX-READY WAV",
       "Load a raw vocal file first (1, above): TESK prepares it, then this saves the result next to it"},
      {false, true, false, false, "SAVE MIX-READY WAV", "TESK is still preparing the take - a moment"},
      {true, true, false, false, "SAVE MIX-READY WAV", "TESK is still preparing the take - a moment"},
      {true, false, true, false, "SAVING...", "Saving..."},
      {true, true, true, false, "SAVING...", "Saving..."},
      {true, false, false, true, "SAVE MIX-READY WAV",
       "Saves next to the original as \"%s\" - the original is never changed"},
  };
  for (const auto& r : rows) {
    Status s;
    s.hasResult = r.hasResult;
    s.busy = r.busy;
    s.saving = r.saving;
    const SaveCardView v = saveCardView(s);
    EXPECT_EQ(v.canSave, r.canSave) << r.hasResult << r.busy << r.saving;
    EXPECT_STREQ(v.caption, r.caption);
    EXPECT_STREQ(v.tooltip, r.tooltip);
  }

  // The result line: a failure shows over an older success, which shows over the hint.
  Status s;
  // The status is built up step by step and nothing is cleared, so each new field has to win over
  // the earlier ones: savedPath is still set when the error shows.
  EXPECT_EQ(saveCardView(s).line, SaveResultLine::Hint);
  s.savedPath = "/v/take (TESK Vora).wav";
  EXPECT_EQ(saveCardView(s).line, SaveResultLine::Saved);
  EXPECT_EQ(savedLine(s.savedPath), "Saved: take (TESK Vora).wav");
  s.saveError = "Writing failed (disk full?).";
  EXPECT_EQ(saveCardView(s).line, SaveResultLine::Error);
}

TEST(LoadsaveModel, BitDepthListAndPreview) {
  ASSERT_STREQ(kBitDepthChoices[0].text, "24-bit");
  EXPECT_EQ(kBitDepthChoices[0].bits, 24);
  EXPECT_STREQ(kBitDepthChoices[1].text, "32-bit float");
  EXPECT_EQ(kBitDepthChoices[1].bits, 32);
  EXPECT_STREQ(kBitDepthChoices[2].text, "16-bit");
  EXPECT_EQ(kBitDepthChoices[2].bits, 16);
  // A depth that is not in the list, such as 8 or 0, is shown as 24-bit, the entry that also heads
  // the list.
  const std::pair<int, const char*> previews[] = {{24, "24-bit"}, {32, "32-bit float"}, {16, "16-bit"},
                                                  {8, "24-bit"},  {0, "24-bit"}};
  for (const auto& [bits, text] : previews) EXPECT_STREQ(bitDepthPreview(bits), text) << bits;
}

// outputPathFor looks at the disk and creates nothing itself. In the empty folder the plain name
// is free, and the source need not exist yet. Once touch has made that file, numbering starts at
// 2.
TEST(LoadsaveModel, SaveGoesBesideTheSourceUnderAFreeName) {
  const std::string folder = test::makeTempFolder("loadsave-names");
  const std::string source = folder + "/take.wav";
  EXPECT_EQ(outputPathFor(source), folder + "/take (TESK Vora).wav");
  ASSERT_EQ(test::runCommand("touch '" + folder + "/take.wav' '" + folder + "/take (TESK Vora).wav'"), 0);
  EXPECT_EQ(outputPathFor(source), folder + "/take (TESK Vora) 2.wav");
}

TEST(LoadsaveModel, SaveTooltipNamesTheFileSaveWillWrite) {
  const std::string folder = test::makeTempFolder("loadsave-tooltip");
  Status s;
  s.hasResult = true;
  s.filePath = folder + "/S\xC3\xA4ngerin \xE2\x80\x93 Strophe 1 (roh).wav";
  EXPECT_EQ(saveTooltip(saveCardView(s), s),
            "Saves next to the original as \"S\xC3\xA4ngerin \xE2\x80\x93 Strophe 1 (roh) (TESK Vora).wav\" - the "
            "original is never changed");
  // A name already taken: the tooltip follows the number the save will use.
  ASSERT_EQ(test::runCommand("touch '" + folder + "/S\xC3\xA4ngerin \xE2\x80\x93 Strophe 1 (roh) (TESK Vora).wav'"), 0);
  // The name is worked out at each call from what is on the disk, so an unchanged status gives a
  // new tooltip once the file exists. The closing quote in the search text makes sure the number
  // and extension end the name.
  EXPECT_NE(saveTooltip(saveCardView(s), s).find("(roh) (TESK Vora) 2.wav\""), std::string::npos);
  // While nothing can be saved it says why, as it is.
  s.busy = true;
  // The result is still there, but busy goes first, and its text has no %s to fill.
  EXPECT_EQ(saveTooltip(saveCardView(s), s), "TESK is still preparing the take - a moment");
}

}  // namespace
}  // namespace zd::ui
