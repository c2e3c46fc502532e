// Clipboard text to a loadable path, the extension test behind it, and the save name rule.
#include <gtest/gtest.h>

#include <string>

#include "ui/ClipboardPath.hpp"
#include "ui/FileDialog.hpp"

namespace {

// An empty `expected` means that the text is refused.
struct ClipCase {
  const char* name;
  std::string text;
  std::string expected;
};

// The result is exactly `bytes` long: for 2000 it is one slash, 1995 letters and the four of
// `.wav`. `bytes` must be at least 5, or the unsigned subtraction wraps around.
std::string longPath(size_t bytes) {
  std::string path = "/";
  path.append(bytes - 1 - 4, 'a');
  return path + ".wav";
}

}  // namespace

// The text is cut at the first line end, then trimmed, and only then measured and checked for its
// extension. `  "a.mp3"  ` is 11 bytes but passes as the 5 left after trimming. Lengths from 5 to
// 2000 pass, and a longer path is refused, not shortened.
TEST(ClipboardPath, TurnsClipboardTextIntoALoadablePath) {
  const ClipCase cases[] = {
      {"plain path", "/songs/take 1.wav", "/songs/take 1.wav"},
      {"quotes and a trailing space", "\"/songs/take.wav\" ", "/songs/take.wav"},
      {"tabs, spaces and quotes at both ends", "\t \"/songs/take.aiff\"\t", "/songs/take.aiff"},
      {"only the first line", "/songs/a.wav\n/songs/b.wav", "/songs/a.wav"},
      {"carriage return ends the line", "/songs/a.flac\r\n", "/songs/a.flac"},
      {"first line empty", "  \n/songs/a.wav", ""},
      {"quote inside the path stays", "/songs/say \"hi\".mp3", "/songs/say \"hi\".mp3"},
      {"wrong extension", "\"/songs/take.txt\" ", ""},
      {"aifc is refused", "/songs/take.aifc", ""},
      {"upper-case extension", "/songs/TAKE.WAV", "/songs/TAKE.WAV"},
      {"mixed-case extension", "/songs/take.Flac", "/songs/take.Flac"},
      {"wave", "/songs/take.wave", "/songs/take.wave"},
      {"exactly 5 bytes", "a.wav", "a.wav"},
      {"4 bytes", ".wav", ""},
      {"5 bytes after trimming", "  \"a.mp3\"  ", "a.mp3"},
      {"2000 bytes", longPath(2000), longPath(2000)},
      {"2001 bytes", longPath(2001), ""},
      {"no extension", "/songs/take", ""},
      {"trailing dot", "/songs/take.", ""},
      {"only quotes", "\"\"\"\"\"\"", ""},
      {"empty", "", ""},
  };
  for (const ClipCase& c : cases) EXPECT_EQ(zd::loadablePathFromText(c.text.c_str()), c.expected) << c.name;
  EXPECT_EQ(zd::loadablePathFromText(nullptr), "");
}

// This test ignores case but trims nothing, so `x.wav ` fails here although the same text from the
// clipboard would be trimmed first. In `/d.wav/x` the extension reads `wav/x`, which is no match.
TEST(ClipboardPath, LoadableExtensionsAreTheDecodableOnes) {
  for (const char* good : {"x.wav", "x.WAVE", "x.mp3", "x.FLAC", "x.aif", "x.Aiff", "/d.wav/x.mp3"})
    EXPECT_TRUE(zd::isLoadableAudioPath(good)) << good;
  // The extension is the text after the last '.' of the whole string, folder or not.
  for (const char* bad : {"x.aifc", "x.ogg", "x.wav.txt", "x", "x.", "/d.wav/x", "x.wav ", "x.wa"})
    EXPECT_FALSE(zd::isLoadableAudioPath(bad)) << bad;
}

// A foreign extension is kept and `.wav` added after it, so `take.mp3` becomes `take.mp3.wav`. A
// dot in a folder name does not count, with either kind of slash, and a trailing dot stays, which
// gives `take..wav`.
TEST(SaveExtension, AddsWavUnlessTheFileNameEndsInWavOrWave) {
  const std::pair<const char*, const char*> cases[] = {
      {"/out/take.wav", "/out/take.wav"},
      {"/out/take.WAVE", "/out/take.WAVE"},
      {"/out/take.Wav", "/out/take.Wav"},
      {"/out/take.mp3", "/out/take.mp3.wav"},
      {"/out/take", "/out/take.wav"},
      {"/mix.old/take", "/mix.old/take.wav"},
      {"C:\\mix.old\\take", "C:\\mix.old\\take.wav"},
      {"/mix.wav/take", "/mix.wav/take.wav"},
      {"/out/take.", "/out/take..wav"},
      {"take", "take.wav"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(zd::withWavExtension(path), expected) << path;
}
