// A song made by sox, mastered to Streaming by the master file job and saved at 24 bits, then
// read back by ffmpeg's loudness meter and sox's oversampled peak: the outside tools, not our
// own meter, say whether the master landed on its target.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "master/job/FileJob.hpp"
#include "support/TestSupport.hpp"
#include "tests/master/job/OutsideMeters.hpp"

namespace {

using zd::master::FileJob;
using zd::test::captureCommand;
using zd::test::ebur128;
using zd::test::quoted;
using zd::test::soxPeakAt8x;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MasterFileRoundTrip, StreamingMasterMeetsItsTargetOnOutsideMeters) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  const std::string dir = zd::test::makeTempFolder("master-roundtrip");
  const std::string song = dir + "/song.wav";
  // Pink noise with a 2 Hz tremolo, the right channel a second later in the same noise than
  // the left (sox -R: the same noise on every run, so the fixture is fixed), and a 55 Hz
  // burst every half second.
  const std::string make =
      "cd " + quoted(dir) +
      " && sox -R -n -r 48000 -b 24 -c 1 long.wav synth 31 pinknoise"
      " && sox -R long.wav l.wav trim 0 30 && sox -R long.wav r.wav trim 1 30"
      " && sox -R -M l.wav r.wav noise.wav tremolo 2 60"
      " && sox -R -n -r 48000 -b 24 -c 2 burst.wav synth 0.08 sine 55 fade 0.005 0.08 0.02 pad 0 0.42 repeat 59"
      " && sox -R -m noise.wav burst.wav mix.wav";
  ASSERT_EQ(zd::test::runCommand(make), 0);
  double loudness = 0.0, peak = 0.0;
  ASSERT_TRUE(ebur128(dir + "/mix.wav", loudness, peak));
  char gain[64];
  std::snprintf(gain, sizeof gain, "%.2f", -23.0 - loudness);
  ASSERT_EQ(zd::test::runCommand("sox -R " + quoted(dir + "/mix.wav") + " -b 24 " + quoted(song) + " gain " + gain), 0);
  ASSERT_TRUE(ebur128(song, loudness, peak));
  ASSERT_NEAR(loudness, -23.0, 0.15) << "the fixture";
  const std::string songBytes = bytesOf(song);

  FileJob job;
  zd::master::Prefs prefs;
  prefs.targetIndex = 0;  // Streaming: -14 LUFS, -1 dBTP
  job.setPrefs(prefs);
  job.start(song);
  FileJob::Status s;
  ASSERT_TRUE(zd::test::waitUntil([&] {
    job.copyStatus(s);
    return !s.busy && (s.state == FileJob::State::Ready || s.state == FileJob::State::Error);
  }, std::chrono::minutes(10)));
  ASSERT_EQ(s.state, FileJob::State::Ready) << s.error;
  const std::string out = dir + "/master.wav";
  job.requestSave(out, 24, s.resultGeneration);
  ASSERT_TRUE(zd::test::waitUntil([&] {
    job.copyStatus(s);
    return s.saveCounter > 0;
  }));
  ASSERT_EQ(s.savedPath, out) << s.saveError;

  ASSERT_TRUE(ebur128(out, loudness, peak));
  EXPECT_NEAR(loudness, -14.0, 0.1);
  EXPECT_LE(peak, -1.0);
  EXPECT_LE(soxPeakAt8x(out), -1.0);
  EXPECT_EQ(captureCommand("soxi -s " + quoted(out)), captureCommand("soxi -s " + quoted(song)));
  EXPECT_EQ(captureCommand("soxi -b " + quoted(out)), "24\n");
  EXPECT_EQ(bytesOf(song), songBytes) << "the song file is never written";
}

}  // namespace
