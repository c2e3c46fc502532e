// The reader against the length each container's header declares, on files that sox, ffmpeg,
// flac and lame wrote: a file cut short or claiming more than it holds is refused in its
// format's words once more than one block is missing (an MP3's frame count keeps its 2 %),
// and the placeholders that recorders and pipes leave load all the audio with a note.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zuzo/AudioFixtures.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd {
namespace {

namespace text = zuzo::texts;
using test::quoted;
using test::runCommand;
using Bytes = std::vector<unsigned char>;

// Ten seconds at 48 kHz: long enough that 1.5 % of the file is more than one FLAC block.
constexpr std::uint64_t kFrames = 480000;

void setBe(Bytes& b, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
}
std::uint64_t getLe(const Bytes& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}
std::uint64_t getBe(const Bytes& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The offset of a chunk's header in a RIFF (little-endian sizes) or IFF (big-endian) file.
std::size_t chunkAt(const Bytes& b, const char* tag, bool bigEndian) {
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint64_t length = bigEndian ? getBe(b, at + 4, 4) : getLe(b, at + 4, 4);
    if (std::memcmp(&b[at], tag, 4) == 0) return at;
    at += 8 + length + (length & 1);
  }
  ADD_FAILURE() << "no " << tag << " chunk";
  return 0;
}

// Wave64: chunks of a 16-byte name and a 64-bit size that counts their own 24 bytes.
std::size_t w64DataAt(const Bytes& b) {
  for (std::size_t at = 40; at + 24 <= b.size();) {
    if (std::memcmp(&b[at], "data", 4) == 0) return at;
    at += (getLe(b, at + 16, 8) + 7) & ~std::uint64_t{7};
  }
  ADD_FAILURE() << "no Wave64 data chunk";
  return 0;
}

Bytes cutTo(const Bytes& b, std::size_t size) { return Bytes(b.begin(), b.begin() + static_cast<long>(size)); }
Bytes cutBy(const Bytes& b, double keep) { return cutTo(b, static_cast<std::size_t>(static_cast<double>(b.size()) * keep)); }

// The file with its data chunk's size (and the RIFF size with it) set to `size`.
Bytes withDataSize(Bytes b, std::uint64_t size, std::uint64_t riff, bool bigEndian = false) {
  const std::size_t data = chunkAt(b, "data", bigEndian);
  if (bigEndian) {
    setBe(b, data + 4, size, 4);
    setBe(b, 4, riff, 4);
  } else {
    test::setLe(b, data + 4, size, 4);
    test::setLe(b, 4, riff, 4);
  }
  return b;
}
Bytes withDataSize(const Bytes& b, std::uint64_t size) {
  const std::uint64_t riff = getLe(b, 4, 4);
  const std::uint64_t now = getLe(b, chunkAt(b, "data", false) + 4, 4);
  return withDataSize(b, size, riff + size - now);
}

Bytes withDs64DataSize(Bytes b, std::uint64_t size) {
  test::setLe(b, chunkAt(b, "ds64", false) + 8 + 8, size, 8);
  return b;
}
Bytes withW64DataSize(Bytes b, std::uint64_t size) {
  test::setLe(b, w64DataAt(b) + 16, size + 24, 8);
  return b;
}
Bytes withCommFrames(Bytes b, std::uint64_t frames) {
  setBe(b, chunkAt(b, "COMM", true) + 8 + 2, frames, 4);
  return b;
}
Bytes withFlacTotal(Bytes b, std::uint64_t total) {
  b[21] = static_cast<unsigned char>((b[21] & 0xF0) | ((total >> 32) & 0x0F));
  setBe(b, 22, total & 0xFFFFFFFFu, 4);
  return b;
}

std::vector<float> samplesOf(const AudioBuffer& a) {
  std::vector<float> v = a.left;
  v.insert(v.end(), a.right.begin(), a.right.end());
  return v;
}

// Files of one kind of content, made by the outside tools in the test's folder.
class Made {
 public:
  explicit Made(std::string dir) : dir_(std::move(dir)) {}
  // Runs `command` with {} standing for the file's path and keeps the file's bytes.
  bool make(const std::string& name, const std::string& command) {
    const std::string path = dir_ + "/" + name;
    std::string line = command;
    for (std::size_t at; (at = line.find("{}")) != std::string::npos;) line.replace(at, 2, quoted(path));
    if (runCommand(line) != 0) return false;
    bytes_[name] = test::readBytes(path);
    return !bytes_[name].empty();
  }
  const Bytes& operator[](const std::string& name) { return bytes_[name]; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::map<std::string, Bytes> bytes_;
};

// The offset of the last FLAC frame, from flac's own analysis of the stream.
std::size_t lastFlacFrame(const std::string& flacPath, const std::string& anaPath) {
  if (runCommand("flac -s -a -o " + quoted(anaPath) + " " + quoted(flacPath)) != 0) return 0;
  const std::vector<unsigned char> a = test::readBytes(anaPath);
  const std::string analysis(a.begin(), a.end());
  // One line a frame: "frame=N<tab>offset=BYTES<tab>...".
  std::size_t last = 0;
  for (std::size_t at = analysis.find("offset="); at != std::string::npos; at = analysis.find("offset=", at + 1)) {
    if (at > 0 && analysis[at - 1] != '\t' && analysis[at - 1] != ' ') continue;
    last = std::strtoul(analysis.c_str() + at + 7, nullptr, 10);
  }
  return last;
}

TEST(AudioFileDeclaredLength, CutClaimedAndUnfilledLengthsInEveryContainer) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  ZD_REQUIRE_TOOL("flac");
  ZD_REQUIRE_TOOL("lame");
  const std::string dir = test::makeTempFolder("declared");
  Made m(dir);
  const std::string noise = " synth 10 pinknoise vol 0.3";
  const std::string mono16 = "sox -R -n -r 48000 -c 1 -b 16 ";
  // Whole files of each container; the placeholders of writers that cannot go back (sox on
  // a pipe with a length it does not know, ffmpeg on any pipe).
  ASSERT_TRUE(m.make("wav16.wav", mono16 + "{}" + noise));
  ASSERT_TRUE(m.make("wav24x.wav", "sox -R -n -r 48000 -c 2 -b 24 {}" + noise));
  ASSERT_TRUE(m.make("float.wav", "sox -R -n -r 48000 -c 1 -b 32 -e floating-point {}" + noise));
  const std::string from16 = quoted(m.path("wav16.wav"));
  ASSERT_TRUE(m.make("rifx.wav", "sox " + from16 + " -B {}"));
  ASSERT_TRUE(m.make("rf64.wav", "ffmpeg -v error -y -i " + from16 + " -rf64 always {}"));
  ASSERT_TRUE(m.make("w64.w64", "sox " + from16 + " {}"));
  ASSERT_TRUE(m.make("aiff.aiff", "sox " + from16 + " {}"));
  ASSERT_TRUE(m.make("aifc.aifc", "sox " + from16 + " -t aifc {}"));
  ASSERT_TRUE(m.make("flac.flac", "sox " + from16 + " {}"));
  ASSERT_TRUE(m.make("cbr.mp3", "lame --quiet --cbr -b 128 " + from16 + " {}"));  // with an Info frame count
  ASSERT_TRUE(m.make("bare.mp3", "lame --quiet -t -b 128 " + from16 + " {}"));    // without one
  ASSERT_TRUE(m.make("sox16.wav", mono16 + "-t wav -" + noise + " 2>/dev/null | cat > {}"));
  ASSERT_TRUE(m.make("sox24x.wav", "sox -R -n -r 48000 -c 2 -b 24 -t wav -" + noise + " 2>/dev/null | cat > {}"));
  ASSERT_TRUE(m.make("soxfloat.wav", "sox -R -n -r 48000 -c 1 -b 32 -e floating-point -t wav -" + noise +
                                   " 2>/dev/null | cat > {}"));
  ASSERT_TRUE(m.make("sox.aiff", mono16 + "-t aiff -" + noise + " 2>/dev/null | cat > {}"));
  ASSERT_TRUE(m.make("sox.aifc", mono16 + "-t aifc -" + noise + " 2>/dev/null | cat > {}"));
  ASSERT_TRUE(m.make("sox.flac", mono16 + "-t flac -" + noise + " 2>/dev/null | cat > {}"));
  ASSERT_TRUE(m.make("sox.w64", mono16 + "-t w64 -" + noise + " 2>/dev/null | cat > {}"));
  const std::string ffmpeg = "ffmpeg -v error -i " + from16;
  ASSERT_TRUE(m.make("ff.wav", ffmpeg + " -f wav - | cat > {}"));
  ASSERT_TRUE(m.make("ff-rf64.wav", ffmpeg + " -rf64 always -f wav - | cat > {}"));
  ASSERT_TRUE(m.make("ff.w64", ffmpeg + " -f w64 - | cat > {}"));
  ASSERT_TRUE(m.make("ff.aiff", ffmpeg + " -f aiff - | cat > {}"));
  ASSERT_TRUE(m.make("ff.flac", ffmpeg + " -f flac - | cat > {}"));

  Bytes bw64 = m["rf64.wav"];
  std::memcpy(bw64.data(), "BW64", 4);
  const Bytes& wav16 = m["wav16.wav"];
  const std::size_t lastFrame = lastFlacFrame(m.path("flac.flac"), dir + "/flac.ana");
  ASSERT_GT(lastFrame, 0u);
  const std::uint64_t w64Data = getLe(m["w64.w64"], w64DataAt(m["w64.w64"]) + 16, 8) - 24;
  const std::uint64_t rf64Data = getLe(m["rf64.wav"], chunkAt(m["rf64.wav"], "ds64", false) + 16, 8);

  // Whole: all the samples of `sameAs`; Short: its beginning, one block short at most; Loads:
  // some audio; Unfilled: Whole, with the note that the header's length was never filled in.
  enum Expect { Whole, Short, Loads, Unfilled, UnfilledLoads, Refused };
  struct Row {
    std::string what;
    std::string name;
    Bytes bytes;
    Expect expect;
    const char* error = "";            // Refused
    std::string sameAs = "wav16.wav";  // Whole, Short, Unfilled: the file whose samples it holds
  };
  const std::uint64_t twoToThe62 = std::uint64_t{1} << 62;
  const Row rows[] = {
      {"WAV 16-bit", "a.wav", wav16, Whole},
      {"WAV cut at 50 %", "a.wav", cutBy(wav16, 0.5), Refused, text::kBadWav},
      {"WAV cut at 98.5 %", "a.wav", cutBy(wav16, 0.985), Refused, text::kBadWav},
      {"WAV one frame short", "a.wav", cutTo(wav16, wav16.size() - 2), Short},
      {"WAV two frames short", "a.wav", cutTo(wav16, wav16.size() - 4), Refused, text::kBadWav},
      {"WAV claiming twice its data", "a.wav", withDataSize(wav16, 4 * kFrames), Refused, text::kBadWav},
      {"WAV 24-bit stereo (extensible) cut at 98.5 %", "a.wav", cutBy(m["wav24x.wav"], 0.985), Refused, text::kBadWav},
      {"WAV 24-bit stereo one frame short", "a.wav", cutTo(m["wav24x.wav"], m["wav24x.wav"].size() - 6), Short, "",
       "wav24x.wav"},
      {"float WAV cut at 98.5 %", "a.wav", cutBy(m["float.wav"], 0.985), Refused, text::kBadWav},
      {"RIFX", "a.wav", m["rifx.wav"], Whole},
      {"RIFX cut at 98.5 %", "a.wav", cutBy(m["rifx.wav"], 0.985), Refused, text::kBadWav},
      {"RIFX claiming twice its data", "a.wav",
       withDataSize(m["rifx.wav"], 4 * kFrames, getBe(m["rifx.wav"], 4, 4) + 2 * kFrames, true), Refused, text::kBadWav},
      {"RF64", "a.wav", m["rf64.wav"], Whole},
      {"RF64 cut at 50 %", "a.wav", cutBy(m["rf64.wav"], 0.5), Refused, text::kBadWav},
      {"RF64 cut at 98.5 %", "a.wav", cutBy(m["rf64.wav"], 0.985), Refused, text::kBadWav},
      {"RF64 one frame short", "a.wav", cutTo(m["rf64.wav"], m["rf64.wav"].size() - 2), Short},
      {"RF64 claiming twice its data", "a.wav", withDs64DataSize(m["rf64.wav"], 2 * rf64Data), Refused, text::kBadWav},
      {"RF64 claiming 2^62 bytes", "a.wav", withDs64DataSize(m["rf64.wav"], twoToThe62), Refused, text::kBadWav},
      {"BW64", "a.wav", bw64, Whole},
      {"BW64 cut at 98.5 %", "a.wav", cutBy(bw64, 0.985), Refused, text::kBadWav},
      {"BW64 claiming 2^62 bytes", "a.wav", withDs64DataSize(bw64, twoToThe62), Refused, text::kBadWav},
      {"Wave64", "a.w64", m["w64.w64"], Whole},
      {"Wave64 cut at 50 %", "a.w64", cutBy(m["w64.w64"], 0.5), Refused, text::kBadWav},
      {"Wave64 cut at 98.5 %", "a.w64", cutBy(m["w64.w64"], 0.985), Refused, text::kBadWav},
      {"Wave64 one frame short", "a.w64", cutTo(m["w64.w64"], m["w64.w64"].size() - 2), Short},
      {"Wave64 claiming twice its data", "a.w64", withW64DataSize(m["w64.w64"], 2 * w64Data), Refused, text::kBadWav},
      {"Wave64 claiming 2^62 bytes", "a.w64", withW64DataSize(m["w64.w64"], twoToThe62), Refused, text::kBadWav},
      {"AIFF", "a.aiff", m["aiff.aiff"], Whole},
      {"AIFF cut at 50 %", "a.aiff", cutBy(m["aiff.aiff"], 0.5), Refused, text::kBadAiff},
      {"AIFF cut at 98.5 %", "a.aiff", cutBy(m["aiff.aiff"], 0.985), Refused, text::kBadAiff},
      {"AIFF one frame short", "a.aiff", cutTo(m["aiff.aiff"], m["aiff.aiff"].size() - 2), Short},
      {"AIFF whose COMM claims twice the frames", "a.aiff", withCommFrames(m["aiff.aiff"], 2 * kFrames), Refused,
       text::kBadAiff},
      {"AIFF-C", "a.aifc", m["aifc.aifc"], Whole},
      {"AIFF-C cut at 98.5 %", "a.aifc", cutBy(m["aifc.aifc"], 0.985), Refused, text::kBadAiff},
      {"AIFF-C whose COMM claims twice the frames", "a.aifc", withCommFrames(m["aifc.aifc"], 2 * kFrames), Refused,
       text::kBadAiff},
      {"FLAC", "a.flac", m["flac.flac"], Whole},
      {"FLAC cut at 50 %", "a.flac", cutBy(m["flac.flac"], 0.5), Refused, text::kBadFlac},
      {"FLAC cut at 98.5 %", "a.flac", cutBy(m["flac.flac"], 0.985), Refused, text::kBadFlac},
      {"FLAC without its last block", "a.flac", cutTo(m["flac.flac"], lastFrame), Short},
      {"FLAC claiming twice the samples", "a.flac", withFlacTotal(m["flac.flac"], 2 * kFrames), Refused, text::kBadFlac},
      {"MP3 with a frame count, cut at 50 %", "a.mp3", cutBy(m["cbr.mp3"], 0.5), Refused, text::kBadMp3},
      {"MP3 with a frame count, cut at 98.5 %", "a.mp3", cutBy(m["cbr.mp3"], 0.985), Loads},
      {"MP3 with a frame count, one frame short", "a.mp3", cutTo(m["cbr.mp3"], m["cbr.mp3"].size() - 384), Loads},
      {"MP3 without a frame count, cut at 50 %", "a.mp3", cutBy(m["bare.mp3"], 0.5), Loads},
      {"sox on a pipe: WAV 16-bit", "a.wav", m["sox16.wav"], Unfilled},
      {"sox on a pipe: WAV 24-bit stereo", "a.wav", m["sox24x.wav"], Unfilled, "", "wav24x.wav"},
      {"sox on a pipe: float WAV", "a.wav", m["soxfloat.wav"], Unfilled, "", "float.wav"},
      {"sox on a pipe: AIFF", "a.aiff", m["sox.aiff"], Unfilled},
      {"sox on a pipe: AIFF-C", "a.aifc", m["sox.aifc"], Unfilled},
      {"sox on a pipe: FLAC", "a.flac", m["sox.flac"], Unfilled},
      {"sox on a pipe: Wave64 (a second header inside its data)", "a.w64", m["sox.w64"], UnfilledLoads},
      {"ffmpeg on a pipe: WAV", "a.wav", m["ff.wav"], Unfilled},
      {"ffmpeg on a pipe: RF64", "a.wav", m["ff-rf64.wav"], Unfilled},
      {"ffmpeg on a pipe: Wave64", "a.w64", m["ff.w64"], Unfilled},
      {"ffmpeg on a pipe: AIFF", "a.aiff", m["ff.aiff"], Unfilled},
      {"ffmpeg on a pipe: FLAC", "a.flac", m["ff.flac"], Unfilled},
      {"WAV data size 0x7FFFFFFF", "a.wav", withDataSize(wav16, 0x7FFFFFFF), Unfilled},
      {"WAV data size 0xFFFFFFFF", "a.wav", withDataSize(wav16, 0xFFFFFFFF, 0xFFFFFFFF), Unfilled},
      {"WAV whose RIFF and data sizes were never written", "a.wav", withDataSize(wav16, 0, 0), Unfilled},
      {"WAV written as empty and never updated", "a.wav", withDataSize(wav16, 0, 36), Unfilled},
      {"WAV with only its RIFF size unwritten", "a.wav", withDataSize(wav16, 2 * kFrames, 0), Unfilled},
      {"WAV with only its RIFF size unwritten, cut at 98.5 %", "a.wav",
       cutBy(withDataSize(wav16, 2 * kFrames, 0), 0.985), Refused, text::kBadWav},
  };

  std::map<std::string, std::vector<float>> reference;
  for (const char* whole : {"wav16.wav", "wav24x.wav", "float.wav"}) {
    AudioBuffer out;
    AudioFileInfo info;
    std::string error;
    ASSERT_TRUE(readAudioFile(m.path(whole), out, info, error, nullptr, 1200.0)) << whole << ": " << error;
    ASSERT_EQ(info.frames, kFrames) << whole;
    reference[whole] = samplesOf(out);
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir + "/case-" + r.name;
    ASSERT_TRUE(test::writeBytes(path, r.bytes));
    AudioBuffer out;
    AudioFileInfo info;
    std::string error;
    const bool ok = readAudioFile(path, out, info, error, nullptr, 1200.0);
    if (r.expect == Refused) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, r.error);
      EXPECT_TRUE(out.left.empty());
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(audioFileNote(info) != nullptr, r.expect == Unfilled || r.expect == UnfilledLoads);
    if (r.expect == Loads || r.expect == UnfilledLoads) continue;
    const std::vector<float>& whole = reference[r.sameAs];
    const std::vector<float> got = samplesOf(out);
    if (r.expect == Short) {
      // What is there is the whole file's beginning, short of one block at most.
      EXPECT_LT(info.frames, kFrames);
      EXPECT_GE(info.frames + 4608, kFrames);  // the largest block of these files
      EXPECT_TRUE(std::equal(out.left.begin(), out.left.end(), whole.begin()));
    } else {
      EXPECT_EQ(info.frames, kFrames);
      EXPECT_TRUE(got == whole);
    }
  }
}


// A list chunk whose sub-chunk claims nearly 4 GiB wraps the decoder's 32-bit sums into a jump
// backwards that it would follow for ever (these 26 bytes of list came from a fuzzed file).
// Such a list is kept from the decoder wherever it stands, and the audio reads as without it.
Bytes brokenList() {
  return {'L',  'I',  'S',  'T',  26,   0,    0,    0,    'I',  'N',  'F',  'O',  'I',  0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF};
}
Bytes softwareList() {
  return {'L', 'I', 'S', 'T', 16, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 4, 0, 0, 0, 's', 'o', 'x', 0};
}
// `chunk` put in at `at`, the RIFF size (or for an RF64 its ds64 size) grown by it.
Bytes withChunk(Bytes b, std::size_t at, const Bytes& chunk) {
  b.insert(b.begin() + static_cast<long>(at), chunk.begin(), chunk.end());
  if (std::memcmp(b.data(), "RF64", 4) == 0) {
    const std::size_t ds64 = chunkAt(b, "ds64", false) + 8;
    const std::uint64_t riff = getLe(b, ds64, 8) + chunk.size();
    for (int i = 0; i < 8; ++i) b[ds64 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(riff >> (8 * i));
  } else {
    const std::uint64_t riff = getLe(b, 4, 4) + chunk.size();
    for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(riff >> (8 * i));
  }
  return b;
}

TEST(AudioFileDeclaredLength, ListChunksThatWouldHoldTheDecoderForEverAreKeptFromIt) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  const std::string dir = test::makeTempFolder("lists");
  Made m(dir);
  ASSERT_TRUE(m.make("wav16.wav", "sox -R -n -r 48000 -c 1 -b 16 {} synth 10 pinknoise vol 0.3"));
  ASSERT_TRUE(m.make("rf64.wav", "ffmpeg -v error -y -i " + quoted(m.path("wav16.wav")) + " -rf64 always {}"));
  const Bytes& wav = m["wav16.wav"];
  const Bytes& rf64 = m["rf64.wav"];
  const std::size_t wavData = chunkAt(wav, "data", false);
  const std::size_t rf64Data = chunkAt(rf64, "data", false);
  Bytes manyBroken = wav;
  for (int i = 0; i < 9; ++i) manyBroken = withChunk(manyBroken, wavData, brokenList());
  // The fuzzed file whole: an RF64 header with an empty ds64, a format and the list, no data.
  Bytes fuzzed = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E', 'd', 's', '6', '4', 28, 0, 0, 0};
  fuzzed.resize(fuzzed.size() + 28, 0);
  const unsigned char fmt[] = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
  fuzzed.insert(fuzzed.end(), std::begin(fmt), std::end(fmt));
  const Bytes list = brokenList();
  fuzzed.insert(fuzzed.end(), list.begin(), list.end());

  // The audio may end on bytes that spell a LIST's tag and size; the decoder does not walk that
  // list, but meets the INFO after the data as a chunk of its own, here one whose second
  // sub-chunk jumps back to its first (from a second fuzzed file).
  Bytes listTagged = wav;
  const std::size_t wavEnd = wavData + 8 + getLe(wav, wavData + 4, 4);
  const unsigned char tag[] = {'L', 'I', 'S', 'T', 26, 0, 0, 0};
  std::copy(std::begin(tag), std::end(tag), listTagged.begin() + static_cast<long>(wavEnd - 8));
  const Bytes loopingInfo = {'I', 'N', 'F', 'O', 'e', 'x', 'i', 'f', 'J', 0, 8, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF};

  // An RF64 whose data chunk has a size of its own and whose ds64 gives the data a negative
  // one: the decoder skips the data by the ds64's, which fails, and walks the audio's first
  // bytes as chunks (a third fuzzed file).
  Bytes negativeRf64 = rf64;
  test::setLe(negativeRf64, chunkAt(negativeRf64, "ds64", false) + 8 + 8, 0xFF00000000000021ull, 8);
  test::setLe(negativeRf64, rf64Data + 4, negativeRf64.size() - rf64Data - 8, 4);
  std::copy(loopingInfo.begin(), loopingInfo.end(), negativeRf64.begin() + static_cast<long>(rf64Data + 8));

  struct Row {
    const char* what;
    Bytes bytes;
    bool loads;
    const Bytes* sameAs = nullptr;  // the file whose audio it reads as, when not the plain one
  };
  const Bytes noComparison;  // a file that loads, whatever it reads as
  const std::vector<Row> rows = {
      {"a broken list before the data", withChunk(wav, wavData, brokenList()), true},
      {"a broken list after the data", withChunk(wav, wav.size(), brokenList()), true},
      {"a broken list before an RF64's data", withChunk(rf64, rf64Data, brokenList()), true},
      {"a broken list beside a sound one", withChunk(withChunk(wav, wavData, softwareList()), wavData, brokenList()),
       true},
      {"a sound list", withChunk(wav, wavData, softwareList()), true},
      {"more broken lists than can be kept away", manyBroken, false},
      {"the fuzzed header with no data", fuzzed, false},
      {"a broken INFO after audio that ends on a list's tag", withChunk(listTagged, wavEnd, loopingInfo), true,
       &listTagged},
      {"a broken INFO where an RF64's failed skip leaves the decoder", negativeRf64, true, &noComparison},
  };
  AudioBuffer whole;
  AudioFileInfo wholeInfo;
  std::string error;
  ASSERT_TRUE(readAudioFile(m.path("wav16.wav"), whole, wholeInfo, error, nullptr, 1200.0)) << error;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = dir + "/case.wav";
    ASSERT_TRUE(test::writeBytes(path, r.bytes));
    AudioBuffer out;
    AudioFileInfo info;
    const bool ok = readAudioFile(path, out, info, error, nullptr, 1200.0);
    if (!r.loads) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, text::kBadWav);
      continue;
    }
    ASSERT_TRUE(ok) << error;
    if (r.sameAs == nullptr) {
      EXPECT_TRUE(samplesOf(out) == samplesOf(whole));
      continue;
    }
    if (r.sameAs == &noComparison) continue;
    ASSERT_TRUE(test::writeBytes(path, *r.sameAs));
    AudioBuffer same;
    ASSERT_TRUE(readAudioFile(path, same, info, error, nullptr, 1200.0)) << error;
    EXPECT_TRUE(samplesOf(out) == samplesOf(same));
  }
}

}  // namespace
}  // namespace zd
