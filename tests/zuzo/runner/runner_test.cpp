// The Vora runner's requests, worker passes and sentences, driven with fast fake steps over
// generated WAV files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>

#include "zuzo/AudioFixtures.hpp"
#include "RunnerFakes.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/Runner.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/OutputNames.hpp"

namespace zd {
namespace {

using namespace std::chrono_literals;
using prep::Runner;
using prep::Settings;
using prep::Status;
using prep::StatusCode;
using test::Fault;
using test::FakeControl;
using test::FakeSteps;
using test::waitUntil;
using test::writeTake;
namespace text = zuzo::texts;

// ---------------------------------------------------------------------------------------
// Settings are brought into their ranges (the rule itself: vora_settings_test.cpp)

TEST(VoraRunnerSettings, SetSettingsStoresValuesInTheirRanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto control = std::make_shared<FakeControl>();
  Runner runner(std::make_unique<FakeSteps>(control));
  runner.setSettings({1.2345f, 2.0f, -0.2f, nan, -35.0f, 0.0004f});
  const Settings s = runner.currentSettings();
  EXPECT_EQ(s.cleanup, 1.235f);
  EXPECT_EQ(s.level, 1.5f);
  EXPECT_EQ(s.deess, 0.0f);
  EXPECT_EQ(s.demud, 0.0f);
  EXPECT_EQ(s.targetLufs, -30.0f);
  EXPECT_EQ(s.debreath, 0.0f);
  runner.setSettings({0.5f, 0.5f, 0.5f, 0.5f, nan, 0.5f});
  EXPECT_EQ(runner.currentSettings().targetLufs, -18.0f);
}

TEST(VoraRunnerSettings, RequestsBeforeAnyLoadStartNothing) {
  auto control = std::make_shared<FakeControl>();
  Runner runner(std::make_unique<FakeSteps>(control));
  Settings s;
  s.level = 0.25f;
  runner.setSettings(s);
  runner.requestSave(test::makeTempFolder("early") + "/x.wav", 24, 0);
  runner.requestClear();
  EXPECT_FALSE(runner.workerStarted());
  EXPECT_EQ(runner.currentSettings().level, 0.25f);  // stored for the first preparation
  const Status st = runner.statusCopy();
  EXPECT_EQ(st.code, StatusCode::Idle);
  EXPECT_EQ(st.saveCount, 0);
}

// ---------------------------------------------------------------------------------------
// Scenarios over a runner with fake steps

class VoraRunnerScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::makeTempFolder("runner");
    ASSERT_FALSE(dir.empty());
    takeA = writeTake(dir, "a.wav", 0.1f);
    takeB = writeTake(dir, "b.wav", 0.2f);
    takeC = writeTake(dir, "c.wav", 0.3f);
    lead = writeTake(dir, "lead.wav", 0.05f);
    ASSERT_FALSE(takeA.empty() || takeB.empty() || takeC.empty() || lead.empty());
  }

  Status status() const { return runner->statusCopy(); }

  // Loads `path` and waits until its result is ready.
  Status loadReady(const std::string& path) {
    const int before = status().generation;
    runner->requestLoad(path);
    return waitReady(path, before);
  }

  Status waitReady(const std::string& path, int before) {
    EXPECT_TRUE(waitUntil([&] {
      const Status s = status();
      return s.code == StatusCode::Ready && !s.busy && s.generation >= before + 2 && s.filePath == path;
    })) << "code " << static_cast<int>(status().code) << " error '" << status().error << "'";
    return status();
  }

  // Waits until a save attempt beyond `count` has finished.
  Status saved(int count) {
    EXPECT_TRUE(waitUntil([&] { return status().saveCount > count; }));
    return status();
  }

  std::string dir, takeA, takeB, takeC, lead;
  std::shared_ptr<FakeControl> control = std::make_shared<FakeControl>();
  std::unique_ptr<Runner> runner = std::make_unique<Runner>(std::make_unique<FakeSteps>(control));
};

// A take whose length a stopped recorder never filled in loads whole and says so beside the
// file; the next take's status does not.
TEST_F(VoraRunnerScenario, ATakeWhoseLengthWasNeverFilledInCarriesItsNote) {
  std::vector<unsigned char> b = test::readBytes(takeA);
  const char tag[] = "data";
  const auto data = std::search(b.begin(), b.end(), tag, tag + 4);
  ASSERT_NE(data, b.end());
  test::setLe(b, static_cast<std::size_t>(data - b.begin()) + 4, 0xFFFFFFFFu, 4);
  const std::string unfilled = dir + "/unfilled.wav";
  ASSERT_TRUE(test::writeBytes(unfilled, b));
  Status s = loadReady(unfilled);
  EXPECT_EQ(s.fileNote, zuzo::texts::kLengthNotFilledIn);
  EXPECT_DOUBLE_EQ(s.seconds, 0.5);
  s = loadReady(takeB);
  EXPECT_TRUE(s.fileNote.empty());
}

TEST_F(VoraRunnerScenario, LoadReadsAnalysesPreparesAndPublishes) {
  control->abOffsetDb = -4.0f;
  const Status s = loadReady(takeA);
  EXPECT_TRUE(s.hasResult);
  EXPECT_EQ(s.generation, 2);  // one for the clear of the old take, one for the result
  EXPECT_EQ(s.fileName, "a.wav");
  EXPECT_EQ(s.format, "WAV");
  EXPECT_EQ(s.channels, 1);
  EXPECT_EQ(s.sampleRate, 48000.0);
  EXPECT_DOUBLE_EQ(s.seconds, 0.5);
  EXPECT_TRUE(s.loadingName.empty());
  EXPECT_TRUE(s.error.empty());
  EXPECT_TRUE(s.fileNote.empty());
  EXPECT_EQ(s.report.abOffsetDb, -4.0f);
  EXPECT_EQ(runner->progress.load(), 1.0f);

  prep::WaveOverview o;
  runner->copyOverview(o);
  EXPECT_EQ(o.points, 4);
  EXPECT_EQ(o.preparedEnvelope, (std::vector<float>{0.4f, 0.3f, 0.2f, 0.1f}));
  EXPECT_EQ(o.pointKinds, (std::vector<std::uint8_t>{0, 1, 2, 1}));

  // The published block plays the prepared take (0.5 x the source here).
  runner->requestedSource = 0;
  runner->playing = true;
  std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
  runner->renderPlayback(l.data(), r.data(), 2048, 48000.0);
  EXPECT_NEAR(l[2000], 0.05f, 1e-6f);
  EXPECT_EQ(l[2000], r[2000]);
}

struct ViewCase {
  bool withLead;
  float alignBase, analyseBase, analyseSpan, prepareBase;
};

TEST_F(VoraRunnerScenario, StepsGetTheirShareOfTheProgress) {
  const ViewCase cases[] = {{false, -1.0f, 0.08f, 0.12f, 0.20f}, {true, 0.04f, 0.14f, 0.08f, 0.22f}};
  for (const ViewCase& c : cases) {
    if (c.withLead) {
      runner->requestLead(lead);
      ASSERT_TRUE(waitUntil([&] { return status().leadLoaded; }));
    }
    loadReady(c.withLead ? takeB : takeA);
    std::lock_guard<std::mutex> lock(control->mutex);
    const test::ViewSeen analyse = control->analyseViews.back();
    const test::ViewSeen prepare = control->prepareViews.back();
    EXPECT_FLOAT_EQ(analyse.base, c.analyseBase);
    EXPECT_FLOAT_EQ(analyse.span, c.analyseSpan);
    EXPECT_TRUE(analyse.progress && analyse.cancel && !analyse.stop);
    EXPECT_FLOAT_EQ(prepare.base, c.prepareBase);
    EXPECT_FLOAT_EQ(prepare.span, 1.0f - c.prepareBase);
    EXPECT_TRUE(prepare.progress && prepare.cancel && prepare.stop);  // a settings change stops it too
    if (c.withLead) {
      ASSERT_FALSE(control->alignViews.empty());
      EXPECT_FLOAT_EQ(control->alignViews.back().base, 0.04f);
      EXPECT_FLOAT_EQ(control->alignViews.back().span, 0.10f);
      EXPECT_FALSE(control->alignViews.back().stop);
    } else {
      EXPECT_TRUE(control->alignViews.empty());
    }
  }
}

TEST_F(VoraRunnerScenario, ThreeQuickLoadsReadOnlyTheLast) {
  // Hold the worker inside the analysis of a first take, then fire three loads at once.
  control->analyseGate.open = false;
  const std::string first = writeTake(dir, "first.wav", 0.9f);
  runner->requestLoad(first);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 1; }));
  runner->requestLoad(takeA);
  runner->requestLoad(takeB);
  runner->requestLoad(takeC);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 2; }));
  control->analyseGate.open = true;
  const Status s = waitReady(takeC, 0);
  EXPECT_EQ(s.fileName, "c.wav");
  EXPECT_EQ(control->marks(), (std::vector<float>{0.9f, 0.3f}));
  EXPECT_EQ(control->preparesDone.load(), 1);
}

TEST_F(VoraRunnerScenario, SettingsChangeDuringPreparationRestartsItAtCodeThree) {
  loadReady(takeA);
  control->prepareGate.open = false;
  Settings s;
  s.level = 0.5f;
  runner->setSettings(s);
  ASSERT_TRUE(waitUntil([&] { return control->prepareGate.arrivals.load() == 2; }));
  s.level = 0.25f;
  runner->setSettings(s);
  // The first run gives up through the redo flag; the status never leaves code 3 until the
  // second run is under way.
  bool alwaysThree = true;
  ASSERT_TRUE(waitUntil([&] {
    const Status st = status();
    alwaysThree = alwaysThree && st.code == StatusCode::Processing && st.busy;
    return control->prepareGate.arrivals.load() == 3;
  }));
  EXPECT_TRUE(alwaysThree);
  control->prepareGate.open = true;
  ASSERT_TRUE(waitUntil([&] { return status().code == StatusCode::Ready; }));
  const std::vector<Settings> seen = control->settingsSeen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].level, 0.5f);
  EXPECT_EQ(seen[2].level, 0.25f);
  EXPECT_EQ(status().settings.level, 0.25f);
  EXPECT_EQ(control->analysesDone.load(), 1);  // the take was not read again
}

TEST_F(VoraRunnerScenario, SettingsChangeDuringLoadDoesNotCancelTheAnalysis) {
  control->analyseGate.open = false;
  const int before = status().generation;
  runner->requestLoad(takeA);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 1; }));
  Settings s;
  s.deess = 0.3f;
  runner->setSettings(s);
  control->analyseGate.open = true;
  // The one load finishes: asking for the take again would be a second load.
  waitReady(takeA, before);
  std::this_thread::sleep_for(50ms);  // a second preparation would have started by now
  EXPECT_EQ(control->analysesDone.load(), 1);
  const std::vector<Settings> seen = control->settingsSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].deess, 0.3f);
}

TEST_F(VoraRunnerScenario, IdenticalSettingsDoNothing) {
  const Status ready = loadReady(takeA);
  Settings same;
  runner->setSettings(same);
  same.level = 1.0004f;  // rounds to the stored 1.0
  runner->setSettings(same);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(control->settingsSeen().size(), 1u);
  EXPECT_EQ(status().generation, ready.generation);

  Settings other;
  other.demud = 0.4f;
  runner->setSettings(other);
  ASSERT_TRUE(waitUntil([&] { return status().generation == ready.generation + 1; }));
  EXPECT_EQ(control->settingsSeen().size(), 2u);
  EXPECT_EQ(status().settings.demud, 0.4f);
}

TEST_F(VoraRunnerScenario, SaveChecksTheResultAndNeverWritesTheSource) {
  // Before any result.
  control->analyseFault = Fault::Fail;
  runner->requestLoad(takeA);
  ASSERT_TRUE(waitUntil([&] { return status().code == StatusCode::Error; }));
  runner->requestSave(dir + "/early.wav", 24, status().generation);
  Status s = saved(0);
  EXPECT_EQ(s.saveError, text::kNothingToSaveYet);
  EXPECT_TRUE(s.savedPath.empty());

  // The generation the user saw is no longer current.
  control->analyseFault = Fault::None;
  const Status ready = loadReady(takeA);
  Settings changed;
  changed.level = 0.5f;
  runner->setSettings(changed);
  ASSERT_TRUE(waitUntil([&] { return status().generation == ready.generation + 1 && !status().busy; }));
  runner->requestSave(dir + "/old.wav", 24, ready.generation);
  s = saved(1);
  EXPECT_EQ(s.saveError, text::kResultChanged);
  EXPECT_NE(access((dir + "/old.wav").c_str(), F_OK), 0);

  // The current one is written: the prepared take, not the source.
  const std::string out = uniqueOutputPath(takeA, text::kOutputSuffix);
  runner->requestSave(out, 32, s.generation);
  s = saved(2);
  EXPECT_EQ(s.savedPath, out);
  EXPECT_TRUE(s.saveError.empty());
  AudioBuffer back;
  AudioFileInfo info;
  std::string error;
  ASSERT_TRUE(readAudioFile(out, back, info, error, nullptr, 1200.0)) << error;
  ASSERT_EQ(back.frames(), 24000u);
  EXPECT_EQ(back.left[100], 0.05f);

  // Targets that are the loaded source, however they are spelled.
  const std::string link = dir + "/hard-link.wav";
  ASSERT_EQ(::link(takeA.c_str(), link.c_str()), 0);
  const std::string targets[] = {takeA, dir + "/./sub/../a.wav", link};
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
  const std::vector<unsigned char> original = test::readBytes(takeA);
  int count = s.saveCount;
  for (const std::string& target : targets) {
    runner->requestSave(target, 16, s.generation);
    s = saved(count++);
    EXPECT_EQ(s.saveError, text::kSourceNeverOverwritten) << target;
    EXPECT_TRUE(s.savedPath.empty());
  }
  EXPECT_EQ(test::readBytes(takeA), original);
  EXPECT_EQ(test::readBytes(link), original);
}

// The loaded take keeps its protection when its name changes after the load: the save is
// refused for the file it was read from, under every later name, and a copy may be written.
TEST_F(VoraRunnerScenario, TheSourceIsRefusedUnderItsLaterNames) {
  const Status ready = loadReady(takeA);
  const std::vector<unsigned char> original = test::readBytes(takeA);
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
  const std::string renamed = dir + "/renamed.wav";
  const std::string moved = dir + "/sub/moved.wav";
  const struct {
    const char* what;
    std::function<std::string()> make;  // changes the folder, gives the target
    bool refused;
    std::string source;  // where the recording is after the change
  } rows[] = {
      {"renamed", [&] { EXPECT_EQ(::rename(takeA.c_str(), renamed.c_str()), 0); return renamed; }, true, renamed},
      {"moved", [&] { EXPECT_EQ(::rename(renamed.c_str(), moved.c_str()), 0); return moved; }, true, moved},
      {"through ..", [&] { return dir + "/sub/../sub/moved.wav"; }, true, moved},
      {"symbolic link", [&] { EXPECT_EQ(::symlink(moved.c_str(), (dir + "/soft.wav").c_str()), 0); return dir + "/soft.wav"; },
       true, moved},
      {"hard link", [&] { EXPECT_EQ(::link(moved.c_str(), (dir + "/hard.wav").c_str()), 0); return dir + "/hard.wav"; },
       true, moved},
      {"a copy", [&] { EXPECT_TRUE(test::writeBytes(dir + "/copy.wav", original)); return dir + "/copy.wav"; }, false,
       moved},
  };
  int count = status().saveCount;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string target = row.make();
    runner->requestSave(target, 16, ready.generation);
    const Status s = saved(count++);
    if (row.refused) {
      EXPECT_EQ(s.saveError, "The original recording is never overwritten. Choose another name.");
      EXPECT_TRUE(s.savedPath.empty());
    } else {
      EXPECT_TRUE(s.saveError.empty()) << s.saveError;
      EXPECT_EQ(s.savedPath, target);
      EXPECT_NE(test::readBytes(target), original);
    }
    EXPECT_EQ(test::readBytes(row.source), original);
  }
}

TEST_F(VoraRunnerScenario, UnreadableFileKeepsAPreviousResult) {
  const std::string garbage = dir + "/garbage.wav";
  ASSERT_TRUE(test::writeText(garbage, "this is not audio at all, only some text in a file"));
  AudioBuffer ignored;
  AudioFileInfo info;
  std::string readerSentence;
  ASSERT_FALSE(readAudioFile(garbage, ignored, info, readerSentence, nullptr, 1200.0));
  ASSERT_FALSE(readerSentence.empty());

  // Nothing loaded: code 5 with the reader's sentence.
  runner->requestLoad(garbage);
  ASSERT_TRUE(waitUntil([&] { return status().code == StatusCode::Error; }));
  EXPECT_EQ(status().error, readerSentence);
  EXPECT_EQ(status().noticeCount, 0);

  // Over a result: a notice, code 4, and the old take stays loaded and playable.
  const Status ready = loadReady(takeA);
  runner->requestLoad(garbage);
  ASSERT_TRUE(waitUntil([&] { return status().noticeCount == 1; }));
  const Status s = status();
  EXPECT_EQ(s.code, StatusCode::Ready);
  EXPECT_FALSE(s.busy);
  EXPECT_EQ(s.notice, readerSentence);
  EXPECT_EQ(s.noticeName, "garbage.wav");
  EXPECT_TRUE(s.loadingName.empty());
  EXPECT_EQ(s.filePath, takeA);
  EXPECT_TRUE(s.hasResult);
  EXPECT_EQ(s.generation, ready.generation);
  runner->playing = true;
  std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
  runner->renderPlayback(l.data(), r.data(), 1024, 48000.0);
  EXPECT_NEAR(l[1000], 0.05f, 1e-6f);

  // A later load empties the notice.
  loadReady(takeB);
  EXPECT_TRUE(status().notice.empty());
  EXPECT_EQ(status().noticeCount, 1);
}

TEST_F(VoraRunnerScenario, LeadSetAndClearReloadTheTake) {
  loadReady(takeA);
  control->describeGate.open = false;  // else the worker may finish with the lead before it is looked at
  runner->requestLead(lead);
  EXPECT_TRUE(status().leadPending);
  control->describeGate.open = true;
  ASSERT_TRUE(waitUntil([&] { return status().aligned && status().code == StatusCode::Ready; }));
  Status s = status();
  EXPECT_TRUE(s.leadLoaded);
  EXPECT_EQ(s.leadName, "lead.wav");
  EXPECT_EQ(s.leadCount, 1);
  EXPECT_FLOAT_EQ(s.alignStats.fit, 0.75f);
  EXPECT_EQ(s.filePath, takeA);
  EXPECT_EQ(control->marks(), (std::vector<float>{0.1f, -0.1f}));  // read again, then aligned

  // A lead that cannot be read keeps the earlier one in force and reads the take again.
  runner->requestLead(dir + "/missing.wav");
  ASSERT_TRUE(waitUntil([&] { return status().leadCount == 2 && status().code == StatusCode::Ready; }));
  s = status();
  EXPECT_EQ(s.leadError, text::kCouldNotOpenFile);
  EXPECT_TRUE(s.leadLoaded);
  EXPECT_EQ(s.leadName, "lead.wav");
  EXPECT_FALSE(s.leadPending);
  ASSERT_TRUE(waitUntil([&] { return control->marks().size() == 3u && status().code == StatusCode::Ready; }));
  EXPECT_EQ(control->marks().back(), -0.1f);

  // One that cannot be described.
  control->describeFails = true;
  runner->requestLead(lead);
  ASSERT_TRUE(waitUntil([&] { return status().leadCount == 3; }));
  EXPECT_EQ(status().leadError, text::kLeadNotDescribed);
  control->describeFails = false;
  ASSERT_TRUE(waitUntil([&] { return control->marks().size() == 4u && status().code == StatusCode::Ready; }));

  // Removing the lead reads the take again, unaligned.
  runner->requestLead("");
  ASSERT_TRUE(waitUntil([&] { return control->marks().size() == 5u && status().code == StatusCode::Ready; }));
  s = status();
  EXPECT_FALSE(s.leadLoaded);
  EXPECT_FALSE(s.aligned);
  EXPECT_TRUE(s.leadName.empty());
  EXPECT_TRUE(s.leadError.empty());
  EXPECT_EQ(s.leadCount, 4);
  EXPECT_EQ(control->marks().back(), 0.1f);
}

TEST_F(VoraRunnerScenario, LeadRequestDuringLoadRequeuesTheLoad) {
  control->analyseGate.open = false;
  runner->requestLoad(takeA);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 1; }));
  runner->requestLead(lead);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 2; }));
  control->analyseGate.open = true;
  ASSERT_TRUE(waitUntil([&] { return status().code == StatusCode::Ready; }));
  EXPECT_TRUE(status().aligned);
  EXPECT_EQ(control->marks(), (std::vector<float>{0.1f, -0.1f}));
}

// Cancel while a new take is aligned, analysed or prepared for the first time: the take on
// show before it comes back whole (result, settings, curves, the audio it plays, what saves
// may not overwrite), and the notice names the cancelled file.
TEST_F(VoraRunnerScenario, CancelKeepsTheTakeYouHad) {
  const struct {
    const char* stage;
    test::StepGate FakeControl::*gate;
    bool withLead;
  } stages[] = {
      {"analysing", &FakeControl::analyseGate, false},
      {"preparing", &FakeControl::prepareGate, false},
      {"aligning", &FakeControl::alignGate, true},
  };
  int round = 0;
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.stage);
    if (stage.withLead) {
      runner->requestLead(lead);
      ASSERT_TRUE(waitUntil([&] { return status().leadLoaded && !status().busy; }));
    }
    Settings chosen;
    chosen.level = 0.25f * static_cast<float>(round + 1);
    runner->setSettings(chosen);
    const Status ready = loadReady(takeA);
    ASSERT_EQ(ready.settings.level, chosen.level);

    test::StepGate& gate = control.get()->*stage.gate;
    gate.open = false;
    const int arrived = gate.arrivals.load();
    runner->requestLoad(takeB);
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals.load() > arrived; }));
    // A knob turned meanwhile changes nothing of the take that comes back.
    Settings turned = chosen;
    turned.deess = 0.2f;
    runner->setSettings(turned);
    runner->playing = true;
    const int notices = status().noticeCount;
    runner->requestCancel();
    EXPECT_FALSE(runner->playing.load());
    ASSERT_TRUE(waitUntil([&] { return status().noticeCount > notices && !status().busy; }));
    gate.open = true;

    const Status s = status();
    EXPECT_EQ(s.code, StatusCode::Ready);
    EXPECT_TRUE(s.hasResult);
    EXPECT_EQ(s.filePath, takeA);
    EXPECT_EQ(s.fileName, "a.wav");
    EXPECT_EQ(s.notice, text::kLoadCancelled);
    EXPECT_EQ(s.noticeName, "b.wav");
    EXPECT_GT(s.generation, ready.generation);
    EXPECT_EQ(s.aligned, ready.aligned);
    EXPECT_EQ(s.settings.level, chosen.level);
    EXPECT_EQ(s.settings.deess, ready.settings.deess);
    EXPECT_EQ(runner->currentSettings().deess, ready.settings.deess) << "the knobs show the take's settings";
    EXPECT_EQ(s.leadLoaded, stage.withLead);
    prep::WaveOverview o;
    runner->copyOverview(o);
    EXPECT_EQ(o.points, 4);

    // It plays what it played before (0.5 x a's 0.1, sign turned by the fake alignment).
    runner->seekSeconds = 0.0;
    runner->playing = true;
    std::vector<float> l(2048, 0.0f), r(2048, 0.0f);
    runner->renderPlayback(l.data(), r.data(), 2048, 48000.0);
    EXPECT_NEAR(std::fabs(l[2000]), 0.05f, 1e-6f);
    runner->playing = false;

    // It saves, and never over its own source.
    const std::string out = dir + "/kept" + std::to_string(round) + ".wav";
    runner->requestSave(out, 24, s.generation);
    Status after = saved(s.saveCount);
    EXPECT_EQ(after.savedPath, out) << after.saveError;
    runner->requestSave(takeA, 24, s.generation);
    after = saved(after.saveCount);
    EXPECT_EQ(after.saveError, text::kSourceNeverOverwritten);
    ++round;
  }
}

// With no take shown before it, Cancel leaves nothing loaded, and the unload drops the take
// on show and the one waiting beside it alike.
TEST_F(VoraRunnerScenario, CancelWithNothingBeforeAndUnloadLeaveNothingLoaded) {
  control->analyseGate.open = false;
  runner->requestLoad(takeA);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 1; }));
  runner->requestCancel();
  ASSERT_TRUE(waitUntil([&] { return status().code == StatusCode::Idle && !status().busy; }));
  EXPECT_TRUE(status().filePath.empty());
  EXPECT_TRUE(status().notice.empty());
  control->analyseGate.open = true;

  const Status ready = loadReady(takeA);
  control->analyseGate.open = false;
  runner->requestLoad(takeB);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 3; }));
  runner->playing = true;
  runner->requestClear();
  EXPECT_FALSE(runner->playing.load());
  ASSERT_TRUE(waitUntil([&] { return status().code == StatusCode::Idle && !status().busy; }));
  control->analyseGate.open = true;
  const Status s = status();
  EXPECT_FALSE(s.hasResult);
  EXPECT_TRUE(s.filePath.empty());
  EXPECT_GT(s.generation, ready.generation);
  EXPECT_EQ(runner->progress.load(), 0.0f);
  prep::WaveOverview o;
  runner->copyOverview(o);
  EXPECT_EQ(o.points, 0);
  EXPECT_EQ(control->analysesDone.load(), 1);
  // A later Cancel has nothing to bring back.
  runner->requestCancel();
  ASSERT_TRUE(waitUntil([&] { return !status().busy; }));
  EXPECT_TRUE(status().filePath.empty());
}

// The take shown before stays aside only until the next take has a result of its own; a
// load that fails to read after an abandoned one shows it again, with the reader's sentence.
TEST_F(VoraRunnerScenario, TheTakeAsideIsTheLastOneThatWasPrepared) {
  loadReady(takeA);
  loadReady(takeB);
  control->analyseGate.open = false;
  runner->requestLoad(takeC);
  ASSERT_TRUE(waitUntil([&] { return control->analyseGate.arrivals.load() == 3; }));
  const std::string garbage = dir + "/garbage.wav";
  ASSERT_TRUE(test::writeText(garbage, "this is not audio at all, only some text in a file"));
  const int notices = status().noticeCount;
  runner->requestLoad(garbage);
  ASSERT_TRUE(waitUntil([&] { return status().noticeCount > notices && !status().busy; }));
  control->analyseGate.open = true;
  Status s = status();
  EXPECT_EQ(s.code, StatusCode::Ready);
  EXPECT_EQ(s.filePath, takeB);
  EXPECT_EQ(s.noticeName, "garbage.wav");
  EXPECT_FALSE(s.notice.empty());
  EXPECT_NE(s.notice, text::kLoadCancelled);

  // b is on show again: a cancelled load of c brings b back, never a.
  control->prepareGate.open = false;
  runner->requestLoad(takeC);
  ASSERT_TRUE(waitUntil([&] { return control->prepareGate.arrivals.load() == 3; }));
  runner->requestCancel();
  ASSERT_TRUE(waitUntil([&] { return status().notice == text::kLoadCancelled && !status().busy; }));
  control->prepareGate.open = true;
  s = status();
  EXPECT_EQ(s.filePath, takeB);
  EXPECT_EQ(s.noticeName, "c.wav");
}

TEST_F(VoraRunnerScenario, ClearKeepsCountersAndTheLead) {
  runner->requestLead(lead);
  ASSERT_TRUE(waitUntil([&] { return status().leadLoaded; }));
  const Status ready = loadReady(takeA);
  runner->requestSave(dir + "/out.wav", 24, ready.generation);
  saved(0);
  runner->requestClear();
  ASSERT_TRUE(waitUntil([&] { return status().code == StatusCode::Idle && !status().hasResult; }));
  const Status s = status();
  EXPECT_EQ(s.generation, ready.generation + 1);
  EXPECT_EQ(s.saveCount, 1);
  EXPECT_TRUE(s.savedPath.empty());
  EXPECT_TRUE(s.leadLoaded);
  EXPECT_EQ(s.leadName, "lead.wav");
  EXPECT_FALSE(s.aligned);
  EXPECT_EQ(runner->seekSeconds.load(), 0.0);
}

TEST_F(VoraRunnerScenario, DestroyDuringPreparationJoinsPromptly) {
  loadReady(takeA);
  control->prepareGate.open = false;
  Settings s;
  s.level = 0.5f;
  runner->setSettings(s);
  ASSERT_TRUE(waitUntil([&] { return control->prepareGate.arrivals.load() == 2; }));
  const auto start = std::chrono::steady_clock::now();
  runner.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Where a step fails, what the status says afterwards.
struct FailureCase {
  const char* name;
  std::atomic<Fault> FakeControl::*fault;
  Fault mode;
  StatusCode code;
  const char* error;         // expected status.error (code 5)
  const char* alignMessage;  // expected alignMessage when the take goes on
};

TEST_F(VoraRunnerScenario, FailuresEndInTheirSentences) {
  runner->requestLead(lead);
  ASSERT_TRUE(waitUntil([&] { return status().leadLoaded; }));
  constexpr StatusCode kError = StatusCode::Error;
  constexpr StatusCode kReady = StatusCode::Ready;
  const FailureCase cases[] = {
      {"analysis", &FakeControl::analyseFault, Fault::Fail, kError, "fake step failed", ""},
      {"analysis silent", &FakeControl::analyseFault, Fault::FailSilently, kError, text::kCouldNotAnalyze, ""},
      {"analysis memory", &FakeControl::analyseFault, Fault::ThrowNoMemory, kError, text::kNoMemoryForFile, ""},
      {"analysis throws", &FakeControl::analyseFault, Fault::ThrowOther, kError, text::kSomethingWentWrong, ""},
      {"preparation", &FakeControl::prepareFault, Fault::FailSilently, kError, text::kProcessingFailed, ""},
      {"preparation memory", &FakeControl::prepareFault, Fault::ThrowNoMemory, kError, text::kNoMemoryToProcess, ""},
      {"alignment", &FakeControl::alignFault, Fault::Fail, kReady, "", "fake step failed"},
      {"alignment silent", &FakeControl::alignFault, Fault::FailSilently, kReady, "", text::kTakeNotAligned},
      {"alignment memory", &FakeControl::alignFault, Fault::ThrowNoMemory, kReady, "", text::kNoMemoryToAlign},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    (control.get()->*c.fault).store(c.mode);
    const int before = status().generation;
    runner->requestLoad(takeA);
    ASSERT_TRUE(waitUntil([&] {
      const Status s = status();
      return s.generation > before && !s.busy && (s.code == StatusCode::Error || s.code == StatusCode::Ready);
    }));
    const Status s = status();
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.alignMessage, c.alignMessage);
    EXPECT_EQ(s.hasResult, c.code == StatusCode::Ready);
    EXPECT_EQ(s.aligned, c.fault != &FakeControl::alignFault);
    if (c.code == StatusCode::Error) {
      runner->playing = true;
      std::vector<float> l(256, 0.0f), r(256, 0.0f);
      runner->renderPlayback(l.data(), r.data(), 256, 48000.0);
      EXPECT_FALSE(runner->playing.load());  // nothing is left to play
    }
    (control.get()->*c.fault).store(Fault::None);
  }
}

TEST(VoraRunnerStart, WorkerThatCannotStartIsReported) {
  auto control = std::make_shared<FakeControl>();
  control->threadFails = true;
  Runner runner(std::make_unique<FakeSteps>(control));
  runner.requestLoad("/nowhere/a.wav");
  Status s = runner.statusCopy();
  EXPECT_EQ(s.code, StatusCode::Error);
  EXPECT_EQ(s.error, text::kNoThread);
  runner.requestLead("/nowhere/lead.wav");
  s = runner.statusCopy();
  EXPECT_EQ(s.leadError, text::kNoThread);
  EXPECT_FALSE(s.leadPending);
  EXPECT_FALSE(runner.workerStarted());
}

// A 220 Hz tone with a 3 Hz tremolo, so the alignment's frames have something to follow.
std::string writeTone(const std::string& dir, const std::string& name, double delaySeconds) {
  AudioBuffer b;
  b.channels = 1;
  b.left.resize(96000);
  for (std::size_t i = 0; i < b.left.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0 - delaySeconds;
    b.left[i] = t < 0.0 ? 0.0f : static_cast<float>(0.3 * (0.6 + 0.4 * std::sin(6.0 * M_PI * t)) *
                                                    std::sin(2.0 * M_PI * 220.0 * t));
  }
  std::string error;
  const std::string path = dir + "/" + name;
  return writeWavFile(path, b, 32, error) ? path : std::string();
}

// The default steps read, analyse and prepare the take with the real session, and describe
// the lead and align with the real alignment.
TEST(VoraRunnerDefaultSteps, RealAnalysisPreparationAndAlignment) {
  const std::string dir = test::makeTempFolder("default-steps");
  const std::string take = writeTone(dir, "take.wav", 0.03);
  const std::string lead = writeTone(dir, "lead.wav", 0.0);
  ASSERT_FALSE(take.empty() || lead.empty());
  Runner runner;
  runner.requestLoad(take);
  ASSERT_TRUE(waitUntil([&] {
    const Status st = runner.statusCopy();
    return st.code == StatusCode::Ready || st.code == StatusCode::Error;
  }, 20000ms));
  Status s = runner.statusCopy();
  EXPECT_EQ(s.code, StatusCode::Ready) << s.error;
  EXPECT_EQ(s.fileName, "take.wav");
  EXPECT_TRUE(s.hasResult);
  EXPECT_NEAR(s.report.seconds, 2.0f, 1e-4f);

  runner.requestLead(lead);
  ASSERT_TRUE(waitUntil([&] {
    const Status st = runner.statusCopy();
    return st.leadCount == 1 && !st.busy && (st.aligned || !st.alignMessage.empty());
  }, 20000ms));
  s = runner.statusCopy();
  EXPECT_TRUE(s.leadLoaded) << s.leadError;
  EXPECT_TRUE(s.aligned) << s.alignMessage;
  EXPECT_EQ(s.filePath, take);
}

}  // namespace
}  // namespace zd
