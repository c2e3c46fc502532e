/*
 * Sends a file to its container's length reader and later judges whether decoding fell short. For
 * an MP3 the header parse only tells whether a usable count exists, and the decoder's own count is
 * then compared with a tolerance; other kinds use the declared frames and their slack.
 */
#include "zuzo/file/DeclaredLength.hpp"

namespace zd {

namespace {

constexpr std::uint64_t kMp3FrameSamples = 1152;
// An MP3 may lack 2 % (one part in 50) of the count its Xing or Info frame gives.
constexpr std::uint64_t kMp3ShortParts = 50;

// Whether the first MPEG audio frame (after any ID3v2 tag) is a Xing or Info frame that
// carries a frame count.
bool mp3HasFrameCount(const HeaderBytes& b) {
  const std::uint64_t at = id3TagSize(b);
  unsigned char h[4];
  if (!b.at(at, h, 4) || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const bool mpeg1 = (h[1] & 0x18) == 0x18;
  const bool mono = (h[3] & 0xC0) == 0xC0;
  // The tag follows the 4-byte frame header and the side information, whose size depends on
  // version and channels: 36 bytes into an MPEG-1 stereo frame.
  const std::uint64_t sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  unsigned char tag[12];
  if (!b.at(at + 4 + sideInfo, tag, 12)) return false;
  const bool named = std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0;
  return named && (be32(tag + 4) & 1u) != 0 && be32(tag + 8) != 0;
}

}  // namespace

std::uint64_t id3TagSize(const HeaderBytes& b) {
  unsigned char h[10];
  if (!b.at(0, h, 10) || std::memcmp(h, "ID3", 3) != 0) return 0;
  // Each size byte carries 7 bits: 00 00 02 01 is 2 * 128 + 1 = 257, so the tag takes 267 bytes,
  // or 277 with a footer.
  const std::uint64_t body = (static_cast<std::uint64_t>(h[6] & 0x7F) << 21) |
                             (static_cast<std::uint64_t>(h[7] & 0x7F) << 14) |
                             (static_cast<std::uint64_t>(h[8] & 0x7F) << 7) | static_cast<std::uint64_t>(h[9] & 0x7F);
  return 10 + body + ((h[5] & 0x10) != 0 ? 10 : 0);
}

DeclaredLength declaredLength(const HeaderBytes& bytes, AudioFileKind kind) {
  switch (kind) {
    case AudioFileKind::Wav: return riffLength(bytes);
    case AudioFileKind::Aiff: return aiffLength(bytes);
    case AudioFileKind::Flac: return flacLength(bytes);
    case AudioFileKind::Mp3: {
      DeclaredLength d;
      d.mp3FrameCount = mp3HasFrameCount(bytes);
      return d;
    }
    default: return {};
  }
}

bool endsBeforeItsHeaderSays(const DeclaredLength& declared, std::uint64_t decoderFrames, std::uint64_t decoded,
                             AudioFileKind kind) {
  if (kind == AudioFileKind::Mp3) {
    if (!declared.mp3FrameCount || decoderFrames <= decoded) return false;
    const std::uint64_t missing = decoderFrames - decoded;
    // Both bounds must be passed: of 10000 frames 200 is the 2 % share, yet up to 1152 may be
    // missing.
    return missing > decoderFrames / kMp3ShortParts && missing > kMp3FrameSamples;
  }
  // The first test keeps the unsigned subtraction from wrapping.
  return declared.frames > decoded && declared.frames - decoded > declared.slackFrames;
}

}  // namespace zd
