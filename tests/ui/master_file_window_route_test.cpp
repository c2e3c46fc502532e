// The window's routes reach the real master file job: in the wide layout with the master
// page's editor values a dropped song is mastered and a save-panel result of the master
// purpose saves it; in the normal layout the same drop loads a Vora take.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.hpp"
#include "tests/master/job/FileJobTestAccess.hpp"
#include "tests/ui/UiFixture.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace {

class MasterFileWindowRoute : public zd::test::UiFixture {};

using zd::master::FileJob;

FileJob::Status settledJob(DISTRHO::ZandrelPlugin& p, const std::function<bool(const FileJob::Status&)>& done) {
  FileJob::Status s;
  EXPECT_TRUE(zd::test::waitUntil([&] {
    p.masterJob().copyStatus(s);
    return !s.busy && (s.state == FileJob::State::Ready || s.state == FileJob::State::Error) && done(s);
  }));
  return s;
}

TEST_F(MasterFileWindowRoute, ADroppedSongIsMasteredAndSavedThroughTheWindow) {
  const std::string folder = zd::test::makeTempFolder("master-route");
  const std::string song = folder + "/song.wav";
  ASSERT_TRUE(zd::test::writeToneWav(song, 3.0));
  host->setScreenWidth(4000);
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  ui.setViewMode(3);
  ASSERT_TRUE(ui.wideLayout);
  plugin->setEditorValue(1, 5.0f);
  plugin->setEditorValue(9, 1.0f);
  ui.onFilesDropped({song});
  host->turn();
  const FileJob::Status ready = settledJob(*plugin, [](const FileJob::Status&) { return true; });
  ASSERT_EQ(ready.state, FileJob::State::Ready) << ready.error;
  EXPECT_EQ(ready.filePath, song);
  EXPECT_FALSE(ready.report.empty());
  EXPECT_FALSE(runner().workerStarted());

  // This window fills no master status itself: the test hands it the job's.
  plugin->masterJob().copyStatus(ui.masterStatus);
  ui.masterSaveBitDepth = 24;
  ui.dialogPurpose = 1;
  ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, 1, "", ""));
  host->panelAnswers.push_back({true, folder + "/mastered"});
  host->turn();
  const FileJob::Status saved = settledJob(*plugin, [](const FileJob::Status& s) { return s.saveCounter > 0; });
  ASSERT_EQ(saved.savedPath, folder + "/mastered.wav") << saved.saveError;
  zd::AudioBuffer back;
  zd::AudioFileInfo info;
  std::string error;
  ASSERT_TRUE(zd::readAudioFile(saved.savedPath, back, info, error, nullptr, 1200.0)) << error;
  EXPECT_EQ(info.frames, 3u * 48000u);
}

TEST_F(MasterFileWindowRoute, InTheNormalLayoutTheDropLoadsAVoraTake) {
  const std::string folder = zd::test::makeTempFolder("master-route-normal");
  const std::string song = folder + "/song.wav";
  ASSERT_TRUE(zd::test::writeToneWav(song, 3.0));
  host->setScreenWidth(4000);
  DISTRHO::ZandrelUI& ui = openUi();
  host->turn();
  ui.setViewMode(1);
  ASSERT_FALSE(ui.wideLayout);
  plugin->setEditorValue(1, 5.0f);
  plugin->setEditorValue(9, 1.0f);
  ui.onFilesDropped({song});
  host->turn();
  EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.filePath == song; }));
  EXPECT_FALSE(zd::master::FileJobTestAccess::requests(plugin->masterJob()).worker);
}

}  // namespace
