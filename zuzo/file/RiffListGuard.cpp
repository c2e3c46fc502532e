// The list chunks of a RIFF-family file (LIST, and INFO standing on its own) as the decoder
// will walk them. The decoder sums a list's sub-chunk sizes in 32 bits and follows each size
// as a jump: a sub-chunk declared near 4 GiB inside a list of a few bytes wraps the sum, the
// jump goes backwards, and the decoder walks the same bytes for ever (116 bytes of a damaged
// file were enough). A list whose walk would jump backwards is shown to the decoder as JUNK,
// which it skips by the list's own size: the list's text is lost, the audio is read as before.
// A list that merely overruns its size is left alone: the decoder stops at its end.
//
// The decoder looks for chunks where its own walk takes it, which may resynchronise on bytes
// that are no chunk boundary, or land after the data on an INFO whose LIST tag was the audio's
// last bytes; so every LIST and INFO tag outside the audio is walked as a chunk of its own,
// not only those on the chunk chain. Bytes inside the data chunk are never touched.
#include <algorithm>
#include <vector>

#include "zuzo/file/DeclaredLength.hpp"

namespace zd {

namespace {

// Walks beyond these are no header of a real file; the file is refused as damaged.
constexpr std::size_t kMaxCandidates = 4096;
constexpr std::uint64_t kMaxSteps = std::uint64_t{1} << 22;

// The bytes as the decoder will read them: the file's, with the patch laid over.
struct DecoderView {
  const HeaderBytes& bytes;
  const HeaderPatch& patch;
  bool at(std::uint64_t offset, unsigned char* out, std::size_t n) const {
    if (!bytes.at(offset, out, n)) return false;
    patch.apply(offset, out, n);
    return true;
  }
};

bool isTextTag(const unsigned char* t) {
  static const char* const kTags[] = {"ISFT", "ICOP", "IARL", "IART", "ICMT", "ICRD", "IENG",
                                      "IGNR", "INAM", "IPRD", "ISBJ", "ISRC", "IAUT", "ITRK"};
  return std::any_of(std::begin(kTags), std::end(kTags), [t](const char* k) { return std::memcmp(t, k, 4) == 0; });
}

enum class Walk { Ends, GoesBack, TooLong };

// The decoder's walk of the list whose header (tag and size) is at `at`, with its own 32-bit
// sums: whether it ends or takes a jump backwards. The list types INFO and adtl are bare tags;
// a zero tag, a data tag, a text sub-chunk too big for the decoder's buffer and the cue texts
// end the walk; any other sub-chunk is jumped over by its size, padded to even in 32 bits.
// An EXIF list is walked by a parser of its own, which adds to the sum more than it reads:
// it is counted as going back, as it always was.
Walk walkOfList(const DecoderView& v, std::uint64_t at, bool big, std::uint64_t& steps) {
  const auto u32 = [big](const unsigned char* p) { return big ? be32(p) : le32(p); };
  unsigned char head[8];
  if (!v.at(at, head, 8)) return Walk::Ends;
  const std::uint32_t declared = u32(head + 4);
  // A list of 8 bytes or less: one tag read, and the decoder is back on its chunks.
  if (declared <= 8) return Walk::Ends;
  const std::uint64_t body = at + 8;
  // The decoder cuts a list that runs past the file's end to the file, in 32 bits.
  const std::uint32_t length =
      body + declared > v.bytes.size ? static_cast<std::uint32_t>(v.bytes.size - body) : declared;
  std::uint32_t done = 0;
  std::uint64_t p = body;
  while (done < length) {
    if (++steps > kMaxSteps) return Walk::TooLong;
    unsigned char tag[4];
    if (!v.at(p, tag, 4)) return Walk::Ends;  // at the file's end nothing more is read
    p += 4;
    done += 4;
    if (hasTag(tag, "INFO") || hasTag(tag, "adtl")) continue;
    if (hasTag(tag, "exif")) return Walk::GoesBack;
    if (hasTag(tag, "data") || le32(tag) == 0) return Walk::Ends;
    if (hasTag(tag, "DISP") || hasTag(tag, "ltxt") || hasTag(tag, "note")) return Walk::Ends;
    const bool label = hasTag(tag, "labl");
    unsigned char size[8];
    if (!v.at(p, size, label ? 8 : 4)) return Walk::Ends;
    p += label ? 8 : 4;
    done += label ? 8 : 4;
    std::uint32_t n = u32(size);
    if (label) n -= 4;  // the cue's number was read with the size
    n += n & 1u;
    if (isTextTag(tag) || label) {
      if ((label && n < 1) || n >= 2048 || done + n > length) return Walk::Ends;
    } else if (static_cast<std::uint32_t>(done + n) > length) {
      return Walk::Ends;
    }
    // Sizes from 2 GiB up are a jump backwards, which the wrapped sum let through.
    if (n >= 0x80000000u) return Walk::GoesBack;
    p += n;
    done += n;
  }
  return Walk::Ends;
}

}  // namespace

void hideBrokenLists(const HeaderBytes& b, std::uint64_t audioBegin, std::uint64_t audioEnd, bool big,
                     DeclaredLength& d) {
  // Every LIST and INFO tag outside the audio, in file order.
  std::vector<std::uint64_t> candidates;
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
      if (!hasTag(buf + i, "LIST") && !hasTag(buf + i, "INFO")) continue;
      if (candidates.size() == kMaxCandidates) {
        d.unsafeHeader = true;
        return;
      }
      candidates.push_back(from + i);
    }
    from += std::min<std::uint64_t>(kPiece, stop - from);
  }
  // A tag hidden as JUNK changes the walk of a list around it (the decoder reads the JUNK as
  // a sub-chunk with a size where it read a bare INFO), so the lists are walked again until
  // no walk goes back.
  const DecoderView view{b, d.patch};
  std::vector<bool> hidden(candidates.size(), false);
  std::uint64_t steps = 0;
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (hidden[i]) continue;
      const Walk w = walkOfList(view, candidates[i], big, steps);
      if (w == Walk::Ends) continue;
      if (w == Walk::TooLong || !d.patch.putTag(candidates[i], "JUNK")) {
        d.unsafeHeader = true;  // more broken lists than the patch can hide, or no header at all
        return;
      }
      hidden[i] = true;
      changed = true;
    }
  }
}

}  // namespace zd
