// Clipboard text to a loadable path, the extension test behind it, and the save name rule.
#include <gtest/gtest.h>

#include <string>

#include "ui/input/ClipboardPath.hpp"
#include "ui/input/FileDialog.hpp"

namespace {

// Checks by tables of examples how clipboard text becomes a path to load and how a save path gets
// its ending. A table row pairs an input with the exact string expected, and a loop runs the rows
// through one function; for clipboard text an empty result means it was refused.
// loadablePathFromText is tested from raw text to result, while localPathOf and
// isLoadableAudioPath also get checks of their own. No row depends on another, so a new case is
// just a new row.
struct ClipCase {
  // Printed when the row fails; the EXPECT in the loop lets the remaining rows run, so one run
  // names every bad case.
  const char* name;
  // A std::string so that a row can hold built text such as longPath(2000). It is passed on
  // through c_str(), so a raw NUL inside would cut it short.
  std::string text;
  std::string expected;
};

// Gives a path of exactly the asked length: the slash is 1 byte and ".wav" is 4, so 2000 takes
// 1995 letters. Below 5 the unsigned subtraction would wrap round to a huge count.
std::string longPath(size_t bytes) {
  std::string path = "/";
  path.append(bytes - 1 - 4, 'a');
  return path + ".wav";
}

}  // namespace

// The length limits apply after trimming and include both ends: 5 and 2000 bytes pass, 4 and 2001
// do not. Only the outer quotes and blanks go, and an empty first line ends the matter without a
// look at the second.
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
  // A null pointer counts as no text, and must not be read as a string.
  EXPECT_EQ(zd::loadablePathFromText(nullptr), "");
}

// What a Linux file manager puts on the clipboard: file: URIs, percent-encoded, one per
// line, after GNOME's "copy" line. A URI that names no file of this machine goes on as it
// is, so the runner reports it as a file it could not open.
TEST(ClipboardPath, ReadsFileUrisAsLocalPaths) {
  const ClipCase cases[] = {
      {"plain path stays", "/a b/c.wav", "/a b/c.wav"},
      {"escaped space", "file:///a%20b/c.wav", "/a b/c.wav"},
      {"localhost", "file://localhost/songs/take.flac", "/songs/take.flac"},
      {"localhost in capitals, scheme too", "FILE://LocalHost/songs/take.mp3", "/songs/take.mp3"},
      {"one slash", "file:/songs/take.wav", "/songs/take.wav"},
      {"UTF-8 escapes, either case", "file:///Aufnahmen/%C3%A9t%c3%A9%20%E2%99%AA.wav",
       "/Aufnahmen/\xC3\xA9t\xC3\xA9 \xE2\x99\xAA.wav"},
      {"escaped percent and hash", "file:///takes/100%25%23.wav", "/takes/100%#.wav"},
      {"uri list: comment, two files, CRLF", "# copied\r\nfile:///x/first.wav\r\nfile:///x/second.wav\r\n",
       "/x/first.wav"},
      {"GNOME copy line", "copy\nfile:///home/me/take%201.aiff", "/home/me/take 1.aiff"},
      {"GNOME cut line", "cut\nfile:///home/me/t.wav\nfile:///home/me/u.wav", "/home/me/t.wav"},
      {"first file not audio", "file:///x/notes.txt\nfile:///x/take.wav", ""},
      {"another scheme goes on as is", "http://example.org/take.wav", "http://example.org/take.wav"},
      {"another host goes on as is", "file://otherhost/songs/take.wav", "file://otherhost/songs/take.wav"},
      {"bad escape goes on as is", "file:///songs/%zz.wav", "file:///songs/%zz.wav"},
      {"escaped NUL goes on as is", "file:///songs/a%00b.wav", "file:///songs/a%00b.wav"},
      {"cut-off escape", "file:///songs/take.wav%2", ""},
      {"decoded length counts", "file:///%61.wav", "/a.wav"},
      {"2000 decoded bytes from a longer URI", "file://" + longPath(2000), longPath(2000)},
      {"2001 decoded bytes", "file://" + longPath(2001), ""},
      {"only a copy line", "copy", ""},
      {"only comments", "# one\n# two", ""},
  };
  for (const ClipCase& c : cases) EXPECT_EQ(zd::loadablePathFromText(c.text.c_str()), c.expected) << c.name;
  // A dropped URI takes the same decoding, with no extension test of its own.
  EXPECT_EQ(zd::localPathOf("file:///a%20b/c"), "/a b/c");
  // Text without the file: scheme comes back unchanged.
  EXPECT_EQ(zd::localPathOf("/plain/path.wav"), "/plain/path.wav");
}

// Case does not matter, but the whole ending must match: "x.wav " fails for its trailing space,
// and "/d.wav/x" because the text after its last dot is "wav/x".
TEST(ClipboardPath, LoadableExtensionsAreTheDecodableOnes) {
  for (const char* good : {"x.wav", "x.WAVE", "x.mp3", "x.FLAC", "x.aif", "x.Aiff", "/d.wav/x.mp3"})
    EXPECT_TRUE(zd::isLoadableAudioPath(good)) << good;
  // The extension is the text after the last '.' of the whole string, folder or not.
  for (const char* bad : {"x.aifc", "x.ogg", "x.wav.txt", "x", "x.", "/d.wav/x", "x.wav ", "x.wa"})
    EXPECT_FALSE(zd::isLoadableAudioPath(bad)) << bad;
}

// Any other ending is kept and ".wav" added behind it, so "take.mp3" becomes "take.mp3.wav" and no
// part of the typed name is lost. A trailing dot stays too, which gives "take..wav".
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
