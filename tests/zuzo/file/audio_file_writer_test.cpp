// The WAV writer: its exact bytes, sample conversion and dither, what outside tools make
// of its files, and every failure leaving the old target and no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd {
namespace {

namespace text = zuzo::texts;
using test::quoted;
using test::readBytes;
using test::runCommand;

AudioBuffer mono(std::vector<float> left, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 1;
  b.left = std::move(left);
  return b;
}

AudioBuffer stereo(std::size_t frames, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 2;
  for (std::size_t i = 0; i < frames; ++i) {
    b.left.push_back(static_cast<float>((static_cast<int>(i % 7) - 3) * 0.1));
    b.right.push_back(static_cast<float>(-0.37 + static_cast<double>(i) * 1e-5));
  }
  return b;
}

std::vector<std::string> temporariesIn(const std::string& dir) { return test::namesContaining(dir, ".tesk-part"); }

std::string contentOf(const std::string& path) {
  const std::vector<unsigned char> b = readBytes(path);
  return std::string(b.begin(), b.end());
}

// A part file of another save still at work: written and locked, as the writer holds its
// own. The descriptor keeps the lock until it is closed.
int liveSave(const std::string& name, const char* text) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  EXPECT_GE(fd, 0) << name;
  EXPECT_EQ(::write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  return fd;
}

TEST(AudioFileWriter, GoldenBytesOfAnOddMono24BitFile) {
  const std::string path = test::makeTempFolder("golden") + "/take.wav";
  std::string error = "untouched";
  // The rate is rounded to the nearest integer; three frames of three bytes need a pad byte.
  ASSERT_TRUE(writeWavFile(path, mono({0.5f, -1.0f, 3.0f / 8388608.0f}, 44099.6), 24, error));
  EXPECT_EQ(error, "untouched");
  const std::vector<unsigned char> expected = {
      'R', 'I', 'F', 'F', 46, 0, 0, 0, 'W', 'A', 'V', 'E',        // 9 data bytes + 1 pad + 36
      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,                // PCM, mono
      0x44, 0xAC, 0, 0, 0xCC, 0x04, 0x02, 0,                       // 44100 Hz, 132300 bytes/s
      3, 0, 24, 0, 'd', 'a', 't', 'a', 9, 0, 0, 0,                 // block 3, 24 bits, 9 bytes
      0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0x03, 0x00, 0x00, 0x00,  // 4194304, -8388608, 3, pad
  };
  EXPECT_EQ(readBytes(path), expected);
}

// A float file's header as the format asks of non-PCM data: an 18-byte fmt chunk ending in
// an extension size of 0, then a fact chunk with the frame count.
TEST(AudioFileWriter, GoldenBytesOfAStereoFloatFile) {
  const std::string path = test::makeTempFolder("golden-float") + "/take.wav";
  std::string error;
  AudioBuffer audio;
  audio.channels = 2;
  audio.sampleRate = 48000.0;
  audio.left = {0.5f, -1.0f, 1.7f};
  audio.right = {0.25f, 0.0f, -0.125f};
  ASSERT_TRUE(writeWavFile(path, audio, 32, error)) << error;
  const std::vector<unsigned char> expected = {
      'R', 'I', 'F', 'F', 74, 0, 0, 0, 'W', 'A', 'V', 'E',     // 24 data bytes + 50
      'f', 'm', 't', ' ', 18, 0, 0, 0, 3, 0, 2, 0,             // IEEE float, stereo
      0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05, 0,                    // 48000 Hz, 384000 bytes/s
      8, 0, 32, 0, 0, 0,                                        // block 8, 32 bits, no extension
      'f', 'a', 'c', 't', 4, 0, 0, 0, 3, 0, 0, 0,               // 3 frames
      'd', 'a', 't', 'a', 24, 0, 0, 0,                          //
      0, 0, 0, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBF, 0, 0, 0, 0,  // 0.5, 0.25, -1, 0
      0x9A, 0x99, 0xD9, 0x3F, 0, 0, 0, 0xBE,                    // 1.7, -0.125
  };
  EXPECT_EQ(readBytes(path), expected);
}

TEST(AudioFileWriter, SampleValueTable) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float lsb24 = 1.0f / 8388608.0f;
  struct Row {
    float in;
    std::int32_t at24;
    float at32;
  };
  const Row rows[] = {
      {1.0f, 8388607, 1.0f},             // full scale clamps at 24 bits
      {-1.0f, -8388608, -1.0f},
      {0.5f, 4194304, 0.5f},
      {1.7f, 8388607, 1.7f},             // float keeps values beyond full scale
      {-3.5f, -8388608, -3.5f},
      {inf, 8388607, 1.0f},              // infinities become full scale of their sign
      {-inf, -8388608, -1.0f},
      {nan, 0, 0.0f},
      {1e30f, 8388607, 1.0f},            // not below 1e30: replaced as well
      {-2e30f, -8388608, -1.0f},
      {9.9e29f, 8388607, 9.9e29f},       // below 1e30: left alone
      {0.5f * lsb24, 1, 0.5f * lsb24},   // floor(x + 0.5): halves go up
      {-0.5f * lsb24, 0, -0.5f * lsb24},
      {-1.5f * lsb24, -1, -1.5f * lsb24},
      {2.5f * lsb24, 3, 2.5f * lsb24},
  };
  std::vector<float> in;
  for (const Row& r : rows) in.push_back(r.in);
  const std::string dir = test::makeTempFolder("values");
  std::string error;
  ASSERT_TRUE(writeWavFile(dir + "/24.wav", mono(in), 24, error)) << error;
  ASSERT_TRUE(writeWavFile(dir + "/32.wav", mono(in), 32, error)) << error;
  ASSERT_TRUE(writeWavFile(dir + "/16.wav", mono(in), 16, error)) << error;

  const std::vector<unsigned char> b24 = readBytes(dir + "/24.wav");
  const std::vector<unsigned char> b32 = readBytes(dir + "/32.wav");
  const std::vector<unsigned char> b16 = readBytes(dir + "/16.wav");
  ASSERT_EQ(b24.size(), 44 + 3 * in.size() + 1);
  ASSERT_EQ(b32.size(), 58 + 4 * in.size());
  ASSERT_EQ(b16.size(), 44 + 2 * in.size());
  EXPECT_EQ(b32[20], 3);  // IEEE float
  EXPECT_EQ(b24[20], 1);  // PCM
  const std::vector<std::int32_t> v24 =
      test::s24Values(std::vector<unsigned char>(b24.begin() + 44, b24.begin() + 44 + 3 * static_cast<long>(in.size())));
  const std::vector<std::int16_t> v16 = test::s16Values(std::vector<unsigned char>(b16.begin() + 44, b16.end()));
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(v24[i], rows[i].at24) << "row " << i;
    float f;
    std::memcpy(&f, b32.data() + 58 + 4 * i, 4);
    EXPECT_EQ(f, rows[i].at32) << "row " << i;
  }
  // At 16 bits the dither moves everything but saturated values by up to one step.
  EXPECT_EQ(v16[0], 32767);
  EXPECT_EQ(v16[3], 32767);
  EXPECT_EQ(v16[4], -32768);
  EXPECT_EQ(v16[5], 32767);
  EXPECT_EQ(v16[8], 32767);
  EXPECT_LE(std::abs(v16[7]), 1);  // NaN: silence plus dither
}

TEST(AudioFileWriter, SixteenBitDitherFollowsTheFileSeededGenerator) {
  // Expected values worked out separately from the generator's definition (seed 0x12345678,
  // x 1664525 + 1013904223, two draws per sample, channels in turn), across a chunk boundary.
  const std::string dir = test::makeTempFolder("dither");
  const AudioBuffer audio = stereo(16386);
  std::string error;
  ASSERT_TRUE(writeWavFile(dir + "/a.wav", audio, 16, error)) << error;
  const std::vector<unsigned char> a = readBytes(dir + "/a.wav");
  ASSERT_EQ(a.size(), 44u + 4u * 16386u);
  const std::vector<std::int16_t> v = test::s16Values(std::vector<unsigned char>(a.begin() + 44, a.end()));
  const struct {
    std::size_t frame;
    std::int16_t left, right;
  } golden[] = {{0, -9831, -12124},   {1, -6554, -12124},  {2, -3277, -12124},
                {16383, 1, -6755},    {16384, 3276, -6756}, {16385, 6554, -6756}};
  for (const auto& g : golden) {
    EXPECT_EQ(v[2 * g.frame], g.left) << "frame " << g.frame;
    EXPECT_EQ(v[2 * g.frame + 1], g.right) << "frame " << g.frame;
  }
  // The generator restarts for every file: a second save is byte-identical, also when it
  // replaces the first.
  ASSERT_TRUE(writeWavFile(dir + "/b.wav", audio, 16, error)) << error;
  EXPECT_EQ(readBytes(dir + "/b.wav"), a);
  ASSERT_TRUE(writeWavFile(dir + "/a.wav", audio, 16, error)) << error;
  EXPECT_EQ(readBytes(dir + "/a.wav"), a);
}

TEST(AudioFileWriter, DitherIsTriangularAndUnbiased) {
  // With triangular dither d of one step, out = floor(x + 0.5 + d) has mean x exactly. The
  // shares follow from the density 1 - |d|: for x = 0, P(d < -0.5) = P(d >= 0.5) = 1/8 (a
  // rectangular dither gives 1/4); for x = 0.3, P(d < -0.8) = 0.02 and P(d >= 0.2) = 0.32.
  const std::string dir = test::makeTempFolder("mean");
  const std::size_t n = 200000;
  const struct {
    float steps;
    double minusOne, zero, plusOne;
  } cases[] = {{0.0f, 0.125, 0.75, 0.125}, {0.3f, 0.02, 0.66, 0.32}};
  for (const auto& c : cases) {
    std::string error;
    const std::string path = dir + "/c" + std::to_string(c.steps) + ".wav";
    ASSERT_TRUE(writeWavFile(path, mono(std::vector<float>(n, c.steps / 32768.0f)), 16, error)) << error;
    const std::vector<unsigned char> b = readBytes(path);
    const std::vector<std::int16_t> v = test::s16Values(std::vector<unsigned char>(b.begin() + 44, b.end()));
    ASSERT_EQ(v.size(), n);
    double sum = 0.0;
    double count[3] = {0, 0, 0};
    for (std::int16_t s : v) {
      ASSERT_LE(std::abs(s), 1);
      sum += s;
      count[s + 1] += 1.0;
    }
    // Standard error of the mean is about 0.0015 here; 0.01 is over six of them.
    EXPECT_NEAR(sum / static_cast<double>(n), c.steps, 0.01) << c.steps;
    EXPECT_NEAR(count[0] / static_cast<double>(n), c.minusOne, 0.01) << c.steps;
    EXPECT_NEAR(count[1] / static_cast<double>(n), c.zero, 0.01) << c.steps;
    EXPECT_NEAR(count[2] / static_cast<double>(n), c.plusOne, 0.01) << c.steps;
  }
}

TEST(AudioFileWriter, SoxReadsEveryDepth) {
  ZD_REQUIRE_TOOL("soxi");
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = test::makeTempFolder("soxi");
  const AudioBuffer audio = stereo(48001);
  const struct {
    int bits;
    int written;
    const char* precision;
    const char* encoding;
  } cases[] = {{16, 16, "16-bit", "Signed Integer PCM"},
               {24, 24, "24-bit", "Signed Integer PCM"},
               {32, 32, "25-bit", "Floating Point PCM"},  // sox counts a float's mantissa and sign
               {20, 24, "24-bit", "Signed Integer PCM"},  // other depths write 24 bits
               {0, 24, "24-bit", "Signed Integer PCM"}};
  for (const auto& c : cases) {
    const std::string path = dir + "/take" + std::to_string(c.bits) + ".wav";
    std::string error;
    ASSERT_TRUE(writeWavFile(path, audio, c.bits, error)) << error;
    const std::string info = test::captureCommand("soxi " + quoted(path));
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("Precision      : ") + c.precision), std::string::npos) << info;
    EXPECT_NE(info.find("48001 samples"), std::string::npos) << info;
    EXPECT_NE(info.find(c.encoding), std::string::npos) << info;
    EXPECT_EQ(test::captureCommand("soxi -b " + quoted(path)), std::to_string(c.written) + "\n");
    // sox warns of a header it finds short of what the format asks (a float file's fmt
    // chunk without its extension size, or no fact chunk).
    EXPECT_EQ(test::captureCommand("sox " + quoted(path) + " -n 2>&1"), "") << c.bits;

    // sox's own decoding of the samples against what each depth must hold.
    const std::string raw = path + ".raw";
    ASSERT_EQ(runCommand("sox -D " + quoted(path) + " -t raw -e signed -b 32 -L " + quoted(raw)), 0);
    const std::vector<unsigned char> r = readBytes(raw);
    ASSERT_EQ(r.size(), 48001u * 2u * 4u);
    AudioBuffer back;
    AudioFileInfo backInfo;
    ASSERT_TRUE(readAudioFile(path, back, backInfo, error, nullptr, 1200.0)) << error;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < 2 * 48001u; ++i) {
      std::int32_t s;
      std::memcpy(&s, r.data() + 4 * i, 4);
      const float x = (i & 1) ? audio.right[i / 2] : audio.left[i / 2];
      const float got = (i & 1) ? back.right[i / 2] : back.left[i / 2];
      if (c.written == 24) {
        const std::int32_t want = static_cast<std::int32_t>(std::floor(static_cast<double>(x) * 8388608.0 + 0.5));
        if ((s >> 8) != want) ++wrong;
      } else if (c.written == 32) {
        if (got != x) ++wrong;
        if (std::fabs(static_cast<double>(s) / 2147483648.0 - x) > 1e-7) ++wrong;
      } else {
        if ((s & 0xFFFF) != 0 || static_cast<float>(s >> 16) != got * 32768.0f) ++wrong;
        if (std::fabs(got - x) > 1.5f / 32768.0f) ++wrong;  // rounding plus under one step of dither
      }
    }
    EXPECT_EQ(wrong, 0u) << c.bits;
  }
}

TEST(AudioFileWriter, RefusesWhatCannotBeSaved) {
  const std::string dir = test::makeTempFolder("refuse");
  AudioBuffer shortRight = stereo(10);
  shortRight.right.resize(9);
  AudioBuffer noFrames;
  noFrames.channels = 1;
  const struct {
    const char* what;
    AudioBuffer audio;
  } cases[] = {{"default buffer", AudioBuffer{}}, {"no frames", noFrames}, {"right shorter than left", shortRight}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(writeWavFile(dir + "/x.wav", c.audio, 24, error)) << c.what;
    EXPECT_EQ(error, text::kNothingToSave) << c.what;
  }
  EXPECT_TRUE(temporariesIn(dir).empty());
  EXPECT_NE(::access((dir + "/x.wav").c_str(), F_OK), 0);
}

// A folder that is not there is named; one that cannot take the file says so.
TEST(AudioFileWriter, UncreatableFileLeavesNothing) {
  const std::string dir = test::makeTempFolder("uncreatable");
  ASSERT_TRUE(test::writeText(dir + "/plain", "a file, not a folder"));
  struct Case {
    std::string target;
    std::string error;
  };
  std::vector<Case> cases = {
      {dir + "/missing/take.wav", "The folder " + dir + "/missing does not exist."},
      {dir + "/missing/deeper/take.wav", "The folder " + dir + "/missing/deeper does not exist."},
      {dir + "/plain/take.wav", text::kCouldNotCreate},
  };
  if (::geteuid() != 0) {  // a read-only folder stops everyone but root
    ASSERT_EQ(::mkdir((dir + "/locked").c_str(), 0555), 0);
    cases.push_back({dir + "/locked/take.wav", text::kCouldNotCreate});
  }
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(writeWavFile(c.target, mono({0.1f}), 24, error)) << c.target;
    EXPECT_EQ(error, c.error) << c.target;
  }
  EXPECT_NE(::access((dir + "/missing").c_str(), F_OK), 0);
}

TEST(AudioFileWriter, PlantedTemporaryNameIsNeitherFollowedNorTruncated) {
  const std::string dir = test::makeTempFolder("planted");
  const std::string target = dir + "/take.wav";
  const std::string victim = dir + "/victim.txt";
  ASSERT_TRUE(test::writeText(victim, "precious"));
  ASSERT_EQ(::symlink(victim.c_str(), (target + ".tesk-part").c_str()), 0);
  const int other = liveSave(target + ".2.tesk-part", "someone else's");

  std::string error;
  ASSERT_TRUE(writeWavFile(target, mono({0.25f, -0.25f}), 24, error)) << error;
  EXPECT_EQ(contentOf(victim), "precious");
  EXPECT_EQ(contentOf(target + ".2.tesk-part"), "someone else's");
  ::close(other);
  struct stat st {};
  ASSERT_EQ(::lstat((target + ".tesk-part").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readBytes(target).size(), 44u + 6u);
  EXPECT_EQ(temporariesIn(dir).size(), 2u);  // only the two that were there before
}

// Makes a file's (or a link's own) modification time `seconds` old.
void ageBy(const std::string& path, int seconds) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A part file is stale when no process holds its lock, whatever its age: a save stalled for
// minutes keeps its part file, the leftover of a save killed a moment ago goes.
TEST(AudioFileWriter, StalePartFilesAreRemovedAndLiveOnesKept) {
  const std::string dir = test::makeTempFolder("stale");
  const std::string target = dir + "/take.wav";
  const std::string victim = dir + "/victim.txt";
  ASSERT_TRUE(test::writeText(victim, "precious"));
  // A save at work on the first name and one stalled on the second for ten minutes, two
  // leftovers of killed saves (one of them fresh), an old link and a FIFO that are not ours.
  const int live = liveSave(target + ".tesk-part", "RIFF");
  const int stalled = liveSave(target + ".2.tesk-part", "RIFF");
  ASSERT_TRUE(test::writeText(target + ".3.tesk-part", "killed mid-save"));
  ASSERT_TRUE(test::writeText(target + ".4.tesk-part", "killed just now"));
  ASSERT_EQ(::symlink(victim.c_str(), (target + ".5.tesk-part").c_str()), 0);
  ASSERT_EQ(::mkfifo((target + ".6.tesk-part").c_str(), 0600), 0);
  ageBy(target + ".2.tesk-part", 600);
  ageBy(target + ".3.tesk-part", 120);
  ageBy(target + ".5.tesk-part", 600);

  std::string error;
  ASSERT_TRUE(writeWavFile(target, mono({0.25f, -0.25f}), 24, error)) << error;
  EXPECT_EQ(readBytes(target).size(), 44u + 6u);
  std::vector<std::string> left = temporariesIn(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"take.wav.2.tesk-part", "take.wav.5.tesk-part", "take.wav.6.tesk-part",
                                            "take.wav.tesk-part"}));
  EXPECT_EQ(contentOf(victim), "precious");
  ::close(live);
  ::close(stalled);
}

TEST(AudioFileWriter, EveryPartNameTakenGivesItsOwnSentence) {
  const std::string dir = test::makeTempFolder("taken");
  const std::string target = dir + "/take.wav";
  std::vector<int> saves = {liveSave(target + ".tesk-part", "live")};
  for (int n = 2; n <= 100; ++n) saves.push_back(liveSave(target + "." + std::to_string(n) + ".tesk-part", "live"));

  std::string error;
  EXPECT_FALSE(writeWavFile(target, mono({0.25f}), 24, error));
  EXPECT_EQ(error, "Could not start writing: too many unfinished saves of this file next to it.");
  EXPECT_EQ(temporariesIn(dir).size(), 100u);
  struct stat st {};
  EXPECT_NE(::lstat(target.c_str(), &st), 0);
  for (const int fd : saves) ::close(fd);
}

// The last check before the rename: a target that is the protected file, whatever its
// name, is left as it was.
TEST(AudioFileWriter, TheProtectedFileIsNeverReplaced) {
  const std::string dir = test::makeTempFolder("protected");
  const std::string source = dir + "/take.wav";
  ASSERT_TRUE(test::writeText(source, "the recording"));
  const FileIdentity identity = fileIdentityOf(source);
  ASSERT_TRUE(identity.known);
  const std::string renamed = dir + "/renamed.wav";
  ASSERT_EQ(::rename(source.c_str(), renamed.c_str()), 0);

  std::string error;
  EXPECT_FALSE(writeWavFile(renamed, mono({0.25f}), 24, error, identity));
  EXPECT_EQ(error, "The original recording is never overwritten. Choose another name.");
  EXPECT_EQ(contentOf(renamed), "the recording");
  EXPECT_TRUE(temporariesIn(dir).empty());
  error.clear();
  EXPECT_TRUE(writeWavFile(dir + "/other.wav", mono({0.25f}), 24, error, identity)) << error;
}

TEST(AudioFileWriter, DataSizeLimit) {
  const std::string dir = test::makeTempFolder("limit");
  const AudioBuffer audio = mono({0.1f, 0.2f, 0.3f});  // 6 bytes at 16 bits
  std::string error;
  EXPECT_FALSE(writeWavFile(dir + "/take.wav", audio, 16, error, 5));
  EXPECT_EQ(error, text::kTooLongForWav);
  EXPECT_TRUE(temporariesIn(dir).empty());
  EXPECT_NE(::access((dir + "/take.wav").c_str(), F_OK), 0);
  error.clear();
  EXPECT_TRUE(writeWavFile(dir + "/take.wav", audio, 16, error, 6)) << error;
  EXPECT_EQ(kMaxWavDataBytes, 4294967040u);
}

TEST(AudioFileWriter, FailedWriteKeepsTheOldTarget) {
  // A file-size limit makes the disk look full: writes past it fail with EFBIG.
  const std::string dir = test::makeTempFolder("full");
  const std::string target = dir + "/take.wav";
  ASSERT_TRUE(test::writeText(target, "old take"));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = writeWavFile(target, stereo(20000), 24, error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, text::kWritingFailed);
  EXPECT_EQ(contentOf(target), "old take");
  EXPECT_TRUE(temporariesIn(dir).empty());
}

TEST(AudioFileWriter, FailedRenameKeepsTheOldTarget) {
  // A folder in the target's place cannot be replaced by a file.
  const std::string dir = test::makeTempFolder("rename");
  const std::string target = dir + "/take.wav";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  ASSERT_TRUE(test::writeText(target + "/inside.txt", "kept"));
  std::string error;
  EXPECT_FALSE(writeWavFile(target, mono({0.5f}), 32, error));
  EXPECT_EQ(error, text::kCouldNotReplace);
  EXPECT_EQ(contentOf(target + "/inside.txt"), "kept");
  EXPECT_TRUE(temporariesIn(dir).empty());

  // An ordinary old file is replaced whole, and only at the end.
  const std::string file = dir + "/file.wav";
  ASSERT_TRUE(test::writeText(file, "old take, longer than the new one by far........................"));
  ASSERT_TRUE(writeWavFile(file, mono({0.5f}), 32, error)) << error;
  EXPECT_EQ(readBytes(file).size(), 58u + 4u);
  EXPECT_TRUE(temporariesIn(dir).empty());
}

}  // namespace
}  // namespace zd
