// What a paste or a drop that loads nothing leaves on the load card: the verdict on the
// clipboard's text and on a dropped path (looked at on the file system), the line each
// refusal shows, and the window taking a paste or a drop of several files.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.hpp"
#include "tests/ui/UiFixture.hpp"
#include "ui/Texts.hpp"
#include "ui/cards/LoadCardModel.hpp"
#include "ui/input/PathVerdict.hpp"
#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"

namespace {

using zd::PathRefusal;
namespace t = zd::ui::texts;

struct Files {
  std::string folder = zd::test::makeTempFolder("paste-drop");
  std::string take = folder + "/take one.wav";
  std::string notes = folder + "/notes.txt";
  std::string takes = folder + "/Takes";
  Files() {
    EXPECT_TRUE(zd::test::writeToneWav(take, 0.2));
    EXPECT_TRUE(zd::test::writeText(notes, "words, not sound"));
    EXPECT_EQ(zd::test::runCommand("mkdir '" + takes + "'"), 0);
  }
};

TEST(PasteVerdict, SaysWhyAPasteLoadsNothing) {
  const Files f;
  const struct {
    const char* what;
    std::string text;
    PathRefusal refusal;
    std::string path;
  } rows[] = {
      {"an audio file", f.take, PathRefusal::None, f.take},
      {"its file: uri", "file://" + f.folder + "/take%20one.wav", PathRefusal::None, f.take},
      {"a text file", f.notes, PathRefusal::NotAudio, f.notes},
      {"a text file's uri", "copy\nfile://" + f.folder + "/notes.txt", PathRefusal::NotAudio, f.notes},
      {"a folder", f.takes, PathRefusal::Folder, f.takes},
      {"a folder's uri, slash and all", "file://" + f.takes + "/", PathRefusal::Folder, f.takes + "/"},
      {"an audio file that is gone", f.folder + "/gone.wav", PathRefusal::Gone, f.folder + "/gone.wav"},
      {"anything else that is gone", f.folder + "/gone.txt", PathRefusal::Gone, f.folder + "/gone.txt"},
      {"plain text", "Hello, this is not a path", PathRefusal::NoFile, ""},
      {"too short to name anything", "abc", PathRefusal::NoFile, ""},
      {"nothing", "", PathRefusal::NoFile, ""},
      // Not a local path: the runner says whether it could be opened, as it always did.
      {"another machine's file", "http://example.org/take.wav", PathRefusal::None, "http://example.org/take.wav"},
  };
  for (const auto& r : rows) {
    const zd::PathVerdict v = zd::judgePastedText(r.text.c_str());
    EXPECT_EQ(v.refusal, r.refusal) << r.what;
    EXPECT_EQ(v.path, r.path) << r.what;
  }
  EXPECT_EQ(zd::judgePastedText(nullptr).refusal, PathRefusal::NoFile);
}

TEST(PasteVerdict, DropsLoadWhateverFileIsThere) {
  const Files f;
  EXPECT_EQ(zd::judgeDroppedPath(f.take).refusal, PathRefusal::None);
  // The reader judges what a file holds: a dropped text file gets its sentence.
  EXPECT_EQ(zd::judgeDroppedPath(f.notes).refusal, PathRefusal::None);
  EXPECT_EQ(zd::judgeDroppedPath("file://" + f.folder + "/take%20one.wav").path, f.take);
  EXPECT_EQ(zd::judgeDroppedPath(f.takes).refusal, PathRefusal::Folder);
  EXPECT_EQ(zd::judgeDroppedPath(f.folder + "/gone.wav").refusal, PathRefusal::Gone);
}

TEST(PasteVerdict, EachRefusalHasItsLine) {
  const struct {
    zd::PathVerdict verdict;
    const char* name;
    const char* text;
  } rows[] = {
      {{PathRefusal::NoFile, ""}, "", t::kPasteNamesNoFile},
      {{PathRefusal::Folder, "/songs/Takes/"}, "Takes", t::kPathIsFolder},
      {{PathRefusal::Gone, "/songs/gone away.wav"}, "gone away.wav", t::kPathIsGone},
      {{PathRefusal::NotAudio, "/songs/notes.txt"}, "notes.txt", zd::zuzo::texts::kNotRecognised},
  };
  for (const auto& r : rows) {
    const zd::RefusalLine line = zd::refusalLine(r.verdict);
    EXPECT_EQ(line.name, r.name) << r.text;
    EXPECT_EQ(line.text, r.text);
  }
  EXPECT_EQ(zd::droppedOthersLine({"/songs/b.wav"}).name, "b.wav");
  EXPECT_EQ(zd::droppedOthersLine({"/songs/b.wav"}).text, t::kDropOneOtherLeft);
  const zd::RefusalLine two = zd::droppedOthersLine({"/songs/b.wav", "file:///songs/c.wav"});
  EXPECT_EQ(two.name, "");
  EXPECT_EQ(two.text, "2 more dropped files: only the first one is loaded.");
  EXPECT_EQ(zd::shownNameOf("/"), "/");
  EXPECT_EQ(zd::shownNameOf("plain.wav"), "plain.wav");
}

// The sentences, typed out: a changed word fails here.
TEST(PasteVerdict, ItsSentencesReadAsWritten) {
  const std::pair<const char*, const char*> rows[] = {
      {t::kPasteNamesNoFile,
       "The clipboard names no file. Copy the audio file in the file manager (Ctrl+C), then press Ctrl+V here."},
      {t::kPathIsFolder, "This is a folder. Copy or drop the audio file itself."},
      {t::kPathIsGone, "The file is not there any more (moved or deleted?)."},
      {t::kDropOneOtherLeft, "Only the first file dropped is loaded."},
      {t::kDropOthersLeftFormat, "%d more dropped files: only the first one is loaded."},
  };
  for (const auto& [constant, text] : rows) EXPECT_STREQ(constant, text);
}

// The window: every paste is answered, by a load or by the line; a drop of several files
// loads the first and says what became of the others.
class PasteDropUi : public zd::test::UiFixture {
 protected:
  void paste(const std::string& text) {
    host->setClipboardText(text);
    zd::test::pressPaste(*host);
  }
  zd::ui::LoadBelow below(DISTRHO::ZandrelUI& ui) {
    zd::ui::LoadCardInputs in;
    in.inputNoticeShowing = ui.inputNoticeShowing();
    return zd::ui::loadCardView(ui.zuzoStatus, in).below;
  }
};

TEST_F(PasteDropUi, APasteThatLoadsNothingSaysWhy) {
  const Files f;
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  const struct {
    std::string text;
    const char* name;
    const char* line;
  } rows[] = {
      {f.takes, "Takes", t::kPathIsFolder},
      {f.notes, "notes.txt", zd::zuzo::texts::kNotRecognised},
      {"file://" + f.notes, "notes.txt", zd::zuzo::texts::kNotRecognised},
      {"just some words", "", t::kPasteNamesNoFile},
      {f.folder + "/gone.wav", "gone.wav", t::kPathIsGone},
  };
  for (const auto& r : rows) {
    paste(r.text);
    EXPECT_EQ(ui.inputNotice.name, r.name) << r.text;
    EXPECT_EQ(ui.inputNotice.text, r.line) << r.text;
    EXPECT_TRUE(ui.inputNoticeShowing()) << r.text;
    EXPECT_EQ(below(ui), zd::ui::LoadBelow::InputNotice) << r.text;
  }
  EXPECT_FALSE(runner().workerStarted()) << "nothing was asked of the runner";
  // It shows as long as a notice does, then the card is as before.
  run(9.1);
  EXPECT_FALSE(ui.inputNoticeShowing());
  EXPECT_EQ(below(ui), zd::ui::LoadBelow::Hint);

  paste(f.take);
  EXPECT_TRUE(runner().workerStarted());
  EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.filePath == f.take; }));
}

TEST_F(PasteDropUi, ADropOfSeveralFilesLoadsTheFirstAndSaysTheOthersWereLeft) {
  const Files f;
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  ui.onFilesDropped({f.take, f.notes});
  host->turn();
  EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.filePath == f.take; }));
  EXPECT_EQ(ui.inputNotice.name, "notes.txt");
  EXPECT_EQ(ui.inputNotice.text, t::kDropOneOtherLeft);
  EXPECT_TRUE(ui.inputNoticeShowing());

  // A dropped folder loads nothing, whatever follows it.
  ui.onFilesDropped({f.takes, f.take, f.notes});
  host->turn();
  EXPECT_EQ(ui.inputNotice.name, "Takes");
  EXPECT_EQ(ui.inputNotice.text, t::kPathIsFolder);
}

}  // namespace
