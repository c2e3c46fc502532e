#pragma once
// A file's bytes as the header readers see them: read by position, from the open file before
// it is loaded whole or from its image in memory, and the bytes the decoder is shown in place
// of a header's own.
//
// Threads: plain values on the caller's thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace zd {

struct HeaderBytes {
  std::uint64_t size = 0;  // the file's size
  // Reads up to `n` bytes at `offset` into `out`; returns how many it read.
  std::function<std::size_t(std::uint64_t offset, unsigned char* out, std::size_t n)> read;

  // Exactly `n` bytes at `offset`, or false.
  bool at(std::uint64_t offset, unsigned char* out, std::size_t n) const {
    return offset <= size && n <= size - offset && read(offset, out, n) == n;
  }
};

HeaderBytes headerBytesOfImage(const unsigned char* data, std::size_t size);
// Reads with pread, so the descriptor's position is left as it was.
HeaderBytes headerBytesOfFile(int fd, std::uint64_t size);

// Bytes the decoder reads in place of the file's own: the real length where a writer left a
// placeholder that the decoder would take for "empty", so that it reads what the file holds,
// and JUNK for the tag of a list chunk that would send the decoder round in circles.
struct HeaderPatch {
  struct Piece {
    std::uint64_t offset = 0;
    std::size_t size = 0;
    unsigned char bytes[8] = {};
  };
  static constexpr int kMaxPieces = 8;
  Piece pieces[kMaxPieces];
  int count = 0;

  // `size` bytes (at most 8) of `value`, in the file's byte order.
  void put(std::uint64_t offset, std::uint64_t value, std::size_t size, bool bigEndian) noexcept {
    if (count >= kMaxPieces || size > 8) return;
    Piece& p = pieces[count++];
    p.offset = offset;
    p.size = size;
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t shift = 8 * (bigEndian ? size - 1 - i : i);
      p.bytes[i] = static_cast<unsigned char>(value >> shift);
    }
  }
  // False when the patch is full.
  bool putTag(std::uint64_t offset, const char (&tag)[5]) noexcept {
    if (count >= kMaxPieces) return false;
    Piece& p = pieces[count++];
    p.offset = offset;
    p.size = 4;
    std::memcpy(p.bytes, tag, 4);
    return true;
  }
  // Lays the pieces over `out`, which holds the `n` bytes read at `offset`.
  void apply(std::uint64_t offset, unsigned char* out, std::size_t n) const noexcept {
    for (int i = 0; i < count; ++i) {
      const Piece& p = pieces[i];
      for (std::size_t k = 0; k < p.size; ++k) {
        const std::uint64_t at = p.offset + k;
        if (at >= offset && at - offset < n) out[at - offset] = p.bytes[k];
      }
    }
  }
};

inline std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint16_t be16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}
inline std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}
inline std::uint64_t be64(const unsigned char* p) {
  return static_cast<std::uint64_t>(be32(p)) << 32 | static_cast<std::uint64_t>(be32(p + 4));
}
inline bool hasTag(const unsigned char* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace zd
