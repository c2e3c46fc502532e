// The master file job on its worker: loads that supersede each other, failures that keep a
// result, saves and their refusals, and the hand-over to the audio side at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "master/job/FileJob.hpp"
#include "master/Texts.hpp"
#include "support/TestSupport.hpp"
#include "tests/master/job/FileJobTestAccess.hpp"
#include "tests/master/MasterSignals.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace {

using zd::master::FileJob;
using Access = zd::master::FileJobTestAccess;
using State = FileJob::State;

std::thread::id workerId(const FileJob& job) { return Access::workerId(job); }

// A stereo song of pink noise written as a 24-bit WAV.
std::string writeSong(const std::string& folder, const std::string& name, double seconds, std::uint32_t seed = 5) {
  zd::AudioBuffer b;
  b.sampleRate = 48000.0;
  b.channels = 2;
  const auto frames = static_cast<std::size_t>(seconds * 48000.0);
  b.left = mastertest::pinkNoise(frames, 0.05, seed);
  b.right = mastertest::pinkNoise(frames, 0.05, seed + 1);
  const std::string path = folder + "/" + name;
  std::string error;
  EXPECT_TRUE(zd::writeWavFile(path, b, 24, error)) << error;
  return path;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ready or failed (a job that was started never settles back to nothing in these tests).
bool settled(const FileJob::Status& s) { return !s.busy && (s.state == State::Ready || s.state == State::Error); }

FileJob::Status waitFor(const FileJob& job, const std::function<bool(const FileJob::Status&)>& done) {
  FileJob::Status s;
  EXPECT_TRUE(zd::test::waitUntil([&] {
    job.copyStatus(s);
    return done(s);
  }));
  return s;
}

FileJob::Status waitForSave(const FileJob& job, int32_t before) {
  return waitFor(job, [before](const FileJob::Status& s) { return s.saveCounter > before; });
}

TEST(MasterFileJobThread, StartClearsTheNoticeAndStartsOneWorker) {
  FileJob job;
  EXPECT_EQ(workerId(job), std::thread::id()) << "no worker before the first start";
  Access::editStatus(job, [](FileJob::Status& s) {
    s.noticeText = "an old notice";
    s.noticeName = "old.wav";
    s.noticeCount = 3;
  });
  job.start("/nonexistent/first.wav");
  const std::thread::id first = workerId(job);
  EXPECT_NE(first, std::thread::id());
  const FileJob::Status status = job.statusCopy();
  EXPECT_TRUE(status.noticeText.empty());
  EXPECT_TRUE(status.noticeName.empty());
  EXPECT_EQ(status.noticeCount, 3) << "clearing a notice does not count";
  job.start("/nonexistent/second.wav");
  EXPECT_EQ(workerId(job), first) << "a second start reuses the worker";
  const FileJob::Status end = waitFor(job, [](const FileJob::Status& s) { return settled(s); });
  EXPECT_EQ(end.state, State::Error);
  EXPECT_FALSE(end.error.empty()) << "the reader's sentence";
  EXPECT_TRUE(end.loadingName.empty());
  EXPECT_EQ(end.noticeCount, 3);
  EXPECT_FALSE(Access::workerEnded(job));
}

TEST(MasterFileJobThread, StartsFromManyThreadsShareOneWorker) {
  FileJob job;
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::thread::id> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      job.start("/nonexistent/" + std::to_string(t) + ".wav");
      seen[static_cast<size_t>(t)] = workerId(job);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(std::set<std::thread::id>(seen.begin(), seen.end()).size(), 1u);
  const FileJob::Status end = waitFor(job, [](const FileJob::Status& s) { return settled(s); });
  EXPECT_EQ(end.state, State::Error);
}

// Two quick starts: the newest path wins and the superseded load leaves no trace. Then the
// saves: an old generation is refused, the song file itself is refused under any name and
// stays as it was, and the current result is written at the song's length.
TEST(MasterFileJobThread, NewestStartWinsAndOnlyTheCurrentResultIsSaved) {
  const std::string folder = zd::test::makeTempFolder("master-job-saves");
  const std::string first = writeSong(folder, "first.wav", 6.0, 1);
  const std::string second = writeSong(folder, "second.wav", 3.0, 3);
  const std::string secondBytes = bytesOf(second);
  FileJob job;
  job.start(first);
  job.start(second);
  const FileJob::Status ready = waitFor(job, settled);
  ASSERT_EQ(ready.state, State::Ready) << ready.error;
  EXPECT_EQ(ready.filePath, second);
  EXPECT_EQ(ready.fileName, "second.wav");
  EXPECT_TRUE(ready.error.empty());
  EXPECT_EQ(ready.noticeCount, 0);
  EXPECT_TRUE(ready.hasResult);
  EXPECT_FALSE(ready.report.empty());
  EXPECT_FLOAT_EQ(ready.progress, 1.0f);

  struct Case {
    std::string path;
    int32_t generation;
    const char* error;  // nullptr: written
  };
  std::filesystem::create_symlink(second, folder + "/link.wav");
  const Case cases[] = {
      {folder + "/old.wav", ready.resultGeneration - 1, zd::master::texts::kResultChanged},
      {second, ready.resultGeneration, zd::zuzo::texts::kSourceNeverOverwritten},
      {folder + "/../" + std::filesystem::path(folder).filename().string() + "/second.wav", ready.resultGeneration,
       zd::zuzo::texts::kSourceNeverOverwritten},
      {folder + "/link.wav", ready.resultGeneration, zd::zuzo::texts::kSourceNeverOverwritten},
      {folder + "/no/such/folder/out.wav", ready.resultGeneration, nullptr},  // the writer's own sentence
      {folder + "/out.wav", ready.resultGeneration, nullptr},
  };
  for (const Case& c : cases) {
    const int32_t before = job.statusCopy().saveCounter;
    job.requestSave(c.path, 24, c.generation);
    const FileJob::Status s = waitForSave(job, before);
    EXPECT_EQ(s.saveCounter, before + 1) << c.path;
    const bool shouldWrite = c.error == nullptr && c.path.find("no/such") == std::string::npos;
    if (shouldWrite) {
      EXPECT_EQ(s.savedPath, c.path);
      EXPECT_TRUE(s.saveError.empty()) << s.saveError;
      zd::AudioBuffer back;
      zd::AudioFileInfo info;
      std::string error;
      ASSERT_TRUE(zd::readAudioFile(c.path, back, info, error, nullptr, 1200.0)) << error;
      EXPECT_EQ(info.frames, 3u * 48000u);
      EXPECT_EQ(info.channels, 2u);
    } else {
      EXPECT_TRUE(s.savedPath.empty()) << c.path;
      if (c.error != nullptr) {
        EXPECT_EQ(s.saveError, c.error) << c.path;
      } else {
        EXPECT_FALSE(s.saveError.empty()) << c.path;
        EXPECT_FALSE(std::filesystem::exists(folder + "/no")) << "no temporary file left";
      }
    }
  }
  EXPECT_EQ(bytesOf(second), secondBytes) << "the song file is never written";
  EXPECT_FALSE(std::filesystem::exists(second + ".tesk-part"));
}

// A second file that cannot be read while a result is ready: a notice, and the first result
// still saves.
TEST(MasterFileJobThread, FailedLoadBesideAResultBecomesANotice) {
  const std::string folder = zd::test::makeTempFolder("master-job-notice");
  const std::string song = writeSong(folder, "song.wav", 3.0);
  std::ofstream(folder + "/broken.wav") << "not a sound file";
  FileJob job;
  job.start(song);
  const FileJob::Status ready = waitFor(job, settled);
  ASSERT_EQ(ready.state, State::Ready) << ready.error;
  job.start(folder + "/broken.wav");
  const FileJob::Status after =
      waitFor(job, [&](const FileJob::Status& s) { return settled(s) && s.noticeCount > ready.noticeCount; });
  EXPECT_EQ(after.state, State::Ready);
  EXPECT_EQ(after.noticeCount, ready.noticeCount + 1);
  EXPECT_FALSE(after.noticeText.empty());
  EXPECT_EQ(after.noticeName, "broken.wav");
  EXPECT_EQ(after.resultGeneration, ready.resultGeneration);
  EXPECT_EQ(after.filePath, song);
  job.requestSave(folder + "/out.wav", 16, after.resultGeneration);
  const FileJob::Status saved = waitForSave(job, after.saveCounter);
  EXPECT_EQ(saved.savedPath, folder + "/out.wav") << saved.saveError;
}

// An unload and a save taken in one wake-up: the unload runs and the save still answers.
TEST(MasterFileJobThread, SaveTakenWithAnUnloadStillAnswers) {
  const std::string folder = zd::test::makeTempFolder("master-job-unload");
  const std::string song = writeSong(folder, "song.wav", 3.0);
  FileJob job;
  job.start(song);
  const FileJob::Status ready = waitFor(job, settled);
  ASSERT_EQ(ready.state, State::Ready) << ready.error;
  Access::requestUnloadAndSave(job, folder + "/out.wav", ready.resultGeneration);
  const FileJob::Status s = waitForSave(job, ready.saveCounter);
  EXPECT_EQ(s.saveError, zd::master::texts::kNothingToSaveYet);
  EXPECT_EQ(s.state, State::None);
  EXPECT_FALSE(s.hasResult);
  EXPECT_EQ(s.resultGeneration, ready.resultGeneration + 1);
  EXPECT_TRUE(s.filePath.empty());
  EXPECT_EQ(Access::published(job), nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder + "/out.wav"));
}

// The destructor while a render runs: the render gives up, the worker ends, and the record
// the audio side holds is freed only once it lets go (a stand-in audio thread reads it all
// the while; the sanitizer runs catch a read after the free).
TEST(MasterFileJobThread, DestructorDuringARenderWaitsForTheAudioSide) {
  const std::string folder = zd::test::makeTempFolder("master-job-destroy");
  const std::string song = writeSong(folder, "song.wav", 20.0);
  auto job = std::make_unique<FileJob>();
  job->start(song);
  const FileJob::Status ready = waitFor(*job, settled);
  ASSERT_EQ(ready.state, State::Ready) << ready.error;
  const zd::master::Playback* record = Access::published(*job);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->frames, 20 * 48000);

  // The destructor runs through the unique pointer, which is null from then on.
  FileJob* raw = job.get();
  std::atomic<bool> letGo{false};
  std::atomic<bool> holding{false};
  std::thread audio([&] {
    Access::hold(*raw, record);
    holding.store(true);
    volatile float sink = 0.0f;
    for (std::size_t i = 0; !letGo.load(); i = (i + 1) % record->audio.left.size()) sink = sink + record->audio.left[i];
    Access::hold(*raw, nullptr);
  });
  ASSERT_TRUE(zd::test::waitUntil([&] { return holding.load(); }));
  job->requestProcess();
  waitFor(*job, [](const FileJob::Status& s) { return s.state == State::Processing; });

  std::future<void> destroyed = std::async(std::launch::async, [&job] { job.reset(); });
  EXPECT_TRUE(zd::test::waitUntil([&] { return Access::workerEnded(*raw); }, std::chrono::seconds(1)))
      << "the render gives up and the worker ends within a second";
  EXPECT_NE(destroyed.wait_for(std::chrono::milliseconds(100)), std::future_status::ready)
      << "the destructor waits while the audio side holds the record";
  letGo.store(true);
  audio.join();
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  destroyed.get();
}

// The destructor of a job that never started, or that waits idle, returns.
TEST(MasterFileJobThread, DestructorJoinsTheWorker) {
  for (const bool started : {false, true}) {
    auto job = std::make_unique<FileJob>();
    if (started) job->start("/nonexistent/song.wav");
    std::future<void> destroyed = std::async(std::launch::async, [&job] { job.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "started " << started;
    destroyed.get();
  }
}

}  // namespace
