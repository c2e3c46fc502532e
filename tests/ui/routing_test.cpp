// Where panel results, dropped files and pasted paths go: the Vora runner, the master file
// job or learning from a file.
#include <gtest/gtest.h>

#include <imgui.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "support/TestSupport.hpp"
#include "tests/master/job/FileJobTestAccess.hpp"
#include "tests/ui/UiFixture.hpp"

using UiRouting = zd::test::UiFixture;

namespace {

using MasterCommands = zd::master::FileJobTestAccess::Requests;

// The `worker` flag of these requests is how the tests see whether the master job was put to work.
MasterCommands masterCommands(DISTRHO::ZandrelPlugin& p) {
  return zd::master::FileJobTestAccess::requests(p.masterJob());
}

// The master job's status once its worker has settled on what it was asked.
zd::master::FileJob::Status settledMaster(DISTRHO::ZandrelPlugin& p,
                                          const std::function<bool(const zd::master::FileJob::Status&)>& done) {
  zd::master::FileJob::Status s;
  // `Error` counts as settled too, so callers check the state or error themselves. After a timeout
  // the check fails but the last copy is still returned, since a fatal assertion cannot be used in
  // a function that returns a value.
  EXPECT_TRUE(zd::test::waitUntil([&] {
    p.masterJob().copyStatus(s);
    return !s.busy && s.state != zd::master::FileJob::State::None && done(s);
  }));
  return s;
}

// The sample size a WAV file's header gives.
int wavBits(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // In a WAV file whose format chunk comes first, bytes 34 and 35 hold the bits per sample, low
  // byte first: 16 and 0 give 16. The zero fill makes an unreadable file give 0, and the unsigned
  // casts keep bytes from 128 up from turning negative.
  char header[36] = {};
  in.read(header, sizeof header);
  return static_cast<unsigned char>(header[34]) | (static_cast<unsigned char>(header[35]) << 8);
}

// Learning from a file reports through this text. For the other destinations it is expected to
// stay empty.
std::string pluginStatusText(DISTRHO::ZandrelPlugin& p) {
  DISTRHO::ZandrelPlugin::StatusSnapshot snapshot;
  p.statusSnapshot(snapshot);
  return snapshot.statusText;
}

// Where a panel result is expected to end up. `Nowhere` is a master save while the master job has
// no worker.
enum class Goes { Take, Lead, Master, Listen, RunnerSave, MasterSave, Nowhere };

}  // namespace

TEST_F(UiRouting, PanelResultsFollowTheirPurposeAndMode) {
  struct Case {
    int32_t purpose;
    int32_t mode;  // 0 open, 1 save
    bool masterWorker;
    Goes goes;
  };
  // An unknown purpose such as 9 falls back to the take when opening. When saving, only purpose 1
  // goes to the master job, so purpose 3 saves through the runner.
  const Case cases[] = {
      {0, 0, false, Goes::Take},       {1, 0, false, Goes::Master},     {2, 0, false, Goes::Lead},
      {3, 0, false, Goes::Listen},     {9, 0, false, Goes::Take},       {0, 1, false, Goes::RunnerSave},
      {3, 1, false, Goes::RunnerSave}, {1, 1, true, Goes::MasterSave},  {1, 1, false, Goes::Nowhere},
  };
  const std::string folder = zd::test::makeTempFolder("routing");
  const std::string take = folder + "/take.wav";
  ASSERT_TRUE(zd::test::writeToneWav(take));
  const std::string song = folder + "/song.wav";
  ASSERT_TRUE(zd::test::writeToneWav(song, 3.0));
  for (const Case& c : cases) {
    const std::string at = "purpose " + std::to_string(c.purpose) + " mode " + std::to_string(c.mode);
    // Every case needs a fresh plugin and window, because the checks ask whether a worker was ever
    // started and one from an earlier case would answer for this one.
    TearDown();
    SetUp();
    DISTRHO::ZandrelUI& ui = openUi();
    host->turn();
    if (c.goes == Goes::RunnerSave) {
      runner().requestLoad(take);
      ASSERT_TRUE(waitForStatus([](const zd::prep::Status& s) { return !s.busy && zd::test::settled(s.code); },
                                std::chrono::seconds(60)));
    }
    ui.masterStatus.resultGeneration = 7;
    if (c.masterWorker) {
      plugin->masterJob().start(song);
      const auto ready = settledMaster(*plugin, [](const auto&) { return true; });
      ASSERT_EQ(ready.state, zd::master::FileJob::State::Ready) << ready.error;
      // A master save must name the result that the window shows. Taking over the job's own
      // generation makes the shown result the current one, so the save is accepted.
      ui.masterStatus.resultGeneration = ready.resultGeneration;
    }
    // Read after any preparing load and before the panel, so that only this case's save can raise
    // the count.
    const int runnerSaves = status().saveCount;
    ui.masterSaveBitDepth = 16;

    ui.dialogPurpose = c.purpose;
    ASSERT_TRUE(zd::FileDialog::open(*host, ui.fileDialog, c.mode, "", "")) << at;
    // The save name has no extension, so the master save is expected at `out.wav`.
    host->panelAnswers.push_back({true, c.mode == 1 ? folder + "/out" : take});
    host->turn();
    EXPECT_EQ(ui.dialogPurpose, 0) << at;

    const MasterCommands master = masterCommands(*plugin);
    // In the master save case the worker runs because the test started it, not because of the
    // panel.
    EXPECT_EQ(master.worker, c.goes == Goes::Master || c.masterWorker) << at;
    switch (c.goes) {
      case Goes::Take:
        EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.filePath == take; })) << at;
        break;
      case Goes::Lead:
        EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.leadPath == take; })) << at;
        break;
      case Goes::Master: {
        // One second of tone: the job read it and refused it as too short.
        const auto loaded = settledMaster(*plugin, [](const auto&) { return true; });
        EXPECT_EQ(loaded.filePath, take) << at;
        EXPECT_EQ(loaded.error, "The file is shorter than two seconds.") << at;
        break;
      }
      case Goes::Listen: {
        // One second of tone: the reader has run when the status says it is too short.
        const std::string tooShort = "Not enough singing or rapping in the file: it needs at least 5 seconds of vocal.";
        // Polls for at most 2000 times 5 ms, about 10 seconds, and the check below then shows the
        // text that was found instead.
        for (int i = 0; i < 2000 && pluginStatusText(*plugin) != tooShort; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(pluginStatusText(*plugin), tooShort) << at;
        break;
      }
      case Goes::RunnerSave:
        // Only an answer from the runner is required. Whether the save succeeded does not matter
        // for the route.
        EXPECT_TRUE(waitForStatus([&](const zd::prep::Status& s) { return s.saveCount > runnerSaves; })) << at;
        break;
      case Goes::MasterSave: {
        // Saved at all means the generation shown was the current one.
        const auto saved = settledMaster(*plugin, [](const auto& s) { return s.saveCounter > 0; });
        EXPECT_EQ(saved.savedPath, folder + "/out.wav") << at << " " << saved.saveError;
        EXPECT_EQ(wavBits(folder + "/out.wav"), 16) << at;
        break;
      }
      case Goes::Nowhere:
        EXPECT_FALSE(master.worker) << at;
        break;
    }
    // The runner save counts as used because its preparing load already started the worker.
    const bool runnerUsed = c.goes == Goes::Take || c.goes == Goes::Lead || c.goes == Goes::RunnerSave;
    EXPECT_EQ(runner().workerStarted(), runnerUsed) << at;
    if (c.goes != Goes::Listen) {
      EXPECT_EQ(pluginStatusText(*plugin), "") << at;
    }
  }
}

// The master job gets the file only when the layout is wide and not short and both editor values
// are high enough. 4.6 with 0.6 passes, while 4.0 or exactly 0.5 sends the file to the runner.
TEST_F(UiRouting, DroppedAndPastedPathsGoToTheMasterJobOnTheMasterPage) {
  struct Case {
    bool wide;
    bool shortLayout;
    float editor1;
    float editor9;
    bool master;
  };
  const Case cases[] = {
      {true, false, 5.0f, 1.0f, true},  {true, false, 4.6f, 0.6f, true},  {false, false, 5.0f, 1.0f, false},
      {true, true, 5.0f, 1.0f, false},  {true, false, 4.0f, 1.0f, false}, {true, false, 5.0f, 0.5f, false},
  };
  const std::string folder = zd::test::makeTempFolder("routing-drop");
  const std::string song = folder + "/song.wav";
  ASSERT_TRUE(zd::test::writeToneWav(song));
  for (const bool pasted : {false, true}) {
    for (const Case& c : cases) {
      const std::string at = std::string(pasted ? "pasted" : "dropped") + " wide " + std::to_string(c.wide) +
                             " short " + std::to_string(c.shortLayout) + " editor " + std::to_string(c.editor1) +
                             "/" + std::to_string(c.editor9);
      TearDown();
      SetUp();
      DISTRHO::ZandrelUI& ui = openUi();
      host->turn();
      plugin->setEditorValue(1, c.editor1);
      plugin->setEditorValue(9, c.editor9);
      ui.wideLayout = c.wide;
      ui.shortLayout = c.shortLayout;
      // `pressPaste` runs its own frames, while a drop is only picked up by the turn that follows
      // it.
      if (pasted) {
        host->setClipboardText(song);
        zd::test::pressPaste(*host);
      } else {
        ui.onFilesDropped({song});
        host->turn();
      }
      EXPECT_EQ(masterCommands(*plugin).worker, c.master) << at;
      if (c.master) {
        // The tone is too short to be mastered, so the job settles in `Error`. It still reports
        // the path it was given, which is all the route needs.
        const auto loaded = settledMaster(*plugin, [](const auto&) { return true; });
        EXPECT_EQ(loaded.filePath, song) << at;
      }
      // Exactly one of the two workers may start, so a file sent to both places fails here.
      EXPECT_EQ(runner().workerStarted(), !c.master) << at;
    }
  }
}
