// The reader on real containers: files that libsndfile, sox, flac and ffmpeg wrote, checked
// against the values that went in or against the outside tool's own decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd {
namespace {

namespace text = zuzo::texts;
using test::captureCommand;
using test::quoted;
using test::runCommand;

// Holds all outputs of one read, so a test can check the buffer and info after a failure as well
// as after a success.
struct Read {
  bool ok = false;
  AudioBuffer out;
  AudioFileInfo info;
  std::string error;
};

// Starts from a fresh Read on each call, so nothing from an earlier file can pass for the result
// of this one. The default limit of 1200 seconds is far above the one or two seconds most tests
// use; only the FLAC length test passes its own.
Read readFile(const std::string& path, double limitSeconds = 1200.0) {
  Read r;
  r.ok = readAudioFile(path, r.out, r.info, r.error, nullptr, limitSeconds);
  return r;
}

// The file decoded by sox to raw signed 32-bit, interleaved, as floats of full scale 1.
std::vector<float> soxDecode(const std::string& path) {
  // The decoded copy lands beside its source, in the test's temporary folder.
  const std::string raw = path + ".raw";
  // -D turns off dithering, which would add noise and spoil an exact comparison. A failed run
  // returns an empty vector, which the caller has to check before using the reference.
  if (runCommand("sox -D " + quoted(path) + " -t raw -e signed -b 32 -L " + quoted(raw)) != 0) return {};
  const std::vector<unsigned char> b = test::readBytes(raw);
  std::vector<float> v(b.size() / 4);
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The bytes are copied because the buffer has no int32 alignment guarantee. The copy takes
    // them in host order, so it matches sox's -L output only on a little-endian machine.
    std::int32_t s;
    std::memcpy(&s, b.data() + 4 * i, 4);
    // Dividing by 2^31 maps the integer range to -1 up to 1, so 0x40000000 becomes 0.5. Sources of
    // 16 or 24 bits sit in the top bits with zeros below, so their conversion to float loses
    // nothing.
    v[i] = static_cast<float>(s) / 2147483648.0f;
  }
  return v;
}

// The size test comes first, so a file too short to hold the tag gives false instead of a read
// past its end. Exactly four bytes are compared; the tag must have at least that many.
bool startsWith(const std::vector<unsigned char>& b, std::size_t offset, const char* tag) {
  return b.size() >= offset + 4 && std::memcmp(b.data() + offset, tag, 4) == 0;
}

// Deterministic values spread over the whole range of `bits`, ends included.
std::vector<std::int32_t> fullScaleInts(std::size_t n, int bits) {
  std::vector<std::int32_t> v(n);
  // A fixed seed gives the same samples on each run, so a failure can be repeated.
  std::uint32_t state = 12345;
  // 64-bit arithmetic is needed here: with 32 bits, 2 * top + 2 is 2^32, which an int32 cannot
  // hold.
  const std::int64_t top = (std::int64_t{1} << (bits - 1)) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    // The remainder is taken modulo 2^bits and then shifted down by half of that. For 16 bits, top
    // is 32767, the modulus 65536 and the result lies in -32768 to 32767.
    std::int64_t x = static_cast<std::int64_t>(state >> 1) % (2 * top + 2) - (top + 1);
    // The generator may never hit the two extremes, so the first two samples are set to them.
    if (i == 0) x = top;
    if (i == 1) x = -top - 1;
    v[i] = static_cast<std::int32_t>(x);
  }
  return v;
}

// Each container is written from known samples, checked to be the container meant, then read back
// and compared for equality, without a tolerance.
TEST(AudioFileFormats, ContainersWrittenByLibsndfileReadBackBitExact) {
  const std::string dir = test::makeTempFolder("containers");
  struct Case {
    const char* name;
    int format;
    int bits;  // 0 = 32-bit float
    int channels;
    // The tag that must stand at magicOffset in the written file. AIFF kinds are told apart at
    // offset 8, after the four-byte FORM id and a four-byte size.
    const char* magic;
    std::size_t magicOffset;
    // The family name the reader gives, not the exact container: RIFX, RF64, W64 and WAVEX all
    // count as WAV.
    const char* reported;
  };
  const Case cases[] = {
      {"rifx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, 24, 2, "RIFX", 0, "WAV"},
      {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 0, 2, "RF64", 0, "WAV"},
      {"w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 16, 1, "riff", 0, "WAV"},
      {"wavex.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 32, 2, "RIFF", 0, "WAV"},
      {"aifc.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0, 2, "AIFC", 8, "AIFF"},
      {"aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, 1, "AIFF", 8, "AIFF"},
      {"flac.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, 2, "fLaC", 0, "FLAC"},
  };
  const std::size_t frames = 70001;  // more than one decode chunk, odd
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::vector<float> expected(frames * static_cast<std::size_t>(c.channels));
    bool written;
    if (c.bits == 0) {
      for (std::size_t i = 0; i < expected.size(); ++i) {
        // With peaks of 1.5, a reader that clipped floats to full scale would fail the comparison.
        expected[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i)) * 1.5);  // beyond full scale
      }
      written = test::writeWithSndfile(path, c.format, c.channels, 96000, expected);
    } else {
      const std::vector<std::int32_t> ints = fullScaleInts(expected.size(), c.bits);
      std::vector<std::int32_t> shifted(ints.size());
      for (std::size_t i = 0; i < ints.size(); ++i) {
        // libsndfile's 32-bit integer interface expects samples in the top bits, so a 16-bit 32767
        // is passed as 0x7FFF0000. The shift is done unsigned because shifting a negative signed
        // value left is undefined before C++20.
        shifted[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(ints[i]) << (32 - c.bits));
        // Full scale is 2^(bits-1): for 16 bits, -32768 becomes exactly -1 and 32767 becomes
        // 32767/32768. For 32 bits the conversion to float rounds, so the largest value becomes 1.
        expected[i] = static_cast<float>(ints[i]) / static_cast<float>(std::int64_t{1} << (c.bits - 1));
      }
      written = test::writeWithSndfile(path, c.format, c.channels, 96000, shifted);
    }
    ASSERT_TRUE(written) << c.name;
    // Confirms that the library really wrote the intended container; otherwise the case could pass
    // on a plain file.
    ASSERT_TRUE(startsWith(test::readBytes(path), c.magicOffset, c.magic)) << c.name;

    const Read r = readFile(path);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.info.format, c.reported) << c.name;
    EXPECT_EQ(r.info.channels, static_cast<std::uint32_t>(c.channels)) << c.name;
    EXPECT_EQ(r.info.sampleRate, 96000.0) << c.name;
    // The sizes are asserted, not just expected, because the loop below indexes both channels up
    // to frames.
    ASSERT_EQ(r.info.frames, frames) << c.name;
    ASSERT_EQ(r.out.left.size(), frames) << c.name;
    ASSERT_EQ(r.out.right.size(), c.channels == 2 ? frames : 0u) << c.name;
    // Mismatches are counted so that a broken decoder gives one failure per file, not up to 140002
    // of them.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const std::size_t at = i * static_cast<std::size_t>(c.channels);
      if (r.out.left[i] != expected[at]) ++wrong;
      if (c.channels == 2 && r.out.right[i] != expected[at + 1]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

// The reference is sox's decoding of the finished file rather than the tones that went in, so
// rounding or dither applied while writing affects both sides equally.
TEST(AudioFileFormats, SoxMadeFilesMatchSoxDecoding) {
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = test::makeTempFolder("sox");
  const struct {
    const char* name;
    const char* make;  // sox arguments after the output's own options
    int fileChannels;
    const char* reported;
  } cases[] = {
      {"stereo16.wav", "-r 44100 -c 2 -b 16", 2, "WAV"},
      {"mono24.aiff", "-r 48000 -c 1 -b 24", 1, "AIFF"},
      {"stereo16.flac", "-r 48000 -c 2 -b 16", 2, "FLAC"},
      {"six24.wav", "-r 48000 -c 6 -b 24", 6, "WAV"},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    // Each channel its own tone, so a swapped or mixed channel shows.
    std::string tones;
    // Channel 0 gets 220 Hz, channel 1 gets 440 Hz, and so on up to 1320 Hz for the sixth.
    for (int ch = 0; ch < c.fileChannels; ++ch) tones += " sine " + std::to_string(220 * (ch + 1));
    ASSERT_EQ(runCommand("sox -n " + std::string(c.make) + " " + quoted(path) + " synth 1.5" + tones +
                         " vol 0.7"), 0) << c.name;
    const std::vector<float> ref = soxDecode(path);
    ASSERT_FALSE(ref.empty()) << c.name;
    // The reference is interleaved over all channels in the file, including those the reader
    // drops.
    const std::size_t frames = ref.size() / static_cast<std::size_t>(c.fileChannels);

    const Read r = readFile(path);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(r.info.format, c.reported) << c.name;
    // The info keeps the file's own channel count, while the buffer holds at most two: the
    // six-channel file reports 6 but yields 2.
    EXPECT_EQ(r.info.channels, static_cast<std::uint32_t>(c.fileChannels)) << c.name;
    EXPECT_EQ(r.out.channels, c.fileChannels == 1 ? 1 : 2) << c.name;
    ASSERT_EQ(r.out.left.size(), frames) << c.name;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      // The step is the full channel count. In the six-channel file, frame 10 starts at 60, so
      // left is compared with 60 and right with 61; the other four are not looked at.
      const std::size_t at = i * static_cast<std::size_t>(c.fileChannels);
      if (r.out.left[i] != ref[at]) ++wrong;
      if (c.fileChannels >= 2 && r.out.right[i] != ref[at + 1]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

// Both files have silent front channels and sound only in the third. The audible tone is refused,
// since loading the front pair would silently lose it; the very faint noise is let through.
TEST(AudioFileFormats, FourChannelFileWithSilentFrontChannels) {
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = test::makeTempFolder("four");
  const std::string voice = dir + "/voice.wav";
  const std::string hiss = dir + "/hiss.wav";
  // remix: output channels 0, 1 and 3 silent, channel 2 the tone.
  ASSERT_EQ(runCommand("sox -r 48000 -c 1 -n -b 24 " + quoted(voice) + " synth 1 sine 300 vol 0.5 remix 0 0 1 0"), 0);
  // Noise at 0.00005 of full scale is about -86 dB. Float samples keep it intact, so the third
  // channel is faint but not digitally silent.
  ASSERT_EQ(runCommand("sox -r 48000 -c 1 -n -e floating-point -b 32 " + quoted(hiss) +
                       " synth 1 whitenoise vol 0.00005 remix 0 0 1 0"), 0);
  Read r = readFile(voice);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "The first two channels of this 4-channel file are silent. Export the vocal as a mono or stereo file.");
  // A refused file leaves the buffer empty, so none of its audio can be used by mistake.
  EXPECT_EQ(r.out.channels, 0);
  EXPECT_TRUE(r.out.left.empty());

  r = readFile(hiss);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.info.channels, 4u);
  EXPECT_EQ(r.out.channels, 2);
  EXPECT_EQ(r.info.frames, 48000u);
}

// The first bytes match no supported type, so the extension picks the decoder, and the error is
// the one belonging to that decoder.
TEST(AudioFileFormats, MismatchedContainersAreRefusedByTheirKind) {
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = test::makeTempFolder("mismatch");
  const std::string ogg = dir + "/take.ogg";
  const std::string svx = dir + "/take.8svx";
  // sox picks the output type from the extension, so the files are made under their true names and
  // renamed only after their tags are checked.
  ASSERT_EQ(runCommand("sox -n -r 48000 -c 1 " + quoted(ogg) + " synth 0.5 sine 440"), 0);
  ASSERT_EQ(runCommand("sox -n -r 8000 -c 1 -b 8 " + quoted(svx) + " synth 0.5 sine 440"), 0);
  ASSERT_TRUE(startsWith(test::readBytes(ogg), 0, "OggS"));
  ASSERT_TRUE(startsWith(test::readBytes(svx), 8, "8SVX"));
  ASSERT_EQ(std::rename(ogg.c_str(), (dir + "/take.wav").c_str()), 0);
  ASSERT_EQ(std::rename(svx.c_str(), (dir + "/take.aif").c_str()), 0);

  Read r = readFile(dir + "/take.wav");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, text::kBadWav);
  // The format is filled in even when the read fails, and names the decoder that was tried.
  EXPECT_EQ(r.info.format, "WAV");
  r = readFile(dir + "/take.aif");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, text::kBadAiff);
  EXPECT_EQ(r.info.format, "AIFF");
}

TEST(AudioFileFormats, Mp3FrameCountsAndSixteenBitSamples) {
  ZD_REQUIRE_TOOL("ffmpeg");
  const std::string dir = test::makeTempFolder("mp3");
  const std::string tagged = dir + "/take.mp3";
  const std::string bare = dir + "/bare.mp3";
  const std::string source = " -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=1\" -ac 1 -c:a libmp3lame ";
  ASSERT_EQ(runCommand("ffmpeg -v error -y" + source + quoted(tagged)), 0);
  // This copy lacks the Xing header, the place where the encoder's delay and padding are declared.
  ASSERT_EQ(runCommand("ffmpeg -v error -y" + source + "-write_xing 0 " + quoted(bare)), 0);
  // The byte after ID3 is the tag's major version; 3 and 4 are both accepted.
  ASSERT_TRUE(startsWith(test::readBytes(tagged), 0, "ID3\x04") || startsWith(test::readBytes(tagged), 0, "ID3\x03"));

  // The encoder's delay and padding are declared in the stream's header and taken off.
  const Read r = readFile(tagged);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.info.format, "MP3");
  EXPECT_EQ(r.info.channels, 1u);
  EXPECT_EQ(r.info.sampleRate, 48000.0);
  EXPECT_EQ(r.info.frames, 48000u);
  std::size_t offGrid = 0;
  for (float x : r.out.left) {
    // Scaling by a power of two is exact, so a sample that came from 16 bits lands on a whole
    // number: 0.5 gives 16384. A value of 1.0 would give 32768, outside the range, and be counted.
    const float steps = x * 32768.0f;
    if (steps != std::round(steps) || steps < -32768.0f || steps > 32767.0f) ++offGrid;
  }
  EXPECT_EQ(offGrid, 0u);

  // ffmpeg's own decoder of the same stream: the two decoders agree within one step of
  // 16 bits (their synthesis filters round differently), with the same gapless alignment.
  const std::string raw = dir + "/ref.raw";
  ASSERT_EQ(runCommand("ffmpeg -v error -y -i " + quoted(tagged) + " -f s16le -c:a pcm_s16le " + quoted(raw)), 0);
  const std::vector<std::int16_t> ref = test::s16Values(test::readBytes(raw));
  // Equal lengths are needed before the loop, and they also show that both decoders trimmed the
  // same number of samples.
  ASSERT_EQ(ref.size(), r.out.left.size());
  float worst = 0.0f;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    worst = std::max(worst, std::fabs(r.out.left[i] * 32768.0f - static_cast<float>(ref[i])));
  }
  EXPECT_LE(worst, 1.0f);

  // Without the header nothing declares them: the padded stream is decoded whole.
  const Read b = readFile(bare);
  ASSERT_TRUE(b.ok) << b.error;
  // At least 1105 frames more than the 48000 that went in. Only a lower bound is checked, as the
  // padding at the end may add more.
  EXPECT_GE(b.info.frames, 49105u);

  // The same tagged data named .flac goes to the FLAC decoder and is refused by it.
  const std::string flac = dir + "/take.flac";
  ASSERT_TRUE(test::writeBytes(flac, test::readBytes(tagged)));
  const Read f = readFile(flac);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.error, text::kBadFlac);
  EXPECT_EQ(f.info.format, "FLAC");
}

// The files hold one or two seconds of real audio; only the total in the header is patched. That
// tests the limit for long files without encoding them.
TEST(AudioFileFormats, FlacDeclaredLengthAgainstTheLimit) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("flac");
  const std::string dir = test::makeTempFolder("flaclen");
  const struct {
    const char* what;
    int rate;
    double seconds;           // audio actually in the stream
    std::uint64_t declared;   // STREAMINFO total; 0 = not declared
    double limitSeconds;
    const char* error;        // "" = the read succeeds
  } cases[] = {
      {"15 min declared at 96 kHz", 96000, 1, 15ull * 60 * 96000, 1200,
       "The file is 15 minutes long; the limit is 10 minutes at 96.0 kHz. Export the vocal in sections."},
      {"25 min declared at 44.1 kHz", 44100, 1, 25ull * 60 * 44100, 1200,
       "The file is 25 minutes long; the limit is 20 minutes at 44.1 kHz. Export the vocal in sections."},
      // Within the limit, and then found to end long before its declared total.
      {"exactly the limit at 44.1 kHz", 44100, 1, 20ull * 60 * 44100, 1200, "Could not decode this FLAC file."},
      {"one frame over at 44.1 kHz", 44100, 1, 20ull * 60 * 44100 + 1, 1200,
       "The file is 20 minutes long; the limit is 20 minutes at 44.1 kHz. Export the vocal in sections."},
      {"no total, runs past the limit", 48000, 2, 0, 1,
       "The file is longer than 0 minutes, the limit at 48.0 kHz. Export the vocal in sections."},
      {"no total, within the limit", 48000, 2, 0, 1200, ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string wav = dir + "/src" + std::to_string(index) + ".wav";
    // The index is raised only here, after the WAV name was built, so both files of a case share a
    // number.
    const std::string path = dir + "/take" + std::to_string(index++) + ".flac";
    ASSERT_EQ(runCommand("sox -n -r " + std::to_string(c.rate) + " -c 1 -b 16 " + quoted(wav) + " synth " +
                         std::to_string(c.seconds) + " sine 440 vol 0.5"), 0);
    ASSERT_EQ(runCommand("flac -s -f -o " + quoted(path) + " " + quoted(wav)), 0) << c.what;
    // Patched after encoding, because flac itself writes the true total.
    ASSERT_TRUE(test::patchFlacTotal(path, c.declared)) << c.what;

    const Read r = readFile(path, c.limitSeconds);
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.ok, c.error[0] == '\0') << c.what;
    EXPECT_EQ(r.info.format, "FLAC") << c.what;
    if (r.ok) {
      EXPECT_EQ(r.info.frames, static_cast<std::uint64_t>(c.seconds * c.rate)) << c.what;
    } else {
      EXPECT_TRUE(r.out.left.empty()) << c.what;
      // The frame count stays 0 on failure, even if the header declared a total.
      EXPECT_EQ(r.info.frames, 0u) << c.what;
    }
  }
}

// Damaged files say so in their format's words, whatever their length: a FLAC with two bytes
// flipped in its middle or cut short, an MP3 cut short of the frame count in its Info or Xing
// frame. Whole files of each kind, and an MP3 whose length nothing declares, still load.
TEST(AudioFileFormats, DamagedFilesGiveTheirFormatsSentence) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("lame");
  const std::string dir = test::makeTempFolder("damaged");
  // Each kind of damage is tried on a short and a longer file, so the outcome cannot hinge on one
  // length.
  for (const double seconds : {2.0, 20.0}) {
    const std::string tag = std::to_string(static_cast<int>(seconds));
    const std::string wav = dir + "/take" + tag + ".wav";
    const std::string flac = dir + "/take" + tag + ".flac";
    const std::string mp3 = dir + "/take" + tag + ".mp3";
    const std::string cbr = dir + "/plain" + tag + ".mp3";
    // -R makes sox's random numbers repeatable, so the noise, and with it the bytes damaged below,
    // stays the same between runs.
    ASSERT_EQ(runCommand("sox -R -n -r 44100 -c 1 -b 16 " + quoted(wav) + " synth " + std::to_string(seconds) +
                         " pinknoise vol 0.3"), 0);
    ASSERT_EQ(runCommand("sox -R " + quoted(wav) + " " + quoted(flac)), 0);
    ASSERT_EQ(runCommand("lame --quiet -V 4 " + quoted(wav) + " " + quoted(mp3)), 0);
    ASSERT_EQ(runCommand("lame --quiet -t -b 128 " + quoted(wav) + " " + quoted(cbr)), 0);  // -t: no Xing frame
    const std::vector<unsigned char> flacBytes = test::readBytes(flac);
    const std::vector<unsigned char> mp3Bytes = test::readBytes(mp3);
    const std::vector<unsigned char> cbrBytes = test::readBytes(cbr);
    std::vector<unsigned char> flipped = flacBytes;
    // XOR with a nonzero mask is certain to change the byte. The file keeps its length, so the
    // damage has to be noticed in the data and not by running out of it.
    flipped[flipped.size() / 2] ^= 0xFF;
    flipped[flipped.size() / 2 + 1] ^= 0x55;
    const struct {
      std::string what;
      std::string name;
      std::vector<unsigned char> bytes;
      const char* error;  // "" = the whole file loads
    } cases[] = {
        {"whole FLAC", "whole.flac", flacBytes, ""},
        {"FLAC with two flipped bytes", "flipped.flac", flipped, text::kBadFlac},
        {"FLAC cut in half", "cut.flac",
         std::vector<unsigned char>(flacBytes.begin(), flacBytes.begin() + flacBytes.size() / 2), text::kBadFlac},
        {"whole MP3", "whole.mp3", mp3Bytes, ""},
        {"MP3 cut in half", "cut.mp3",
         std::vector<unsigned char>(mp3Bytes.begin(), mp3Bytes.begin() + mp3Bytes.size() / 2), text::kBadMp3},
        {"MP3 without a frame count, cut in half", "plain-cut.mp3",
         std::vector<unsigned char>(cbrBytes.begin(), cbrBytes.begin() + cbrBytes.size() / 2), ""},
    };
    for (const auto& c : cases) {
      // Adds the case and length to each failure in this block, so the checks below need no
      // message of their own.
      SCOPED_TRACE(c.what + ", " + tag + " s");
      const std::string path = dir + "/" + tag + c.name;
      ASSERT_TRUE(test::writeBytes(path, c.bytes));
      const Read r = readFile(path);
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.ok, c.error[0] == '\0');
      // Only names starting with "whole" are held to the full length. The cut MP3 without a frame
      // count also loads, but with about half the audio.
      if (r.ok && c.name.rfind("whole", 0) == 0) {
        // Two MP3 frames of 1152 samples are allowed for encoder padding: for 2 seconds, 88200
        // give or take 2304.
        EXPECT_NEAR(static_cast<double>(r.info.frames), seconds * 44100.0, 1152.0 * 2);
      }
      if (!r.ok) {
        EXPECT_TRUE(r.out.left.empty());
      }
    }
  }
}

}  // namespace
}  // namespace zd
