// The declared length of the RIFF family: RIFF and RIFX (their data chunk's size), RF64 and
// BW64 (the data size of the ds64 chunk in front), and Wave64 (its data chunk's 64-bit size).
#include <algorithm>
#include <cstring>

#include "zuzo/file/DeclaredLength.hpp"

namespace zd {

namespace {

// A real header has a handful of chunks; a hostile one is not walked for ever.
constexpr int kMaxChunks = 4096;

// The sizes a writer leaves in a 32-bit data size before it knows the length: "unknown" (all
// ones), the largest signed size, and sox's 0x7FFFF000 rounded down to whole blocks.
bool placeholderSize(std::uint32_t size, std::uint32_t blockAlign) {
  constexpr std::uint32_t kSox = 0x7FFFF000u;
  return size == 0xFFFFFFFFu || size == 0x7FFFFFFFu || size == kSox - kSox % blockAlign;
}

// Wave64's chunk names.
constexpr unsigned char kW64Riff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                        0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr unsigned char kW64Wave[16] = {0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC, 0xD3, 0x11,
                                        0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr unsigned char kW64Fmt[16] = {0x66, 0x6D, 0x74, 0x20, 0xF3, 0xAC, 0xD3, 0x11,
                                       0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr unsigned char kW64Data[16] = {0x64, 0x61, 0x74, 0x61, 0xF3, 0xAC, 0xD3, 0x11,
                                        0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

struct Format {
  bool found = false;
  std::uint16_t tag = 0;  // an extensible format's own: its sub-format's
  int channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t blockAlign = 0;
  std::uint16_t bits = 0;
};

Format readFormat(const HeaderBytes& b, std::uint64_t body, std::uint64_t length, bool big) {
  Format fmt;
  unsigned char f[26] = {};
  if (length < 16 || !b.at(body, f, 16)) return fmt;
  const auto u16 = [big](const unsigned char* p) { return big ? be16(p) : le16(p); };
  const auto u32 = [big](const unsigned char* p) { return big ? be32(p) : le32(p); };
  fmt.tag = u16(f);
  fmt.channels = u16(f + 2);
  fmt.rate = u32(f + 4);
  fmt.blockAlign = u16(f + 12);
  fmt.bits = u16(f + 14);
  // The sub-format GUID of an extensible format begins with the format's own tag.
  if (fmt.tag == 0xFFFE && length >= 26 && b.at(body + 24, f + 24, 2)) fmt.tag = u16(f + 24);
  fmt.found = true;
  return fmt;
}

// Encodings in which every frame takes the block's bytes (PCM, IEEE float, A-law, mu-law), so
// a size in bytes is a count of frames.
bool blockIsOneFrame(const Format& f) {
  const bool plain = f.tag == 1 || f.tag == 3 || f.tag == 6 || f.tag == 7;
  return plain && f.bits > 0 && f.channels > 0 &&
         f.blockAlign == static_cast<std::uint32_t>(f.channels) * ((f.bits + 7u) / 8u);
}

// The data chunk whose body starts at `body`, declared `declared` bytes long (unless it is a
// placeholder), against what the file holds.
void judgeData(DeclaredLength& d, const Format& fmt, std::uint64_t declared, bool placeholder,
               std::uint64_t body, const HeaderBytes& b) {
  const std::uint64_t held = b.size > body ? b.size - body : 0;
  d.channels = fmt.channels;
  d.sampleRate = fmt.rate > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(fmt.rate);
  const bool frameSized = blockIsOneFrame(fmt);
  if (placeholder) {
    // Nothing declared, nothing to fall short of; the frames held stand for the length.
    d.unfilled = true;
    if (frameSized) d.frames = held / fmt.blockAlign;
    d.slackFrames = d.frames;
  } else {
    d.cut = declared > held && declared - held > fmt.blockAlign;
    if (frameSized) d.frames = declared / fmt.blockAlign;
    d.slackFrames = 1;
  }
}

DeclaredLength wave64Length(const HeaderBytes& b) {
  unsigned char head[40];
  if (!b.at(0, head, 40) || std::memcmp(head, kW64Riff, 16) != 0 || std::memcmp(head + 24, kW64Wave, 16) != 0) {
    return {};
  }
  DeclaredLength d;
  Format fmt;
  std::uint64_t at = 40;
  for (int n = 0; n < kMaxChunks; ++n) {
    unsigned char c[24];
    if (!b.at(at, c, 24)) break;
    const std::uint64_t size = le64(c + 16);  // these 24 bytes included
    const std::uint64_t body = at + 24;
    if (std::memcmp(c, kW64Fmt, 16) == 0) {
      fmt = readFormat(b, body, size >= 24 ? size - 24 : 0, false);
    } else if (std::memcmp(c, kW64Data, 16) == 0) {
      if (!fmt.found || fmt.blockAlign == 0) return d;
      // What writers leave before they know: less than the chunk's own header (libsndfile
      // on a pipe), or the largest size.
      const bool placeholder = size < 24 || size == 0x7FFFFFFFFFFFFFFFull || size == ~0ull;
      judgeData(d, fmt, placeholder ? 0 : size - 24, placeholder, body, b);
      return d;
    }
    if (size < 24 || size > b.size - at) break;
    at += (size + 7) & ~std::uint64_t{7};
  }
  return d;
}

}  // namespace

DeclaredLength riffLength(const HeaderBytes& b) {
  unsigned char head[12];
  if (!b.at(0, head, 12)) return {};
  if (hasTag(head, "riff")) return wave64Length(b);
  const bool big = hasTag(head, "RIFX");
  const bool bw64 = hasTag(head, "BW64");
  const bool rf64 = bw64 || hasTag(head, "RF64");
  if (!(big || rf64 || hasTag(head, "RIFF")) || !hasTag(head + 8, "WAVE")) return {};
  const auto u32 = [big](const unsigned char* p) { return big ? be32(p) : le32(p); };

  DeclaredLength d;
  // BW64 is RF64 under a newer name, which the decoder does not know.
  if (bw64) d.patch.putTag(0, "RF64");
  std::uint64_t riffSize = u32(head + 4);
  bool haveDs64 = false;
  std::uint64_t ds64Data = 0;
  std::uint64_t ds64DataAt = 0;
  Format fmt;
  // Where the decoder takes the audio to lie; without a data chunk every byte may be a chunk
  // it parses. A tag of bytes that are no text on the way to the data sends the decoder
  // resynchronising byte by byte, to chunks this walk never sees: then no byte is taken for
  // audio either.
  std::uint64_t audioBegin = b.size;
  std::uint64_t audioEnd = b.size;
  bool tagsAreText = true;
  const auto guarded = [&]() -> DeclaredLength {
    if (!tagsAreText) audioBegin = audioEnd = b.size;
    hideBrokenLists(b, audioBegin, audioEnd, big, d);
    return d;
  };
  std::uint64_t at = 12;
  for (int n = 0; n < kMaxChunks; ++n) {
    unsigned char c[8];
    if (!b.at(at, c, 8)) break;
    const std::uint32_t length = u32(c + 4);
    const std::uint64_t body = at + 8;
    tagsAreText = tagsAreText && std::all_of(c, c + 4, [](unsigned char t) { return t >= ' ' && t <= '~'; });
    unsigned char ds[24];
    if (rf64 && hasTag(c, "ds64") && length >= 24 && b.at(body, ds, 24)) {
      haveDs64 = true;
      riffSize = le64(ds);
      ds64Data = le64(ds + 8);
      ds64DataAt = body + 8;
    } else if (hasTag(c, "fmt ")) {
      fmt = readFormat(b, body, length, big);
    } else if (hasTag(c, "data")) {
      const std::uint64_t held = b.size - body;
      audioBegin = body;
      // An RF64 decoder skips the data by the ds64 size whatever the chunk's own says; one that
      // is negative as its signed offset does not skip at all.
      audioEnd = body + std::min<std::uint64_t>(rf64 && haveDs64 ? ds64Data : length, held);
      if (rf64 && haveDs64 && ds64Data >= (std::uint64_t{1} << 63)) audioEnd = body;
      if (!fmt.found || fmt.blockAlign == 0) return guarded();
      if (rf64 && length == 0xFFFFFFFFu) {
        // The size is the ds64 chunk's; a writer on a pipe leaves it 0, which the decoder
        // would read as no audio.
        const bool placeholder = !haveDs64 || ds64Data == 0 || ds64Data == ~0ull;
        if (placeholder && haveDs64 && held > 0) d.patch.put(ds64DataAt, held, 8, false);
        if (placeholder) audioEnd = b.size;
        judgeData(d, fmt, ds64Data, placeholder, body, b);
        return guarded();
      }
      // Sizes never written at all: an empty data chunk in a RIFF that ends with it, while
      // audio follows. The decoder is shown what the file holds.
      const bool neverWritten = length == 0 && held > 0 && (riffSize == 0 || riffSize + 8 <= body);
      if (neverWritten) {
        d.patch.put(at + 4, held > 0xFFFFFFFFu ? 0xFFFFFFFFu : held, 4, big);
        if (!rf64) d.patch.put(4, b.size - 8 > 0xFFFFFFFFu ? 0xFFFFFFFFu : b.size - 8, 4, big);
      }
      const bool placeholder = neverWritten || placeholderSize(length, fmt.blockAlign);
      if (placeholder) audioEnd = b.size;
      judgeData(d, fmt, length, placeholder, body, b);
      // A RIFF size never written beside a data size that was: the data is judged by its own
      // size, and the file still says its header was left unfinished.
      if (riffSize == 0 && held > 0) d.unfilled = true;
      return guarded();
    }
    at = body + length + (length & 1u);
  }
  return guarded();
}

}  // namespace zd
