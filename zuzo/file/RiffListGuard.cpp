// The list chunks of a RIFF-family file (LIST, and INFO standing on its own) as the decoder
// will walk them. The decoder sums a list's sub-chunk sizes in 32 bits and follows the sum as
// a jump: a sub-chunk declared near 4 GiB inside a list of a few bytes wraps it into a jump
// backwards, and the decoder walks the same bytes for ever (116 bytes of a damaged file were
// enough). A list whose sub-chunks do not fit inside it is shown to the decoder as JUNK, which
// it skips by the list's own size: the list's text is lost, the audio is read as before.
//
// The decoder looks for chunks where its own walk takes it, which may resynchronise on bytes
// that are no chunk boundary; so every LIST and INFO tag outside the audio is looked at, not
// only those on the chunk chain. Bytes inside the data chunk are never touched.
#include <algorithm>

#include "zuzo/file/DeclaredLength.hpp"

namespace zd {

namespace {

// True when the sub-chunks of the list whose header (tag and size) is at `at` all fit inside
// it, walked as the decoder walks them: the list types INFO and adtl are bare tags, a zero tag
// or a data tag ends the walk, every other sub-chunk has a size, padded to even.
bool listFits(const HeaderBytes& b, std::uint64_t at, bool big) {
  unsigned char head[8];
  if (!b.at(at, head, 8)) return true;  // no size to follow
  const std::uint32_t length = big ? be32(head + 4) : le32(head + 4);
  const std::uint64_t body = at + 8;
  // The decoder cuts a list that runs past the file's end to the file.
  const std::uint64_t end = std::min<std::uint64_t>(body + length, b.size);
  for (std::uint64_t p = body; p + 4 <= end;) {
    unsigned char tag[4];
    if (!b.at(p, tag, 4)) return true;
    p += 4;
    if (hasTag(tag, "INFO") || hasTag(tag, "adtl")) continue;
    if (hasTag(tag, "data") || le32(tag) == 0) return true;
    // An EXIF list is walked by a parser of its own, with the same sums.
    if (hasTag(tag, "exif")) return false;
    unsigned char size[4];
    if (!b.at(p, size, 4)) return true;
    p += 4;
    const std::uint32_t declared = big ? be32(size) : le32(size);
    const std::uint64_t padded = std::uint64_t{declared} + (declared & 1u);
    // One byte over is a last sub-chunk whose padding the list's size left out: the decoder
    // stops there with nothing to wrap.
    if (padded > end - p + 1) return false;
    p += padded;
  }
  return true;
}

}  // namespace

void hideBrokenLists(const HeaderBytes& b, std::uint64_t audioBegin, std::uint64_t audioEnd, bool big,
                     DeclaredLength& d) {
  constexpr std::size_t kPiece = 1 << 16;
  unsigned char buf[kPiece + 3];
  for (std::uint64_t from = 0; from + 4 <= b.size;) {
    // The audio's bytes may spell anything; they are never a chunk the decoder parses.
    if (from >= audioBegin && from < audioEnd) {
      from = audioEnd;
      continue;
    }
    const std::uint64_t stop = from < audioBegin ? std::min(audioBegin, b.size) : b.size;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece + 3, b.size - from));
    if (!b.at(from, buf, n)) return;
    for (std::size_t i = 0; i + 4 <= n && from + i < stop; ++i) {
      const unsigned char* p = buf + i;
      if (!hasTag(p, "LIST") && !hasTag(p, "INFO")) continue;
      const std::uint64_t at = from + i;
      // INFO as the type of a LIST is walked with its list, unless that LIST is the audio's own
      // bytes: then the decoder, landing after the data, meets the INFO as a chunk of its own.
      unsigned char before[4];
      if (hasTag(p, "INFO") && at >= 8 && !(at - 8 >= audioBegin && at - 8 < audioEnd) &&
          b.at(at - 8, before, 4) && hasTag(before, "LIST"))
        continue;
      if (listFits(b, at, big)) continue;
      if (!d.patch.putTag(at, "JUNK")) {
        d.unsafeHeader = true;  // more broken lists than the patch can hide
        return;
      }
    }
    from += std::min<std::uint64_t>(kPiece, stop - from);
  }
}

}  // namespace zd
