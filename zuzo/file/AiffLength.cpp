// The declared length of AIFF and AIFF-C: the frame count in the COMM chunk, against the
// sound data that the SSND chunk starts.
#include <cmath>

#include "zuzo/file/DeclaredLength.hpp"

namespace zd {

namespace {

constexpr int kMaxChunks = 4096;

// The 80-bit extended float of COMM's sample rate; negative for a value no rate can be.
double extendedValue(const unsigned char* p) {
  if ((p[0] & 0x80) != 0) return -1.0;
  const int exponent = (p[0] & 0x7F) << 8 | p[1];
  const std::uint64_t mantissa = be64(p + 2);
  if (mantissa == 0) return 0.0;
  return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

// Bytes of one sample in the encodings whose frames all have one size; 0 for the others
// (compressed: only the decoder knows their frames).
int sampleBytes(bool aifc, const unsigned char* compression, int bits) {
  const int whole = (bits + 7) / 8;
  if (!aifc) return whole;
  struct Row {
    const char* tag;
    int bytes;  // -1: as the bits say
  };
  static constexpr Row kRows[] = {
      {"NONE", -1}, {"twos", -1}, {"sowt", -1}, {"raw ", -1}, {"in24", 3}, {"42ni", 3},
      {"in32", 4},  {"23ni", 4},  {"fl32", 4},  {"FL32", 4},  {"fl64", 8}, {"FL64", 8},
      {"ulaw", 1},  {"ULAW", 1},  {"alaw", 1},  {"ALAW", 1},
  };
  for (const Row& r : kRows) {
    if (std::memcmp(compression, r.tag, 4) == 0) return r.bytes < 0 ? whole : r.bytes;
  }
  return 0;
}

// The counts a writer leaves before it knows the length: none, "unknown" (all ones), the
// largest signed count, and sox's 0x7F000000 bytes in whole frames.
bool placeholderFrames(std::uint32_t frames, std::uint64_t frameBytes, bool audioFollows) {
  if (frames == 0) return audioFollows;
  return frames == 0xFFFFFFFFu || frames == 0x7FFFFFFFu || (frameBytes > 0 && frames == 0x7F000000u / frameBytes);
}

}  // namespace

DeclaredLength aiffLength(const HeaderBytes& b) {
  unsigned char head[12];
  if (!b.at(0, head, 12) || !hasTag(head, "FORM")) return {};
  const bool aifc = hasTag(head + 8, "AIFC");
  if (!aifc && !hasTag(head + 8, "AIFF")) return {};

  bool haveComm = false;
  unsigned char comm[22] = {};
  bool haveData = false;
  std::uint64_t dataStart = 0;
  std::uint64_t at = 12;
  for (int n = 0; n < kMaxChunks && !(haveComm && haveData); ++n) {
    unsigned char c[8];
    if (!b.at(at, c, 8)) break;
    const std::uint32_t length = be32(c + 4);
    const std::uint64_t body = at + 8;
    if (hasTag(c, "COMM") && length >= 18) {
      haveComm = b.at(body, comm, aifc && length >= 22 ? 22 : 18);
    } else if (hasTag(c, "SSND")) {
      // Its size may be a placeholder too; the offset in front of the sound data is not.
      unsigned char s[4];
      haveData = b.at(body, s, 4);
      dataStart = body + 8 + be32(s);
    }
    at = body + length + (length & 1u);
  }
  if (!haveComm) return {};

  DeclaredLength d;
  d.channels = be16(comm);
  const double rate = extendedValue(comm + 8);
  d.sampleRate = rate >= 0.0 && rate < 2147483647.0 ? static_cast<int>(rate) : 0;
  const std::uint32_t frames = be32(comm + 2);
  const std::uint64_t frameBytes =
      static_cast<std::uint64_t>(d.channels) * static_cast<std::uint64_t>(sampleBytes(aifc, comm + 18, be16(comm + 6)));
  const std::uint64_t held = haveData && dataStart < b.size ? b.size - dataStart : 0;
  if (placeholderFrames(frames, frameBytes, held > 0)) {
    // Nothing declared, nothing to fall short of; the frames held stand for the length.
    d.unfilled = true;
    if (haveData && frameBytes > 0) d.frames = held / frameBytes;
    d.slackFrames = d.frames;
  } else if (frameBytes > 0) {
    d.frames = frames;
    d.slackFrames = 1;
    d.cut = haveData && frames * frameBytes > held + frameBytes;
  }
  return d;
}

}  // namespace zd
