// rack-render end to end on sox-made files, its results read back by sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "RackRenderTesting.hpp"
#include "suite/space/SpaceTesting.hpp"
#include "suite/tone/ToneTesting.hpp"
#include "support/TestSupport.hpp"

namespace {

class RackRenderTool : public racktest::RackRenderFixture {};

TEST_F(RackRenderTool, NoSettingsGivesTheInputBackAlignedSampleForSample) {
  sox("-n -r 48000 -c 2 -b 32 -e float in.wav synth 2 pinknoise vol 0.3");
  int status = -1;
  const std::string out = run("in.wav out.wav", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rack latency 0, total delay 1397"), std::string::npos) << out;
  sox("in.wav -t f32 in.raw");
  sox("out.wav -t f32 out.raw");
  const std::string a = bytes("in.raw"), b = bytes("out.raw");
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b);
}

TEST_F(RackRenderTool, TuneAndSaturateReportTheirLatency) {
  sox("-n -r 48000 -c 1 -b 16 in.wav synth 0.5 sine 300 vol 0.2");
  int status = -1;
  const std::string out = run("in.wav out.wav tune_on=1 sat_on=1", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rack latency 1959, total delay 3356"), std::string::npos) << out;
}

TEST_F(RackRenderTool, TuneReportsFortyMillisecondsOrTwentyWhileTracking) {
  sox("-n -r 48000 -c 1 -b 16 in.wav synth 0.5 sine 300 vol 0.2");
  const struct {
    const char* arguments;
    const char* line;
  } rows[] = {{"in.wav out.wav tune_on=1", "rack latency 1920, total delay 3317"},
              {"in.wav out.wav tune_on=1 tracking=1", "rack latency 962, total delay 2359"}};
  for (const auto& r : rows) {
    int status = -1;
    const std::string out = run(r.arguments, status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find(r.line), std::string::npos) << r.arguments << ": " << out;
  }
}

// With no correction to make the module is a delay, and the tool's alignment takes it out.
TEST_F(RackRenderTool, TuneWithAmountZeroLinesUpWithTheInput) {
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 1 whitenoise vol 0.3");
  int status = -1;
  const std::string out = run("in.wav out.wav tune_on=1 tune_amount=0", status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<float> x = samples("in.wav"), y = samples("out.wav");
  ASSERT_EQ(x.size(), y.size());
  ASSERT_GT(x.size(), 40000u);
  EXPECT_EQ(tonetest::bestLag(x, y, 4800, 28800, 2500), 0);  // output late
  EXPECT_EQ(tonetest::bestLag(y, x, 4800, 28800, 2500), 0);  // output early
}

TEST_F(RackRenderTool, TuneBringsASineThirtyCentsSharpTo440) {
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 1.5 sine 447.6638 vol 0.5");  // 440 x 2^(30/1200)
  int status = -1;
  const std::string out = run("in.wav out.wav tune_on=1", status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<float> x = samples("in.wav"), y = samples("out.wav");
  ASSERT_EQ(y.size(), 72000u);
  EXPECT_NEAR(tonetest::cents(tonetest::zeroCrossingHz(x, 14400, 72000, 48000.0), 440.0), 30.0, 0.5);
  EXPECT_NEAR(tonetest::cents(tonetest::zeroCrossingHz(y, 14400, 72000, 48000.0), 440.0), 0.0, 5.0);
}

// The in-the-mix context leaves a vocal alone without a reference, and lifts it against one.
TEST_F(RackRenderTool, MixContextHearsTheReference) {
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 4 whitenoise vol 0.05");
  sox("-n -r 48000 -c 2 -b 32 -e float mix.wav synth 4 pinknoise vol 0.5");
  int status = -1;
  std::string out = run("in.wav alone.wav ctx_on=1", status);
  ASSERT_EQ(status, 0) << out;
  out = run("in.wav mixed.wav ctx_on=1 --reference mix.wav", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(samples("in.wav") == samples("alone.wav"));
  const double lift = stat("mixed.wav", "trim 3", "RMS lev dB") - stat("in.wav", "trim 3", "RMS lev dB");
  EXPECT_GT(lift, 0.5);
}

TEST_F(RackRenderTool, LimiterHoldsAFullScaleSineUnderItsCeiling) {
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 2 sine 997 vol 1.0");
  int status = -1;
  const std::string out = run("in.wav out.wav lim_on=1", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_LE(stat("out.wav", "trim 0.1", "Pk lev dB"), -1.0 + 1e-3);
}

TEST_F(RackRenderTool, LevelerRaisesAQuietSineByItsRange) {
  // Target -20 dB against a -33 dB RMS input: 13 dB asked, 6 dB given (lev_range's default).
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 5 sine 440 vol 0.0316");
  int status = -1;
  const std::string out = run("in.wav out.wav lev_on=1 lev_auto=0 lev_target=-20", status);
  ASSERT_EQ(status, 0) << out;
  const double gain = stat("out.wav", "trim 4", "RMS lev dB") - stat("in.wav", "trim 4", "RMS lev dB");
  EXPECT_NEAR(gain, 6.0, 0.5);
}

TEST_F(RackRenderTool, BottomLowCutAt100HzTakesTheSubBassDown) {
  // A Q 0.75 high-pass at 100 Hz is about 21 dB down over 25..35 Hz on white noise. The band
  // is cut out by sox with a long sinc (its default transition band is wider than the band).
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 10 whitenoise vol 0.5");
  int status = -1;
  const std::string out =
      run("in.wav out.wav bot_on=1 bot_auto=0 bot_cut=100 bot_boom=0 bot_body=0 bot_mud=0 bot_warmth=0", status);
  ASSERT_EQ(status, 0) << out;
  const std::string band = "sinc -n 32767 25-35 trim 1";
  const double drop = stat("in.wav", band, "RMS lev dB") - stat("out.wav", band, "RMS lev dB");
  EXPECT_GE(drop, 18.0);
  EXPECT_LE(drop, 24.0);
}

TEST_F(RackRenderTool, GateLowersTheQuietSecondOfAToneBy16DbOrMore) {
  sox("-n -r 48000 -c 1 -b 32 -e float loud.wav synth 1 sine 1000 vol 0.1");
  sox("-n -r 48000 -c 1 -b 32 -e float quiet.wav synth 1 sine 1000 vol 0.00031623");
  sox("loud.wav quiet.wav in.wav");
  int status = -1;
  const std::string out = run("in.wav out.wav gate_on=1 gate_auto=0 gate_thr=-50", status);
  ASSERT_EQ(status, 0) << out;
  const double drop = stat("in.wav", "trim 1.6", "RMS lev dB") - stat("out.wav", "trim 1.6", "RMS lev dB");
  EXPECT_GE(drop, 16.0);
  EXPECT_NEAR(stat("out.wav", "trim 0.2 0.6", "RMS lev dB"), stat("in.wav", "trim 0.2 0.6", "RMS lev dB"), 0.05);
}

TEST_F(RackRenderTool, HissLowersTheNoisePassagesUnderBurstsBy10DbOrMore) {
  // -60 dBFS RMS white noise (sox's is uniform: -4.77 dB RMS at full scale) with 200 ms bursts
  // 30 dB louder at the start of every second.
  sox("-R -n -r 48000 -c 1 -b 32 -e float noise.wav synth 5 whitenoise vol 0.0017322");
  sox("-R -n -r 48000 -c 1 -b 32 -e float burst.wav synth 0.2 whitenoise vol 0.054776 pad 0 0.8 repeat 4");
  sox("-m -v 1 noise.wav -v 1 burst.wav in.wav");  // at their own levels, not halved
  int status = -1;
  const std::string out = run("in.wav out.wav hiss_on=1", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NEAR(stat("in.wav", "trim 4.3 0.6", "RMS lev dB"), -60.0, 0.5);
  const double drop = stat("in.wav", "trim 4.3 0.6", "RMS lev dB") - stat("out.wav", "trim 4.3 0.6", "RMS lev dB");
  EXPECT_GE(drop, 10.0);
}

TEST_F(RackRenderTool, CompressorTakesASineAboveItsThresholdDownByTheRatio) {
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 3 sine 1000 vol 0.316228");  // -10 dBFS peak
  int status = -1;
  const std::string out =
      run("in.wav out.wav comp_on=1 comp_automk=0 comp_thr=-30 comp_ratio=4 comp_knee=0 comp_color=0", status);
  ASSERT_EQ(status, 0) << out;
  // 20 dB over the threshold at 4:1 keeps a quarter of it: 15 dB down.
  const double drop = stat("in.wav", "trim 1.5 1", "RMS lev dB") - stat("out.wav", "trim 1.5 1", "RMS lev dB");
  EXPECT_NEAR(drop, 15.0, 0.5);
}

TEST_F(RackRenderTool, RoomDecayOfTwoSecondsInTheOneKilohertzOctave) {
  // A unit impulse at 0.5 s, past the driver's crossfade from the dry signal; the tool writes
  // its output aligned with the input, so the dry impulse (held under the output stage's
  // ceiling) stays at 0.5 s. From there on, through the 1 kHz octave band.
  sox("-n -r 48000 -c 1 -b 32 -e float in.wav synth 1s square pad 0.5 3");
  int status = -1;
  const std::string out = run("in.wav out.wav room_on=1 room_mix=100 room_early=0 room_decay=2", status);
  ASSERT_EQ(status, 0) << out;
  sox("out.wav -t f32 out.raw");
  const std::string raw = bytes("out.raw");
  std::vector<float> y(raw.size() / sizeof(float));
  std::memcpy(y.data(), raw.data(), y.size() * sizeof(float));
  const std::size_t impulse = 24000;
  ASSERT_GT(y.size(), impulse + 96000);
  const auto peak = std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(peak - y.begin(), static_cast<std::ptrdiff_t>(impulse)) << "the dry impulse, aligned";
  const std::vector<float> aligned(y.begin() + static_cast<std::ptrdiff_t>(impulse), y.end());
  EXPECT_NEAR(spacetest::schroederT60(spacetest::octaveBand(aligned, 1000.0, 48000.0), 48000.0), 2.0, 0.3);
}

TEST_F(RackRenderTool, BadArgumentsExitWithTwoAndWriteNothing) {
  sox("-n -r 48000 -c 1 -b 16 in.wav synth 0.2 sine 300");
  sox("-n -r 44100 -c 1 -b 16 mix.wav synth 0.2 sine 300");
  const char* cases[] = {"in.wav out.wav bogus=1", "in.wav out.wav suite_on=abc", "in.wav out.wav --nope",
                         "in.wav out.wav --reference mix.wav", "in.wav out.wav --block 300",
                         "in.wav out.wav fxpreset=1"};
  for (const char* c : cases) {
    int status = -1;
    const std::string out = run(c, status);
    EXPECT_EQ(status, 2) << c << ": " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c << ": " << out;
    EXPECT_FALSE(std::ifstream(path("out.wav")).good()) << c;
  }
  int status = -1;
  const std::string out = run("missing.wav out.wav", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Could not open the file."), std::string::npos) << out;
}

// A settings file is read only when it is a regular file of sane size: a FIFO never blocks the
// tool, a folder is not taken for an empty file and a device never floods it.
TEST_F(RackRenderTool, SettingsThatAreNoPlainFileAreRefusedWithTheirReason) {
  sox("-n -r 48000 -c 1 -b 16 in.wav synth 0.2 sine 300");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("/dev/zero", path("zero").c_str()), 0);
  {
    std::ofstream big(path("big.txt"));
    for (int i = 0; i < 40000; ++i) big << "# a comment line that makes the file larger than any settings file\n";
  }
  const struct {
    const char* file;
    const char* says;
  } rows[] = {{"fifo", "it is a FIFO, not a file"},
              {"folder", "it is a folder"},
              {"zero", "it is a device, not a file"},
              {"big.txt", "it is larger than 1024 KB"},
              {"missing.txt", "No such file or directory"}};
  for (const auto& r : rows) {
    int status = -1;
    const std::string out = run(std::string("in.wav out.wav --settings ") + r.file, status);
    EXPECT_EQ(status, 2) << r.file << ": " << out;
    EXPECT_NE(out.find(std::string("cannot read the settings file ") + r.file + ": " + r.says), std::string::npos)
        << out;
    EXPECT_FALSE(std::ifstream(path("out.wav")).good()) << r.file;
  }
}

}  // namespace
