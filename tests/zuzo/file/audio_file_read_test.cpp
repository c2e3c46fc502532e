// The file reader on files made byte by byte: what is refused with which sentence, the
// sample clean-up, the size limits and what a failure leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd {
namespace {

namespace text = zuzo::texts;
using test::writeBytes;

struct Read {
  bool ok = false;
  AudioBuffer out;
  AudioFileInfo info;
  std::string error;
};

Read readFile(const std::string& path, double limitSeconds = 1200.0, const AudioReadLimits& limits = {}) {
  Read r;
  // Leftovers from an earlier call must not survive the read.
  r.out.channels = 2;
  r.out.left.assign(5, 1.0f);
  r.out.right.assign(5, 1.0f);
  r.info.format = "stale";
  r.info.frames = 99;
  r.error = "stale";
  r.ok = readAudioFile(path, r.out, r.info, r.error, nullptr, limitSeconds, limits);
  return r;
}

void expectFailedEmpty(const Read& r, const std::string& sentence, const std::string& what) {
  EXPECT_FALSE(r.ok) << what;
  EXPECT_EQ(r.error, sentence) << what;
  EXPECT_EQ(r.out.channels, 0) << what;
  EXPECT_TRUE(r.out.left.empty() && r.out.right.empty()) << what;
  EXPECT_EQ(r.info.frames, 0u) << what;
}

std::vector<unsigned char> zeros(std::size_t n) { return std::vector<unsigned char>(n, 0); }

std::vector<unsigned char> withHead(const char* start, std::size_t startSize, std::size_t n) {
  std::vector<unsigned char> b(n, 0);
  for (std::size_t i = 0; i < startSize && i < n; ++i) b[i] = static_cast<unsigned char>(start[i]);
  return b;
}

// A WAV whose first two channels carry a tone and the others a little noise.
std::vector<std::int16_t> multiChannel(int channels, int frames) {
  std::vector<std::int16_t> s;
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) s.push_back(static_cast<std::int16_t>((i * 37 + c * 1000) % 20000 - 10000));
  }
  return s;
}

struct FailureCase {
  const char* name;  // file name inside the case's folder; "" reads the folder itself
  std::vector<unsigned char> data;
  const char* error;
  const char* format;
};

TEST(AudioFileRead, RefusalsTable) {
  const std::string dir = test::makeTempFolder("refusals");
  ASSERT_FALSE(dir.empty());
  const std::vector<FailureCase> cases = {
      {"empty.wav", {}, text::kFileEmpty, ""},
      {"a.wav", withHead("RIFF\x24\0\0\0WAV", 11, 11), text::kBadWav, "WAV"},
      {"song.m4a", zeros(64), text::kTypeNotSupported, ""},
      {"notes.txt", zeros(64), text::kNotRecognised, ""},
      {"take", zeros(64), text::kNotRecognised, ""},
      {"junk.mp3", zeros(4096), text::kBadMp3, "MP3"},
      {"junk.flac", zeros(4096), text::kBadFlac, "FLAC"},
      {"junk.aif", zeros(4096), text::kBadAiff, "AIFF"},
      {"junk.wav", zeros(4096), text::kBadWav, "WAV"},
      {"tagged.flac", withHead("ID3\x04\0\0\0\0\0\x10", 10, 4096), text::kBadFlac, "FLAC"},
      {"nodata.wav", test::pcm16WavBytes(1, 48000, {}), text::kNoAudio, "WAV"},
      {"rate7999.wav", test::pcm16WavBytes(1, 7999, {1, 2, 3, 4}), text::kUnsupportedRateOrChannels, "WAV"},
      {"rate384001.wav", test::pcm16WavBytes(1, 384001, {1, 2, 3, 4}), text::kUnsupportedRateOrChannels, "WAV"},
      {"ch65.wav", test::pcm16WavBytes(65, 48000, multiChannel(65, 4)), text::kUnsupportedRateOrChannels, "WAV"},
  };
  for (const FailureCase& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(writeBytes(path, c.data)) << c.name;
    const Read r = readFile(path);
    expectFailedEmpty(r, c.error, c.name);
    EXPECT_EQ(r.info.format, c.format) << c.name;
  }
  // The file's own facts stay once the rate and channel checks were passed.
  const Read late = readFile(dir + "/nodata.wav");
  EXPECT_EQ(late.info.channels, 1u);
  EXPECT_EQ(late.info.sampleRate, 48000.0);

  expectFailedEmpty(readFile(dir + "/missing.wav"), text::kCouldNotOpenFile, "missing");
  expectFailedEmpty(readFile(dir), text::kCouldNotOpenFile, "a folder");
  ASSERT_EQ(::mkfifo((dir + "/pipe.wav").c_str(), 0600), 0);
  expectFailedEmpty(readFile(dir + "/pipe.wav"), text::kCouldNotOpenFile, "a FIFO");
  ASSERT_EQ(::mkdir((dir + "/a.b").c_str(), 0700), 0);
  ASSERT_TRUE(writeBytes(dir + "/a.b/take", zeros(64)));
  expectFailedEmpty(readFile(dir + "/a.b/take"), text::kNotRecognised, "dot in a folder name");
}

TEST(AudioFileRead, RateAndChannelBoundsAreInclusive) {
  const std::string dir = test::makeTempFolder("bounds");
  const struct {
    const char* name;
    int channels;
    std::uint32_t rate;
  } cases[] = {{"r8000.wav", 1, 8000}, {"r384000.wav", 2, 384000}, {"c64.wav", 64, 44100}};
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(writeBytes(path, test::pcm16WavBytes(c.channels, c.rate, multiChannel(c.channels, 100))));
    const Read r = readFile(path);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.info.channels, static_cast<std::uint32_t>(c.channels)) << c.name;
    EXPECT_EQ(r.info.sampleRate, c.rate) << c.name;
    EXPECT_EQ(r.out.sampleRate, c.rate) << c.name;
    EXPECT_EQ(r.out.channels, c.channels == 1 ? 1 : 2) << c.name;
    EXPECT_EQ(r.info.frames, 100u) << c.name;
  }
}

TEST(AudioFileRead, FloatSamplesOutsideAnyRecordingBecomeSilence) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> in = {70.0f, nan, 63.9f, -63.9f, -64.0f, 64.0f, inf, -inf, 0.5f, 63.99999f};
  const std::vector<float> expected = {0.0f, 0.0f, 63.9f, -63.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 63.99999f};
  const std::string path = test::makeTempFolder("float") + "/hot.wav";
  ASSERT_TRUE(writeBytes(path, test::floatWavBytes(1, 48000, in)));
  const Read r = readFile(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.info.format, "WAV");
  EXPECT_EQ(r.out.channels, 1);
  EXPECT_TRUE(r.out.right.empty());
  ASSERT_EQ(r.out.left.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.out.left[i], expected[i]) << "sample " << i;
  EXPECT_TRUE(r.error.empty());
}

TEST(AudioFileRead, StereoPcmIsScaledByItsFullScale) {
  const std::vector<std::int16_t> s = {-32768, 32767, 1, -1, 16384, 0};
  const std::string path = test::makeTempFolder("pcm") + "/take.mp3";  // the data wins over the name
  ASSERT_TRUE(writeBytes(path, test::pcm16WavBytes(2, 44100, s)));
  const Read r = readFile(path);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.info.format, "WAV");
  ASSERT_EQ(r.out.left.size(), 3u);
  ASSERT_EQ(r.out.right.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.out.left[i], s[2 * i] / 32768.0f);
    EXPECT_EQ(r.out.right[i], s[2 * i + 1] / 32768.0f);
  }
}

TEST(AudioFileRead, ThreeOrMoreChannelsKeepTheFirstTwoUnlessTheyAreSilent) {
  const std::string dir = test::makeTempFolder("silent");
  auto fourChannels = [](std::int16_t front, std::int16_t third) {
    std::vector<std::int16_t> s;
    for (int i = 0; i < 480; ++i) {
      const std::int16_t sign = (i & 1) ? 1 : -1;
      s.insert(s.end(), {static_cast<std::int16_t>(front * sign), 0, static_cast<std::int16_t>(third * sign), 0});
    }
    return s;
  };
  // Peaks: 0.00005 is under the 0.0001 that counts as audible; 0.5 is a voice.
  ASSERT_TRUE(writeBytes(dir + "/voice3.wav", test::pcm16WavBytes(4, 48000, fourChannels(0, 16384))));
  ASSERT_TRUE(writeBytes(dir + "/hiss3.wav",
                         test::floatWavBytes(4, 48000, {0, 0, 0.00005f, 0, 0, 0, -0.00005f, 0})));
  ASSERT_TRUE(writeBytes(dir + "/front.wav", test::pcm16WavBytes(4, 48000, fourChannels(1, 16384))));

  const Read voice = readFile(dir + "/voice3.wav");
  expectFailedEmpty(voice, "The first two channels of this 4-channel file are silent. Export the vocal as a mono or "
                           "stereo file.", "voice on channel 2");
  EXPECT_EQ(voice.info.channels, 4u);

  const Read hiss = readFile(dir + "/hiss3.wav");
  ASSERT_TRUE(hiss.ok) << hiss.error;
  EXPECT_EQ(hiss.out.channels, 2);
  EXPECT_EQ(hiss.out.left, std::vector<float>({0.0f, 0.0f}));

  // One step of 16 bits (0.00003) on channel 0 is above the 0.00001 silence line.
  const Read front = readFile(dir + "/front.wav");
  ASSERT_TRUE(front.ok) << front.error;
  EXPECT_EQ(front.info.channels, 4u);
  EXPECT_EQ(front.out.left[0], -1.0f / 32768.0f);
}

TEST(AudioFileRead, FileSizeLimits) {
  const std::string dir = test::makeTempFolder("size");
  // A sparse file one byte over the real limit costs no disk and is refused before allocating.
  const std::string huge = dir + "/huge.wav";
  ASSERT_TRUE(writeBytes(huge, test::pcm16WavBytes(1, 48000, {1, 2})));
  ASSERT_EQ(::truncate(huge.c_str(), 2097152001), 0);
  expectFailedEmpty(readFile(huge), text::kFileTooLarge, "2,097,152,001 bytes");

  // At a small limit the boundary itself is allowed: 44 header bytes + 28 samples = 100.
  const std::string hundred = dir + "/hundred.wav";
  ASSERT_TRUE(writeBytes(hundred, test::pcm16WavBytes(1, 48000, std::vector<std::int16_t>(28, 100))));
  AudioReadLimits limits;
  limits.maxFileBytes = 100;
  limits.pieceBytes = 7;  // many short pieces, the last one partial
  const Read atLimit = readFile(hundred, 1200.0, limits);
  ASSERT_TRUE(atLimit.ok) << atLimit.error;
  EXPECT_EQ(atLimit.info.frames, 28u);
  EXPECT_EQ(atLimit.out.left.back(), 100.0f / 32768.0f);
  limits.maxFileBytes = 99;
  expectFailedEmpty(readFile(hundred, 1200.0, limits), text::kFileTooLarge, "one byte over");
}

// A data chunk that ends more than one frame before its size says is a damaged file, not a
// short take; one frame short, and the sizes a recorder leaves when it was stopped, still load.
TEST(AudioFileRead, DataEndingBeforeItsChunkSizeIsDamaged) {
  const std::string dir = test::makeTempFolder("trunc");
  const struct {
    const char* what;
    std::size_t framesPresent;     // of 1000 the header claims
    std::uint32_t sizeField;       // 0: the true size of 1000 frames
    const char* error;             // "" = the present frames load
  } cases[] = {
      {"cut to 300 frames, half a sample dangling", 300, 0, text::kBadWav},
      {"cut to 970 frames", 970, 0, text::kBadWav},
      {"cut to 990 frames", 990, 0, text::kBadWav},
      {"cut to 998 frames", 998, 0, text::kBadWav},
      {"cut to 999 frames", 999, 0, ""},
      {"size left unknown by a stopped recorder", 300, 0xFFFFFFFFu, ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string path = dir + "/cut" + std::to_string(index++) + ".wav";
    std::vector<unsigned char> b = test::pcm16WavBytes(1, 48000, std::vector<std::int16_t>(1000, 1234));
    if (c.sizeField != 0) std::memcpy(b.data() + 40, &c.sizeField, 4);  // little-endian host
    b.resize(44 + 2 * c.framesPresent + (c.framesPresent == 300 ? 1 : 0));
    ASSERT_TRUE(writeBytes(path, b));
    const Read r = readFile(path);
    if (c.error[0] != '\0') {
      expectFailedEmpty(r, c.error, c.what);
      continue;
    }
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_EQ(r.info.frames, c.framesPresent) << c.what;
    EXPECT_EQ(r.out.left.back(), 1234.0f / 32768.0f) << c.what;
  }
}

TEST(AudioFileRead, RaisedCancelGivesFalseWithoutSentence) {
  const std::string path = test::makeTempFolder("cancel") + "/take.wav";
  ASSERT_TRUE(writeBytes(path, test::pcm16WavBytes(1, 48000, std::vector<std::int16_t>(1000, 5))));
  std::atomic<bool> cancel{true};
  AudioBuffer out;
  AudioFileInfo info;
  std::string error = "stale";
  EXPECT_FALSE(readAudioFile(path, out, info, error, &cancel, 1200.0));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(out.channels, 0);
  EXPECT_TRUE(out.left.empty());
  cancel = false;
  EXPECT_TRUE(readAudioFile(path, out, info, error, &cancel, 1200.0)) << error;
  EXPECT_EQ(out.left.size(), 1000u);
}

// Allocation failures under an address-space limit, in a child process so the limit
// cannot touch other tests. Sanitizers reserve huge shadow regions, so they skip this.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZD_NO_ADDRESS_LIMIT 1
#endif

#ifndef ZD_NO_ADDRESS_LIMIT
std::string readUnderAddressLimit(const std::string& path, rlim_t extraBytes) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string error;
    {
      // Room for what the process holds now plus `extraBytes`.
      std::FILE* statm = std::fopen("/proc/self/statm", "r");
      unsigned long pages = 0;
      if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) _exit(2);
      std::fclose(statm);
      const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
      struct rlimit lim {now + extraBytes, now + extraBytes};
      if (::setrlimit(RLIMIT_AS, &lim) != 0) _exit(3);
      AudioBuffer out;
      AudioFileInfo info;
      error = readAudioFile(path, out, info, error, nullptr, 1200.0) ? "ok" : error;
    }
    if (::write(fds[1], error.data(), error.size()) < 0) _exit(4);
    _exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got;
}
#endif

TEST(AudioFileRead, AllocationFailuresEndInTheMemorySentences) {
#ifdef ZD_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "address-space limits do not work under sanitizers";
#else
  const std::string dir = test::makeTempFolder("memory");
  // 1.5 GB of (sparse) file image cannot be allocated with 256 MB of room.
  const std::string big = dir + "/big.wav";
  ASSERT_TRUE(writeBytes(big, test::pcm16WavBytes(1, 48000, {1})));
  ASSERT_EQ(::truncate(big.c_str(), 1500000000), 0);
  EXPECT_EQ(readUnderAddressLimit(big, 256u << 20), text::kNoMemoryToOpen);

  // A 200 MB image fits, but the 100 M frames of float channels its header claims do not.
  const std::string claims = dir + "/claims.wav";
  std::vector<unsigned char> b = test::pcm16WavBytes(2, 48000, {1, 1});
  const std::uint32_t dataBytes = 200000000;
  for (int i = 0; i < 4; ++i) b[40 + i] = static_cast<unsigned char>(dataBytes >> (8 * i));
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<unsigned char>((dataBytes + 36) >> (8 * i));
  ASSERT_TRUE(writeBytes(claims, b));
  ASSERT_EQ(::truncate(claims.c_str(), 44 + dataBytes), 0);
  EXPECT_EQ(readUnderAddressLimit(claims, 400u << 20), text::kNoMemoryForFile);
#endif
}

// A file whose header declares more than the limit is refused from its header, before any
// of it is loaded: two hours of 48 kHz mono, declared exactly, by the placeholder a stopped
// recorder leaves (the file holds the two hours) or by AIFF's frame count, get the length
// sentence even where their 691 MB image could never be allocated.
TEST(AudioFileRead, ALengthOverTheLimitIsRefusedFromTheHeaderAlone) {
  const std::string dir = test::makeTempFolder("overlimit");
  const std::uint64_t dataBytes = 2ull * 3600 * 48000 * 2;
  const auto wavClaiming = [&](const std::string& name, std::uint32_t dataSize) {
    std::vector<unsigned char> b = test::pcm16WavBytes(1, 48000, {1});
    test::setLe(b, 40, dataSize, 4);
    test::setLe(b, 4, dataSize + 36u, 4);
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(writeBytes(path, b));
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(44 + dataBytes)), 0);  // sparse: no disk
    return path;
  };
  std::vector<std::string> files = {wavClaiming("exact.wav", static_cast<std::uint32_t>(dataBytes)),
                                    wavClaiming("unfilled.wav", 0x7FFFF000u)};
  // An AIFF from libsndfile, its frame count and sound data made two hours long.
  const std::string aiff = dir + "/long.aiff";
  ASSERT_TRUE(test::writeWithSndfile(aiff, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 48000,
                                     std::vector<std::int32_t>(16, 1 << 16)));
  std::vector<unsigned char> b = test::readBytes(aiff);
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::size_t length = static_cast<std::size_t>(b[at + 4]) << 24 | static_cast<std::size_t>(b[at + 5]) << 16 |
                               static_cast<std::size_t>(b[at + 6]) << 8 | b[at + 7];
    if (std::memcmp(&b[at], "COMM", 4) == 0) {
      const std::uint32_t frames = static_cast<std::uint32_t>(dataBytes / 2);
      for (int i = 0; i < 4; ++i) b[at + 10 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(frames >> (24 - 8 * i));
    }
    at += 8 + length + (length & 1);
  }
  ASSERT_TRUE(writeBytes(aiff, b));
  ASSERT_EQ(::truncate(aiff.c_str(), static_cast<off_t>(b.size() + dataBytes)), 0);
  files.push_back(aiff);

  const std::string sentence =
      "The file is 120 minutes long; the limit is 20 minutes at 48.0 kHz. Export the vocal in sections.";
  for (const std::string& path : files) {
    const Read r = readFile(path);
    expectFailedEmpty(r, sentence, path);
    EXPECT_EQ(r.info.format, path.find(".aiff") != std::string::npos ? "AIFF" : "WAV") << path;
#ifndef ZD_NO_ADDRESS_LIMIT
    EXPECT_EQ(readUnderAddressLimit(path, 64u << 20), sentence) << path;
#endif
  }
}

TEST(AudioFileBuffer, MoveTakesEverythingAndClearReleases) {
  AudioBuffer a;
  EXPECT_EQ(a.sampleRate, 48000.0);
  EXPECT_EQ(a.channels, 0);
  a.sampleRate = 44100.0;
  a.channels = 2;
  a.left.assign(1000, 0.25f);
  a.right.assign(1000, -0.25f);

  AudioBuffer b;
  b.channels = 1;
  b.left.assign(10, 1.0f);
  b = std::move(a);
  EXPECT_EQ(b.sampleRate, 44100.0);
  EXPECT_EQ(b.channels, 2);
  EXPECT_EQ(b.left.size(), 1000u);
  EXPECT_EQ(b.right[999], -0.25f);
  // The source keeps its rate and channel count but no samples.
  EXPECT_EQ(a.sampleRate, 44100.0);
  EXPECT_EQ(a.channels, 2);
  EXPECT_TRUE(a.left.empty() && a.right.empty());

  b.clear();
  EXPECT_EQ(b.channels, 0);
  EXPECT_EQ(b.sampleRate, 44100.0);
  EXPECT_EQ(b.left.capacity(), 0u);
  EXPECT_EQ(b.right.capacity(), 0u);
}

}  // namespace
}  // namespace zd
