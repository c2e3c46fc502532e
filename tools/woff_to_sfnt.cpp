// woff_to_sfnt IN.woff OUT.ttf
//
// Turns a WOFF 1.0 font into the plain TrueType/OpenType file it wraps: every table is
// inflated (zlib) when it was stored compressed, the tables are laid out again 4-byte
// aligned behind a fresh table directory, and the head table's checksum adjustment is
// recomputed for the new layout. Used by the build to embed the fonts; exits non-zero with
// a message on standard error for anything that is not a well-formed WOFF 1.0 file.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::uint32_t kWoffSignature = 0x774F4646;  // "wOFF"
constexpr std::uint32_t kHeadTag = 0x68656164;        // "head"
constexpr std::size_t kWoffHeaderSize = 44;
constexpr std::size_t kWoffEntrySize = 20;
constexpr std::size_t kSfntHeaderSize = 12;
constexpr std::size_t kSfntEntrySize = 16;
// A font table larger than this is not a font we embed.
constexpr std::uint32_t kMaxTableSize = 64u << 20;

// Big-endian, as WOFF and sfnt store their integers. There is no bounds check, so callers must
// know that at + 3 is inside b. Each byte is widened first because 0x80 or more shifted by 24
// would overflow a signed int.
std::uint32_t read32(const Bytes& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
         (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}

std::uint16_t read16(const Bytes& b, std::size_t at) {
  return std::uint16_t((b[at] << 8) | b[at + 1]);
}

void write32(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<unsigned char>(v >> 24);
  b[at + 1] = static_cast<unsigned char>(v >> 16);
  b[at + 2] = static_cast<unsigned char>(v >> 8);
  b[at + 3] = static_cast<unsigned char>(v);
}

void write16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}

// Sums the table as big-endian 32-bit words modulo 2^32. Bytes past length count as zero without
// being read, so a length of 5 gives two words, the second being b[at + 4] followed by three zero
// bytes.
std::uint32_t tableChecksum(const Bytes& b, std::size_t at, std::size_t length) {
  std::uint32_t sum = 0;
  const std::size_t padded = (length + 3) & ~std::size_t(3);
  for (std::size_t i = 0; i < padded; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word <<= 8;
      if (i + k < length) word |= b[at + i + k];
    }
    sum += word;
  }
  return sum;
}

struct Table {
  std::uint32_t tag = 0;
  std::uint32_t offset = 0;      // in the WOFF file
  std::uint32_t compLength = 0;
  std::uint32_t origLength = 0;
  std::uint32_t origChecksum = 0;
};

bool fail(const std::string& message) {
  std::fprintf(stderr, "woff_to_sfnt: %s\n", message.c_str());
  return false;
}

// Checks the whole directory before sizing sfnt, then fills it table by table. A table that fails
// to inflate leaves sfnt partly filled, so the caller must discard it on false.
bool convert(const Bytes& woff, Bytes& sfnt) {
  if (woff.size() < kWoffHeaderSize) return fail("file too short for a WOFF header");
  if (read32(woff, 0) != kWoffSignature) return fail("not a WOFF 1.0 file (signature)");
  const std::uint32_t flavor = read32(woff, 4);
  const std::uint32_t length = read32(woff, 8);
  const std::uint16_t numTables = read16(woff, 12);
  if (length != woff.size()) return fail("header length does not match the file size");
  if (numTables == 0) return fail("no tables");
  if (kWoffHeaderSize + std::size_t(numTables) * kWoffEntrySize > woff.size())
    return fail("table directory runs past the end of the file");

  std::vector<Table> tables(numTables);
  for (std::size_t i = 0; i < numTables; ++i) {
    const std::size_t at = kWoffHeaderSize + i * kWoffEntrySize;
    Table& t = tables[i];
    t.tag = read32(woff, at);
    t.offset = read32(woff, at + 4);
    t.compLength = read32(woff, at + 8);
    t.origLength = read32(woff, at + 12);
    t.origChecksum = read32(woff, at + 16);
    if (t.compLength > t.origLength) return fail("a table is larger compressed than inflated");
    if (t.origLength > kMaxTableSize) return fail("a table is implausibly large");
    // Added in 64 bits so that a large offset cannot wrap: 0xFFFFFFF0 + 0x20 would become 0x10 in
    // 32 bits and pass.
    if (std::uint64_t(t.offset) + t.compLength > woff.size())
      return fail("a table runs past the end of the file");
    // Strictly ascending, so a repeated tag is refused too and at most one head table can turn up
    // below.
    if (i > 0 && tables[i - 1].tag >= t.tag) return fail("table directory is not sorted by tag");
  }

  // The exponent of the largest power of two not above numTables. With 10 tables it is 3,
  // searchRange is 8 * 16 = 128 and the last header field is 160 - 128 = 32.
  std::uint16_t entrySelector = 0;
  while ((2u << entrySelector) <= numTables) ++entrySelector;
  const std::uint16_t searchRange = std::uint16_t((1u << entrySelector) * 16);

  std::size_t total = kSfntHeaderSize + std::size_t(numTables) * kSfntEntrySize;
  // Rounds each length up to a multiple of 4, 54 to 56 for example. The cursor below advances by
  // the same rule; if the two differed, tables could run past the buffer.
  for (const Table& t : tables) total += (std::size_t(t.origLength) + 3) & ~std::size_t(3);
  sfnt.assign(total, 0);
  write32(sfnt, 0, flavor);
  write16(sfnt, 4, numTables);
  write16(sfnt, 6, searchRange);
  write16(sfnt, 8, entrySelector);
  write16(sfnt, 10, std::uint16_t(numTables * 16 - searchRange));

  // Table data goes in the order it had in the WOFF file, the directory stays sorted by tag.
  std::vector<std::size_t> order(numTables);
  for (std::size_t i = 0; i < numTables; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return tables[a].offset < tables[b].offset; });

  std::size_t cursor = kSfntHeaderSize + std::size_t(numTables) * kSfntEntrySize;
  std::size_t headAt = 0;
  bool haveHead = false;
  for (std::size_t i : order) {
    const Table& t = tables[i];
    // Equal lengths mark a table stored as is, since a larger compressed length was refused above.
    // The plain copy of origLength bytes therefore stays within the range checked with compLength.
    if (t.compLength < t.origLength) {
      uLongf outLength = t.origLength;
      // outLength goes in as the room available, which keeps zlib inside this table's slot, and
      // comes back as the bytes produced. A stream may end properly but short, hence the second
      // comparison.
      const int rc = uncompress(&sfnt[cursor], &outLength, &woff[t.offset], t.compLength);
      if (rc != Z_OK || outLength != t.origLength) return fail("a compressed table does not inflate");
    } else {
      std::copy_n(woff.begin() + t.offset, t.origLength, sfnt.begin() + std::ptrdiff_t(cursor));
    }
    if (t.tag == kHeadTag) {
      if (t.origLength < 12) return fail("head table too short");
      headAt = cursor;
      haveHead = true;
      write32(sfnt, headAt + 8, 0);  // checkSumAdjustment is recomputed below
    }
    const std::size_t entry = kSfntHeaderSize + i * kSfntEntrySize;
    write32(sfnt, entry, t.tag);
    // Taken after the head field was zeroed, because head's directory checksum is defined with
    // that field as zero.
    write32(sfnt, entry + 4, tableChecksum(sfnt, cursor, t.origLength));
    write32(sfnt, entry + 8, std::uint32_t(cursor));
    write32(sfnt, entry + 12, t.origLength);
    cursor += (std::size_t(t.origLength) + 3) & ~std::size_t(3);
  }
  // Must come last: the sum covers the finished directory and tables while the field is still
  // zero. headAt is a multiple of 4, so the field is one whole word of the sum, and unsigned
  // wraparound makes the finished file sum to 0xB1B0AFBA.
  if (haveHead) write32(sfnt, headAt + 8, 0xB1B0AFBAu - tableChecksum(sfnt, 0, sfnt.size()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: woff_to_sfnt IN.woff OUT.ttf\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "woff_to_sfnt: cannot open %s\n", argv[1]);
    return 1;
  }
  const Bytes woff((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes sfnt;
  if (!convert(woff, sfnt)) {
    std::fprintf(stderr, "woff_to_sfnt: %s was not converted\n", argv[1]);
    return 1;
  }
  // The output goes to a sibling path first and then takes the target's name. The block below
  // closes the stream before the rename, so buffered bytes have been handed over by then.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sfnt.data()), std::streamsize(sfnt.size()));
    if (!out) {
      std::fprintf(stderr, "woff_to_sfnt: cannot write %s\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "woff_to_sfnt: cannot replace %s\n", argv[2]);
    return 1;
  }
  return 0;
}
