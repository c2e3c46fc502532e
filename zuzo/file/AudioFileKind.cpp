/*
 * Maps a file's leading tag, or failing that its lower-cased extension, to a kind. Bytes that
 * match no known tag fall through to the extension lists, whose last group tells named but
 * unsupported formats from those not recognised at all.
 */
#include "zuzo/file/AudioFileKind.hpp"

#include <cstring>

namespace zd {

namespace {

// The caller must have checked that offset plus the tag's length is readable; the 12-byte test
// covers the furthest one, 4 bytes at offset 8.
bool startsWith(const unsigned char* data, std::size_t offset, const char* tag) {
  return std::memcmp(data + offset, tag, std::strlen(tag)) == 0;
}

}  // namespace

std::string audioFileExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

AudioFileKind chooseAudioFileKind(const unsigned char* data, std::size_t size, std::string_view path) {
  const std::string ext = audioFileExtension(path);
  if (size >= 12) {
    if (startsWith(data, 0, "RIFF") || startsWith(data, 0, "RF64") || startsWith(data, 0, "RIFX") ||
        startsWith(data, 0, "riff")) {
      return AudioFileKind::Wav;
    }
    if (startsWith(data, 0, "FORM") && (startsWith(data, 8, "AIFF") || startsWith(data, 8, "AIFC"))) {
      return AudioFileKind::Aiff;
    }
    if (startsWith(data, 0, "fLaC")) return AudioFileKind::Flac;
    // An ID3v2 tag can stand before FLAC as well as MP3 data, so here the extension decides.
    if (startsWith(data, 0, "ID3")) return ext == "flac" ? AudioFileKind::Flac : AudioFileKind::Mp3;
    // An MPEG frame starts with eleven set bits: FF FB passes, FF D8 does not.
    if (data[0] == 0xFF && data[1] >= 0xE0) return AudioFileKind::Mp3;
  }
  if (ext == "wav" || ext == "wave" || ext == "bwf") return AudioFileKind::Wav;
  if (ext == "aif" || ext == "aiff" || ext == "aifc") return AudioFileKind::Aiff;
  if (ext == "mp3" || ext == "mp2" || ext == "mpga") return AudioFileKind::Mp3;
  if (ext == "flac") return AudioFileKind::Flac;
  if (ext == "m4a" || ext == "aac" || ext == "mp4" || ext == "ogg" || ext == "opus" || ext == "wma") {
    return AudioFileKind::Unsupported;
  }
  return AudioFileKind::Unrecognised;
}

}  // namespace zd
