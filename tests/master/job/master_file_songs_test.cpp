// Songs made by sox, mastered by the built master-file and read back by outside meters
// (sox's statistics and 8x peak, ffmpeg's BS.1770 meter): what the saved file holds, not what
// the master's own analyser says of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "master/Texts.hpp"
#include "support/TestSupport.hpp"
#include "tests/master/job/MasterFileRun.hpp"
#include "tests/master/job/OutsideMeters.hpp"

namespace {

using zd::test::captureCommand;
using zd::test::quoted;

// sox's DC offset of the file (the largest of its channels' means).
double soxDcOffset(const std::string& path) {
  const std::string text = captureCommand("sox " + quoted(path) + " -n stats 2>&1");
  const std::size_t at = text.find("DC offset");
  double dc = 1.0;
  if (at != std::string::npos) std::sscanf(text.c_str() + at, "DC offset %lf", &dc);
  return std::abs(dc);
}

// One figure of sox's statistics of the file after `effects` ("Pk lev dB", "DC offset"; the
// largest of the channels' where they differ: the Overall column).
double soxStat(const std::string& path, const std::string& effects, const std::string& name) {
  const std::string text = captureCommand("sox " + quoted(path) + " -n " + effects + " stats 2>&1");
  const std::size_t at = text.find(name);
  double value = 1000.0;
  if (at != std::string::npos) std::sscanf(text.c_str() + at + name.size(), "%lf", &value);
  return value;
}

class MasterFileSongs : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = zd::test::makeTempFolder("master-file-songs"); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // dc.wav: 10 s of stereo pink noise and a second of silence at each end, `effects` putting an
  // offset on it; its master for Streaming in master.wav, the tool's text returned.
  std::string masterOffsetSong(const std::string& effects) {
    EXPECT_EQ(zd::test::runCommand("cd " + zd::test::quoted(dir_) +
                                   " && sox -R -n -r 48000 -c 1 -b 24 a.wav synth 10 pinknoise gain -12"
                                   " && sox a.wav b.wav reverse && sox -M a.wav b.wav -b 24 dc.wav " + effects),
              0);
    int status = 0;
    const std::string text = zd::test::runMasterFile(path("dc.wav"), path("master.wav"), "--target 0", status);
    EXPECT_EQ(status, 0) << text;
    return text;
  }
  // The master's first and last 10 ms sit within -60 dBFS of zero.
  void expectQuietEnds() {
    EXPECT_LT(soxStat(path("master.wav"), "trim 0 0.01", "Pk lev dB"), -60.0) << "first 10 ms";
    EXPECT_LT(soxStat(path("master.wav"), "trim -0.01", "Pk lev dB"), -60.0) << "last 10 ms";
  }
  std::string dir_;
};

TEST_F(MasterFileSongs, DcIsTakenOutBeforeTheGainAndADcOnlyFileIsRefused) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  // A mix with -36 dBFS of DC, turned up about 4 LU to Streaming: kept, the offset would be
  // near -32 dBFS in the master.
  ASSERT_TRUE(zd::test::makeMix(dir_, "offset.wav", 6.0, "dcshift 0.0158"));
  ASSERT_GT(soxDcOffset(path("offset.wav")), 0.015) << "the fixture";
  int status = 0;
  std::string text = zd::test::runMasterFile(path("offset.wav"), path("offset-master.wav"), "--target 0", status);
  ASSERT_EQ(status, 0) << text;
  // Under -60 dBFS: the mix's own kicks leave a mean of that order over a few seconds.
  EXPECT_LT(soxDcOffset(path("offset-master.wav")), 1e-3);
  double loudness = 0.0, peak = 0.0;
  ASSERT_TRUE(zd::test::ebur128(path("offset-master.wav"), loudness, peak));
  EXPECT_NEAR(loudness, -14.0, 0.1) << "the music is still mastered to its target";

  // Half of full scale and nothing else.
  ASSERT_EQ(zd::test::runCommand("sox -D -n -r 44100 -c 2 -b 24 " + quoted(path("dc.wav")) +
                                 " synth 4 sine 100 vol 0 dcshift 0.5"),
            0);
  text = zd::test::runMasterFile(path("dc.wav"), path("dc-master.wav"), "--target 0", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find(zd::master::texts::kOnlyDc), std::string::npos) << text;
  EXPECT_EQ(zd::test::runCommand("test -e " + quoted(path("dc-master.wav"))), 1) << "nothing is saved";
}

// An offset that comes with the music and not with the silence around it (1 s of digital
// silence, 10 s of pink noise carrying 0.03 of DC, 1 s of silence): the master's silent ends
// stay silent (a mean over the whole file would put its negative there, -24 dBFS after the
// gain), the music loses its offset, and the report says the offset the mix came with and
// that it was taken off.
TEST_F(MasterFileSongs, AnOffsetIsTakenOffWhereItIsAndTheSilenceStaysSilent) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  const std::string text = masterOffsetSong("dcshift 0.03 pad 1 1");
  const double soundDc = soxStat(path("dc.wav"), "trim 1 10", "DC offset");
  ASSERT_GT(soundDc, 0.02) << "the fixture";
  ASSERT_LT(soxStat(path("dc.wav"), "trim 0 0.01", "Pk lev dB"), -200.0) << "digital silence";
  expectQuietEnds();
  EXPECT_LT(std::abs(soxStat(path("master.wav"), "trim 1.02 9.96", "DC offset")), 1e-3) << "the music's offset";
  double loudness = 0.0, peak = 0.0;
  ASSERT_TRUE(zd::test::ebur128(path("master.wav"), loudness, peak));
  EXPECT_NEAR(loudness, -14.0, 0.1);
  const std::size_t line = text.find("[advice] DC offset: ");
  ASSERT_NE(line, std::string::npos) << text;
  double said = 0.0;
  ASSERT_EQ(std::sscanf(text.c_str() + line, "[advice] DC offset: %lf dBFS on the mix - taken off", &said), 1) << text;
  EXPECT_NEAR(said, 20.0 * std::log10(soundDc), 1.0);
}

// A converter's offset under the whole song, pauses too (-62 dBFS, under the quiet level, on
// the same pink noise with a second of offset alone at each end): the pauses lose it as the
// music does, so the master's ends sit near zero, where keeping the pauses as they came left
// them at -53 dBFS after the gain.
TEST_F(MasterFileSongs, AnOffsetUnderThePausesTooIsTakenOffThere) {
  ZD_REQUIRE_TOOL("sox");
  masterOffsetSong("pad 1 1 dcshift 0.0008");
  ASSERT_GT(soxStat(path("dc.wav"), "trim 0 0.01", "Pk lev dB"), -63.0) << "the offset under the pause";
  expectQuietEnds();
  EXPECT_LT(std::abs(soxStat(path("master.wav"), "trim 0.1 0.8", "DC offset")), 1e-4) << "the intro";
}

// A limited song turned down while its bands would move under 1 dB: the split stays out, so
// the master is bit for bit the master without DYNAMICS, its crest (sample peak over loudness)
// kept, where the split's all-pass sum raised it by about 4 dB; the report says DYNAMICS was
// left out.
TEST_F(MasterFileSongs, ALimitedSongTurnedDownKeepsItsCrest) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  // A pink-noise bed under kicks, bass and pads, limited to about -9 LUFS: no band plans to
  // move more than half a dB.
  ASSERT_EQ(zd::test::runCommand(
                "cd " + zd::test::quoted(dir_) +
                " && sox -R -n -r 44100 -c 2 bed.wav synth 10 pinknoise gain -18"
                " && sox -R -n -r 44100 -c 2 kick.wav synth 0.15 sine 90-40 fade 0 0.15 0.12 pad 0 0.35 repeat 19"
                " && sox -R -n -r 44100 -c 2 bass.wav synth 10 sine 55 tremolo 2 50"
                " && sox -R -n -r 44100 -c 2 pad.wav synth 10 sine 220 sine 277 sine 330 remix 1,2 1,2 gain -6"
                " && sox -m bed.wav -v 0.3 kick.wav -v 0.25 bass.wav -v 0.2 pad.wav -b 24 limited.wav gain -l 14"),
            0);
  const std::string quiet = " --target 0 --off tone,deharsh,glue,low,width";
  int status = 0;
  const std::string text = zd::test::runMasterFile(path("limited.wav"), path("master.wav"), quiet, status);
  ASSERT_EQ(status, 0) << text;
  const std::string plain = zd::test::runMasterFile(path("limited.wav"), path("plain.wav"), quiet + ",dynamics", status);
  ASSERT_EQ(status, 0) << plain;
  EXPECT_NE(text.find("DYNAMICS left out: "), std::string::npos) << text;
  EXPECT_EQ(zd::test::runCommand("cmp -s " + quoted(path("master.wav")) + " " + quoted(path("plain.wav"))), 0)
      << "the plain path";
  double before = 0.0, after = 0.0, peak = 0.0;
  ASSERT_TRUE(zd::test::ebur128(path("limited.wav"), before, peak));
  ASSERT_TRUE(zd::test::ebur128(path("master.wav"), after, peak));
  ASSERT_LT(after - before, -3.0) << "turned down";
  const double crestBefore = soxStat(path("limited.wav"), "", "Pk lev dB") - before;
  const double crestAfter = soxStat(path("master.wav"), "", "Pk lev dB") - after;
  EXPECT_NEAR(crestAfter, crestBefore, 0.5);
}

// The report speaks of the saved file: with LIMITER off no LIMITER line, the ceiling printed is
// the 0 dBTP the file is held to, and the file keeps under it; a mix whose sides are empty gets
// no WIDTH advice the master cannot carry out; the limiter's figure for the loudest peaks is
// what came off them in the file.
TEST_F(MasterFileSongs, TheReportSpeaksOfTheSavedFile) {
  ZD_REQUIRE_TOOL("sox");
  ASSERT_TRUE(zd::test::makeMix(dir_, "limited.wav", 10.0, "gain -l 12"));  // two equal channels
  int status = 0;
  std::string text = zd::test::runMasterFile(path("limited.wav"), path("master.wav"), "--target 3 --off limiter", status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_EQ(text.find("LIMITER: "), std::string::npos) << text;
  EXPECT_NE(text.find("ceiling 0.0 dBTP (LIMITER off)"), std::string::npos) << text;
  EXPECT_NE(text.find("only a 0 dBTP safety limit holds the peaks"), std::string::npos) << text;
  EXPECT_LE(zd::test::soxPeakAt8x(path("master.wav")), 0.0);
  text = zd::test::runMasterFile(path("limited.wav"), path("master.wav"), "--target 0", status);
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Stereo: correlation 1.00"), std::string::npos) << text;
  EXPECT_EQ(text.find("WIDTH opens"), std::string::npos) << text;
  EXPECT_NE(text.find("LIMITER: true-peak ceiling -1.0 dBTP"), std::string::npos) << text;

  // A quiet mix with one loud hit, the limiter the only stage: the master is the source times
  // the gain and the limiter's envelope, sample for sample, and the loudest peaks' figure is
  // the largest reduction read off the two files (the 99th percentile of the limiter's chunks
  // said 0.7 dB where 6.8 dB came off the hit).
  ASSERT_TRUE(zd::test::makeMix(dir_, "quiet.wav", 20.0, "gain -8"));
  ASSERT_EQ(zd::test::runCommand("cd " + zd::test::quoted(dir_) +
                                 " && sox -R -n -r 44100 -c 2 hit.wav synth 0.05 sine 60 gain -10 pad 7 12.95"
                                 " && sox -R -m quiet.wav hit.wav -b 24 accent.wav"),
            0);
  text = zd::test::runMasterFile(path("accent.wav"), path("master.wav"),
                                 "--lufs -14 --ceiling -1 --off tone,dynamics,low,width,deharsh,glue", status);
  ASSERT_EQ(status, 0) << text;
  double said = 0.0;
  const std::size_t at = text.find("the limiter takes about ");
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + at, "the limiter takes about %lf dB", &said), 1) << text;
  const auto samples = [&](const std::string& name) {
    const std::string raw = path(name + ".f32");
    EXPECT_EQ(zd::test::runCommand("sox " + quoted(path(name)) + " -t raw -e floating-point -b 32 " + quoted(raw)), 0);
    std::ifstream in(raw, std::ios::binary);
    std::vector<float> x;
    float v = 0.0f;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) x.push_back(v);
    return x;
  };
  const std::vector<float> source = samples("accent.wav"), master = samples("master.wav");
  ASSERT_EQ(source.size(), master.size());
  double rested = -100.0, deepest = 100.0;  // the master's gain over the source, dB
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (std::abs(source[i]) < 0.05f) continue;  // where 24 bits read the ratio well
    const double g = 20.0 * std::log10(static_cast<double>(master[i]) / static_cast<double>(source[i]));
    rested = std::max(rested, g);
    deepest = std::min(deepest, g);
  }
  ASSERT_GT(rested - deepest, 3.0) << "the fixture is limited";
  EXPECT_NEAR(said, rested - deepest, 0.3);
}

// The saved master's 8x true peak, read by sox resampling to 384 kHz, stays at or under the
// ceiling over the whole file and in its first and last second, on a brick-walled mix, a quiet
// bright 48 kHz piece (its peaks pass a 4x limiter's points) and at every kind of target.
TEST_F(MasterFileSongs, TruePeakAtEightTimesStaysUnderTheCeiling) {
  ZD_REQUIRE_TOOL("sox");
  ASSERT_TRUE(zd::test::makeMix(dir_, "walled.wav", 6.0, "gain 14"));  // clipped hard
  ASSERT_EQ(zd::test::runCommand("cd " + zd::test::quoted(dir_) +
                                 " && sox -R -n -r 48000 -b 24 -c 2 ambient.wav synth 8 pinknoise synth 8 sine amod "
                                 "0.3 80 tremolo 0.25 90 gain -25"),
            0);
  struct Target {
    const char* args;
    double ceiling;
  };
  const Target targets[] = {{"--target 0", -1.0}, {"--target 2", -1.0}, {"--target 3", -0.3},
                            {"--target 5", -2.0}, {"--lufs -7 --ceiling -1", -1.0}};
  for (const char* song : {"walled.wav", "ambient.wav"}) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(song) + " " + t.args);
      int status = 0;
      const std::string text = zd::test::runMasterFile(path(song), path("master.wav"), t.args, status);
      ASSERT_EQ(status, 0) << text;
      const std::string master = path("master.wav");
      EXPECT_LE(zd::test::soxPeakAt8x(master), t.ceiling);
      EXPECT_LE(zd::test::soxPeakAt8x(master, "trim 0 1"), t.ceiling) << "first second";
      EXPECT_LE(zd::test::soxPeakAt8x(master, "trim -1"), t.ceiling) << "last second";
    }
  }
}

// Loud targets on a brick-walled mix, a quiet dynamic one and two limited ones: the saved
// master either lands within 0.1 LU of the target on ffmpeg's meter, or the report says in one
// sentence what the song reaches (that figure true of the file) and that more would take more
// limiting than the push limit allows. The dynamic mix at Loud and Club needs more than that.
// Whatever stops it, a master asked to be louder than its source is never quieter than it, nor
// quieter than the chain without the band split makes it (DYNAMICS off): a limited mix pushed
// to -5 LUFS came out over 1 LU quieter with DYNAMICS on, the split's all-pass sum raising the
// peaks that the push limit was then spent on.
TEST_F(MasterFileSongs, LoudTargetsAreReachedOrTheMissIsSaid) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(zd::test::makeMix(dir_, "walled.wav", 6.0, "gain 14"));
  // A swell from silence to full over eight seconds, twice, 20 dB down: about 13 LU of range.
  ASSERT_TRUE(zd::test::makeMix(dir_, "dynamic.wav", 16.0, "tremolo 0.125 100 gain -10"));
  ASSERT_TRUE(zd::test::makeMix(dir_, "limited.wav", 10.0, "gain -l 12"));  // about -9.7 LUFS
  ASSERT_TRUE(zd::test::makeMix(dir_, "hot.wav", 10.0, "gain -l 16.5"));     // about -7.3 LUFS
  struct Row {
    const char* song;
    const char* args;
    double target;
    bool reached;
  };
  const Row rows[] = {
      {"walled.wav", "--target 2", -9.0, true},   {"walled.wav", "--target 3", -7.0, true},
      {"dynamic.wav", "--target 0", -14.0, true}, {"dynamic.wav", "--target 2", -9.0, false},
      {"dynamic.wav", "--target 3", -7.0, false}, {"limited.wav", "--lufs -5 --ceiling -0.3", -5.0, true},
      {"hot.wav", "--target 3", -7.0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.song) + " " + r.args);
    int status = 0;
    const std::string text = zd::test::runMasterFile(path(r.song), path("master.wav"), r.args, status);
    ASSERT_EQ(status, 0) << text;
    double loudness = 0.0, peak = 0.0, source = 0.0, unsplit = 0.0;
    ASSERT_TRUE(zd::test::ebur128(path("master.wav"), loudness, peak));
    ASSERT_TRUE(zd::test::ebur128(path(r.song), source, peak));
    if (source < r.target) {
      EXPECT_GE(loudness, source) << "asked louder, never quieter";
    }
    const std::string plain =
        zd::test::runMasterFile(path(r.song), path("plain.wav"), std::string(r.args) + " --off dynamics", status);
    ASSERT_EQ(status, 0) << plain;
    ASSERT_TRUE(zd::test::ebur128(path("plain.wav"), unsplit, peak));
    EXPECT_GE(loudness, unsplit - 0.05) << "the chain without the split";
    const std::size_t said = text.find("The song reaches ");
    if (r.reached) {
      EXPECT_NEAR(loudness, r.target, 0.1);
      EXPECT_EQ(said, std::string::npos) << text;
      continue;
    }
    EXPECT_LT(loudness, r.target - 0.1);
    ASSERT_NE(said, std::string::npos) << text;
    double reaches = 0.0, target = 0.0, limit = 0.0;
    ASSERT_EQ(std::sscanf(text.c_str() + said,
                          "The song reaches %lf LUFS and not the %lf LUFS target: more loudness would take over %lf dB",
                          &reaches, &target, &limit),
              3)
        << text;
    EXPECT_NEAR(reaches, loudness, 0.1) << "the figure is the saved file's";
    EXPECT_EQ(target, r.target);
  }
}

// A mono file: its input loudness is what a BS.1770 meter reads from the file itself, the
// report names it mono and gives no width advice.
TEST_F(MasterFileSongs, AMonoFileIsMeasuredAndNamedAsMono) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(zd::test::makeMix(dir_, "stereo.wav", 6.0, "gain -6"));
  ASSERT_EQ(zd::test::runCommand("sox " + quoted(path("stereo.wav")) + " " + quoted(path("mono.wav")) + " remix 1"), 0);
  double fileLoudness = 0.0, peak = 0.0;
  ASSERT_TRUE(zd::test::ebur128(path("mono.wav"), fileLoudness, peak));
  int status = 0;
  const std::string text = zd::test::runMasterFile(path("mono.wav"), path("master.wav"), "--target 0", status);
  ASSERT_EQ(status, 0) << text;
  double input = 0.0;
  const std::size_t at = text.find("input   ");
  ASSERT_NE(at, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + at, "input %lf LUFS", &input), 1) << text;
  EXPECT_NEAR(input, fileLoudness, 0.05);
  EXPECT_NE(text.find(zd::master::texts::kMonoSource), std::string::npos) << text;
  EXPECT_EQ(text.find("WIDTH opens"), std::string::npos) << text;
  EXPECT_EQ(text.find("WIDTH pulls"), std::string::npos) << text;
  double loudness = 0.0;
  ASSERT_TRUE(zd::test::ebur128(path("master.wav"), loudness, peak));
  EXPECT_NEAR(loudness, -14.0, 0.1);
}

// The master ends as its source ends: a song that fades to a -46 dBFS tone ends its master near
// silence too (the chain's filters carry it past the last sample, where the file is cut), and a
// song cut off loud keeps its hard end.
TEST_F(MasterFileSongs, TheMasterEndsAsItsSourceEnds) {
  ZD_REQUIRE_TOOL("sox");
  ASSERT_TRUE(zd::test::makeMix(dir_, "faded.wav", 4.0, "fade t 0 4 1"));
  ASSERT_TRUE(zd::test::makeMix(dir_, "cut.wav", 4.0, "trim 0 3.9843"));  // inside a kick and the pads
  ASSERT_EQ(zd::test::runCommand("cd " + zd::test::quoted(dir_) +
                                 " && sox -R -n -r 44100 -c 2 -b 24 tone.wav synth 4 sine 1000 vol 0.005"
                                 " && sox -R -m faded.wav tone.wav ends-quiet.wav"),
            0);
  const auto endPeak = [](const std::string& file) {
    const std::string text = captureCommand("sox " + quoted(file) + " -n trim -0.0005 stats 2>&1");
    const std::size_t at = text.find("Pk lev dB");
    double peak = 100.0;
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "Pk lev dB %lf", &peak);
    return peak;  // dBFS over the last half millisecond
  };
  int status = 0;
  std::string text = zd::test::runMasterFile(path("ends-quiet.wav"), path("quiet-master.wav"), "--target 0", status);
  ASSERT_EQ(status, 0) << text;
  ASSERT_LT(endPeak(path("ends-quiet.wav")), -45.0) << "the fixture";
  EXPECT_LT(endPeak(path("quiet-master.wav")), -50.0);
  text = zd::test::runMasterFile(path("cut.wav"), path("cut-master.wav"), "--target 0", status);
  ASSERT_EQ(status, 0) << text;
  ASSERT_GT(endPeak(path("cut.wav")), -25.0) << "the fixture";
  EXPECT_GT(endPeak(path("cut-master.wav")), -25.0);
}

// A loud song that only needs turning down, mastered with every stage but the limiter off:
// its master is its gain and nothing else, so its sample peak moves by what its loudness
// moves (sox's peak, ffmpeg's loudness), where an all-pass split or oversampling in the path
// would raise the flat tops by several dB.
TEST_F(MasterFileSongs, ASongThatNeedsOnlyGainGetsOnlyGain) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  ASSERT_TRUE(zd::test::makeMix(dir_, "walled.wav", 6.0, "gain 14"));
  int status = 0;
  const std::string text = zd::test::runMasterFile(path("walled.wav"), path("master.wav"),
                                                   "--target 0 --off tone,dynamics,low,width,deharsh,glue", status);
  ASSERT_EQ(status, 0) << text;
  const auto samplePeak = [](const std::string& file) {
    const std::string stats = captureCommand("sox " + quoted(file) + " -n stats 2>&1");
    const std::size_t at = stats.find("Pk lev dB");
    double peak = 100.0;
    if (at != std::string::npos) std::sscanf(stats.c_str() + at, "Pk lev dB %lf", &peak);
    return peak;
  };
  double before = 0.0, after = 0.0, peak = 0.0;
  ASSERT_TRUE(zd::test::ebur128(path("walled.wav"), before, peak));
  ASSERT_TRUE(zd::test::ebur128(path("master.wav"), after, peak));
  ASSERT_LT(after - before, -6.0) << "the fixture needs turning down";
  EXPECT_NEAR(samplePeak(path("master.wav")) - samplePeak(path("walled.wav")), after - before, 0.1);
}

// The low end's stereo is folded to mono up to the first crossover of the band split and kept
// above it: a song whose tones all sit in the left channel (side as loud as mid, so LOW takes
// its widest range), mastered with LOW the only stage that touches the sides. On the saved
// file, read back through sox, each tone's side-to-mid ratio is taken by a DFT over whole
// seconds (every tone an integer number of cycles, so the tones do not leak into each other),
// and the frequency where the side is half the mid (-6 dB, the edge of the mono range) sits on
// the crossover.
TEST_F(MasterFileSongs, TheLowEndIsMonoUpToTheFirstCrossoverAndStereoAbove) {
  ZD_REQUIRE_TOOL("sox");
  const int tones[] = {40, 60, 80, 100, 110, 120, 130, 140, 160, 200, 300, 600};
  std::string make = "cd " + zd::test::quoted(dir_);
  std::string mix = " && sox -m";
  for (const int hz : tones) {
    const std::string hzText = std::to_string(hz);
    make.append(" && sox -R -n -r 44100 -c 1 t").append(hzText).append(".wav synth 6 sine ").append(hzText);
    mix.append(" -v 0.08 t").append(hzText).append(".wav");
  }
  make += mix + " -b 24 left.wav remix 1 0 && rm t*.wav";
  ASSERT_EQ(zd::test::runCommand(make), 0);
  int status = 0;
  const std::string text = zd::test::runMasterFile(path("left.wav"), path("master.wav"),
                                                   "--lufs -30 --ceiling -1 --off tone,dynamics,width,deharsh,glue",
                                                   status);
  ASSERT_EQ(status, 0) << text;
  ASSERT_EQ(zd::test::runCommand("sox " + quoted(path("master.wav")) + " -t f32 " + quoted(path("master.f32"))), 0);
  std::ifstream raw(path("master.f32"), std::ios::binary | std::ios::ate);
  std::vector<float> samples(static_cast<std::size_t>(raw.tellg()) / sizeof(float));  // left, right, left, ...
  raw.seekg(0);
  raw.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  constexpr int kRate = 44100;
  ASSERT_GE(samples.size(), static_cast<std::size_t>(2 * 6 * kRate - 2));
  // Side over mid in dB at each tone, seconds 1 to 5.
  std::vector<double> sideDb;
  for (const int hz : tones) {
    std::complex<double> mid, side;
    for (int n = kRate; n < 5 * kRate; ++n) {
      const double l = samples[2 * static_cast<std::size_t>(n)];
      const double r = samples[2 * static_cast<std::size_t>(n) + 1];
      const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi * hz * n / kRate);
      mid += 0.5 * (l + r) * w;
      side += 0.5 * (l - r) * w;
    }
    sideDb.push_back(20.0 * std::log10(std::abs(side) / std::abs(mid)));
  }
  EXPECT_LT(sideDb.front(), -20.0) << "folded to mono well below the crossover";
  EXPECT_GT(sideDb.back(), -0.5) << "kept well above it";
  double edge = 0.0;  // where the side first reaches -6 dB, between two tones on a log scale
  for (std::size_t k = 1; k < sideDb.size() && edge == 0.0; ++k) {
    if (sideDb[k - 1] < -6.0 && sideDb[k] >= -6.0) {
      const double t = (-6.0 - sideDb[k - 1]) / (sideDb[k] - sideDb[k - 1]);
      edge = tones[k - 1] * std::pow(static_cast<double>(tones[k]) / tones[k - 1], t);
    }
  }
  EXPECT_NEAR(edge, 120.0, 6.0) << text;
}

}  // namespace
