#include "zuzo/file/DeclaredLength.hpp"

#include <cstring>

namespace zd {

namespace {

// The most frames one coded frame or block of the format holds.
constexpr std::uint64_t kMp3FrameSamples = 1152;
constexpr std::uint64_t kFlacBlockSamples = 4608;
constexpr std::uint64_t kShortPercent = 2;

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// A RIFF WAVE file's data chunk size over its block size, from the chunks before the data.
std::uint64_t wavFrames(const unsigned char* data, std::size_t size) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return 0;
  std::uint32_t blockAlign = 0;
  for (std::size_t at = 12; at + 8 <= size;) {
    const std::uint32_t length = le32(data + at + 4);
    if (std::memcmp(data + at, "fmt ", 4) == 0 && at + 8 + 14 <= size) {
      blockAlign = static_cast<std::uint32_t>(data[at + 8 + 12]) | static_cast<std::uint32_t>(data[at + 8 + 13]) << 8;
    }
    if (std::memcmp(data + at, "data", 4) == 0) {
      if (blockAlign == 0 || length == 0 || length == 0xFFFFFFFFu) return 0;
      return length / blockAlign;
    }
    at += 8 + static_cast<std::size_t>(length) + (length & 1u);
  }
  return 0;
}

// Whether the first MPEG audio frame (after any ID3v2 tag) is a Xing or Info frame that
// carries a frame count.
bool mp3HasFrameCount(const unsigned char* data, std::size_t size) {
  std::size_t at = 0;
  if (size >= 10 && std::memcmp(data, "ID3", 3) == 0) {
    const std::size_t tag = (static_cast<std::size_t>(data[6] & 0x7F) << 21) |
                            (static_cast<std::size_t>(data[7] & 0x7F) << 14) |
                            (static_cast<std::size_t>(data[8] & 0x7F) << 7) | static_cast<std::size_t>(data[9] & 0x7F);
    at = 10 + tag + ((data[5] & 0x10) != 0 ? 10 : 0);
  }
  if (at + 4 > size || data[at] != 0xFF || (data[at + 1] & 0xE0) != 0xE0) return false;
  const bool mpeg1 = (data[at + 1] & 0x18) == 0x18;
  const bool mono = (data[at + 3] & 0xC0) == 0xC0;
  const std::size_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  const std::size_t tag = at + 4 + sideInfo;
  if (tag + 12 > size) return false;
  const bool named = std::memcmp(data + tag, "Xing", 4) == 0 || std::memcmp(data + tag, "Info", 4) == 0;
  return named && (be32(data + tag + 4) & 1u) != 0 && be32(data + tag + 8) != 0;
}

}  // namespace

std::uint64_t declaredFrames(const unsigned char* data, std::size_t size, AudioFileKind kind,
                             std::uint64_t decoderFrames) {
  switch (kind) {
    case AudioFileKind::Wav: return wavFrames(data, size);
    case AudioFileKind::Flac: return decoderFrames;
    case AudioFileKind::Mp3: return mp3HasFrameCount(data, size) ? decoderFrames : 0;
    default: return 0;
  }
}

bool endsBeforeItsHeaderSays(std::uint64_t declared, std::uint64_t decoded, AudioFileKind kind) {
  if (declared <= decoded) return false;
  const std::uint64_t missing = declared - decoded;
  const std::uint64_t unit = kind == AudioFileKind::Mp3 ? kMp3FrameSamples
                             : kind == AudioFileKind::Flac ? kFlacBlockSamples
                                                           : 1;
  return missing * 100 > declared * kShortPercent && missing > unit;
}

}  // namespace zd
