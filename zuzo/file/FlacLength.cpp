// The declared length of FLAC: the total samples of its STREAMINFO block.
#include "zuzo/file/DeclaredLength.hpp"

namespace zd {

namespace {

// The most samples a FLAC block can hold, where the stream does not give its own largest.
constexpr std::uint64_t kLargestBlock = 65535;

}  // namespace

DeclaredLength flacLength(const HeaderBytes& b) {
  // "fLaC", then STREAMINFO, always the first metadata block: its 4-byte header and 34 bytes.
  unsigned char h[42];
  const std::uint64_t at = id3TagSize(b);
  if (!b.at(at, h, sizeof h) || !hasTag(h, "fLaC") || (h[4] & 0x7F) != 0) return {};
  const std::uint32_t length = static_cast<std::uint32_t>(h[5]) << 16 | static_cast<std::uint32_t>(h[6]) << 8 | h[7];
  if (length < 34) return {};
  const unsigned char* info = h + 8;
  DeclaredLength d;
  const std::uint64_t largestBlock = be16(info + 2);
  d.sampleRate = static_cast<int>(static_cast<std::uint32_t>(info[10]) << 12 | static_cast<std::uint32_t>(info[11]) << 4 |
                                  static_cast<std::uint32_t>(info[12]) >> 4);
  d.channels = ((info[12] >> 1) & 7) + 1;
  const std::uint64_t total = static_cast<std::uint64_t>(info[13] & 0x0F) << 32 | be32(info + 14);
  if (total == 0) {
    d.unfilled = true;  // a stream that does not say: a writer on a pipe
    return d;
  }
  d.frames = total;
  d.slackFrames = largestBlock >= 16 ? largestBlock : kLargestBlock;
  return d;
}

}  // namespace zd
