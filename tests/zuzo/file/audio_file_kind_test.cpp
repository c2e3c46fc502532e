// The decoder choice: the first bytes win over the extension, the extension decides only
// when they say nothing (and always for files under 12 bytes).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zuzo/file/AudioFileKind.hpp"

namespace zd {
namespace {

using K = AudioFileKind;

// The literal's bytes (zeros included), padded with zeros to `size`.
template <std::size_t N>
std::vector<unsigned char> head(const char (&start)[N], std::size_t size = 16) {
  // N counts the literal's closing zero, so N - 1 is the real length. "RIFF" gives 4 bytes
  // followed by 12 zeros at the default size; a literal longer than size is kept whole.
  std::vector<unsigned char> b(std::max(size, N - 1), 0);
  // Copying by array length, not up to the first zero, keeps the zeros inside literals such as a
  // FORM header.
  for (std::size_t i = 0; i + 1 < N; ++i) b[i] = static_cast<unsigned char>(start[i]);
  return b;
}

// One row: the leading bytes of a file, its path and the kind the two together must give.
struct KindCase {
  const char* what;
  std::vector<unsigned char> data;
  const char* path;
  K expected;
};

TEST(AudioFileKind, DecisionTable) {
  // These three arrays are exactly 12 bytes long, the shortest data whose content is examined.
  const std::vector<unsigned char> sync{0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0};
  // A frame sync is eleven set bits: FF and then the top three bits of the next byte. E0 is 1110
  // 0000 and just meets that; DF is 1101 1111 and fails on its third bit.
  const std::vector<unsigned char> syncLow{0xFF, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<unsigned char> notSync{0xFF, 0xDF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Content rows come first, then the 12-byte boundary, then extensions under bytes that mean
  // nothing. The 8SVX literals are split after \x10 because a hex escape would otherwise take the
  // 8 as another digit.
  const std::vector<KindCase> cases = {
      {"RIFF wins over .mp3", head("RIFF\x24\0\0\0WAVE"), "take.mp3", K::Wav},
      {"RF64", head("RF64"), "take.flac", K::Wav},
      {"RIFX (big-endian)", head("RIFX"), "x", K::Wav},
      {"W64 starts with riff", head("riff"), "take.aif", K::Wav},
      {"FORM AIFF", head("FORM\0\0\0\0AIFF"), "take.wav", K::Aiff},
      {"FORM AIFC", head("FORM\0\0\0\0AIFC"), "take", K::Aiff},
      {"FORM 8SVX falls to .aif", head("FORM\0\0\0\x10" "8SVX"), "x.aif", K::Aiff},
      {"FORM 8SVX falls to .txt", head("FORM\0\0\0\x10" "8SVX"), "x.txt", K::Unrecognised},
      {"fLaC wins over .mp3", head("fLaC"), "x.mp3", K::Flac},
      {"ID3 named flac", head("ID3\x04"), "take.flac", K::Flac},
      {"ID3 named FLAC, case folded", head("ID3\x04"), "TAKE.FLAC", K::Flac},
      {"ID3 named mp3", head("ID3\x04"), "take.mp3", K::Mp3},
      {"ID3 named wav is MP3", head("ID3\x04"), "take.wav", K::Mp3},
      {"frame sync FF FB", sync, "take.wav", K::Mp3},
      {"frame sync FF E0 is the lowest", syncLow, "x", K::Mp3},
      {"FF DF is no sync: extension", notSync, "x.wav", K::Wav},
      {"FF DF, no extension", notSync, "x", K::Unrecognised},
      {"11 bytes of RIFF: extension only", head("RIFF", 11), "a.txt", K::Unrecognised},
      {"11 bytes named a.wav", head("RIFF", 11), "a.wav", K::Wav},
      {"11 bytes of fLaC named .mp3", head("fLaC", 11), "a.mp3", K::Mp3},
      {"12 bytes of fLaC are tested", head("fLaC", 12), "a.mp3", K::Flac},
      {"empty data named .flac", {}, "a.flac", K::Flac},
      {"OggS named wav", head("OggS"), "take.wav", K::Wav},
      {"OggS named ogg", head("OggS"), "take.ogg", K::Unsupported},
      {"wave", head("junk"), "a.wave", K::Wav},
      {"bwf", head("junk"), "a.BWF", K::Wav},
      {"aif", head("junk"), "a.aif", K::Aiff},
      {"aiff", head("junk"), "a.Aiff", K::Aiff},
      {"aifc", head("junk"), "a.aifc", K::Aiff},
      {"mp2", head("junk"), "a.mp2", K::Mp3},
      {"mpga", head("junk"), "a.mpga", K::Mp3},
      {"m4a", head("junk"), "song.m4a", K::Unsupported},
      {"aac", head("junk"), "song.aac", K::Unsupported},
      {"mp4", head("junk"), "song.MP4", K::Unsupported},
      {"opus", head("junk"), "song.opus", K::Unsupported},
      {"wma", head("junk"), "song.wma", K::Unsupported},
      {"txt", head("junk"), "notes.txt", K::Unrecognised},
      {"no dot at all", head("junk"), "/music/take", K::Unrecognised},
      {"dot in a folder only", head("junk"), "/a.b/take", K::Unrecognised},
      {"folder named like a type", head("junk"), "/x.wav/take", K::Unrecognised},
      {"trailing dot", head("junk"), "take.", K::Unrecognised},
  };
  for (const KindCase& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch. The row with empty data passes size 0,
    // so its pointer must not be read.
    EXPECT_EQ(chooseAudioFileKind(c.data.data(), c.data.size(), c.path), c.expected) << c.what;
  }
}

// The extension is whatever follows the last dot of the whole path, in lower case. For
// "/x.wav/take" that is "wav/take", which matches no type, so a folder's name cannot pick a
// decoder.
TEST(AudioFileKind, ExtensionRunsAcrossSlashes) {
  EXPECT_EQ(audioFileExtension("/a.b/take"), "b/take");
  EXPECT_EQ(audioFileExtension("/music/Take.WAV"), "wav");
  // No dot and a trailing dot both give an empty extension.
  EXPECT_EQ(audioFileExtension("take"), "");
  EXPECT_EQ(audioFileExtension("take."), "");
}

}  // namespace
}  // namespace zd
