/*
 * Builds audio files byte by byte or through libsndfile and turns file bytes back into values to
 * compare. The sample encoders produce a plain data block and pass it to the common WAV builder,
 * which lays out the header with the little-endian and tag setters. The results stay in memory
 * until the byte writer puts them on disk. The FLAC patcher reads a whole file, changes one field
 * and writes it back to the same path.
 */
#pragma once
// Small helpers for the file reader and writer tests: byte-level files, WAV headers made by
// hand, libsndfile-written containers and outside tools run on temporary files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <sndfile.h>

#include "support/TestSupport.hpp"

namespace zd::test {

// A file that cannot be opened yields an empty vector, just as an empty file does.
inline std::vector<unsigned char> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline bool writeText(const std::string& path, const std::string& text) {
  return writeBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Stores the low byte first, so v = 0x1234 with bytes = 2 gives 34 12. The vector must already
// reach at + bytes, as nothing here grows it.
inline void setLe(std::vector<unsigned char>& b, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

inline void setTag(std::vector<unsigned char>& b, std::size_t at, const char* tag) { std::memcpy(&b[at], tag, 4); }

// A canonical 44-byte-header WAV around the given interleaved sample bytes.
inline std::vector<unsigned char> wavBytes(int formatTag, int channels, std::uint32_t rate, int bits,
                                           const std::vector<unsigned char>& data) {
  // RIFF chunks start on even offsets, so odd data gets one zero byte after it. Three data bytes
  // make a 48-byte file with a RIFF size of 40 and a data size of 3.
  const std::size_t pad = data.size() & 1;
  std::vector<unsigned char> b(44 + data.size() + pad, 0);
  const std::uint64_t blockAlign = static_cast<std::uint64_t>(channels * bits / 8);
  setTag(b, 0, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36.
  setLe(b, 4, 36 + data.size() + pad, 4);
  setTag(b, 8, "WAVE");
  setTag(b, 12, "fmt ");
  setLe(b, 16, 16, 4);
  setLe(b, 20, static_cast<std::uint64_t>(formatTag), 2);
  setLe(b, 22, static_cast<std::uint64_t>(channels), 2);
  setLe(b, 24, rate, 4);
  setLe(b, 28, rate * blockAlign, 4);
  setLe(b, 32, blockAlign, 2);
  setLe(b, 34, static_cast<std::uint64_t>(bits), 2);
  setTag(b, 36, "data");
  setLe(b, 40, data.size(), 4);
  // With no data, b ends at 44 and b[44] would be out of range.
  if (!data.empty()) std::memcpy(&b[44], data.data(), data.size());
  return b;
}

inline std::vector<unsigned char> floatWavBytes(int channels, std::uint32_t rate, const std::vector<float>& samples) {
  std::vector<unsigned char> data(samples.size() * 4);
  if (!data.empty()) std::memcpy(data.data(), samples.data(), data.size());
  return wavBytes(3, channels, rate, 32, data);
}

inline std::vector<unsigned char> pcm16WavBytes(int channels, std::uint32_t rate, const std::vector<std::int16_t>& s) {
  std::vector<unsigned char> data(2 * s.size());
  // Going through uint16_t keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
  for (std::size_t i = 0; i < s.size(); ++i) setLe(data, 2 * i, static_cast<std::uint16_t>(s[i]), 2);
  return wavBytes(1, channels, rate, 16, data);
}

// Writes interleaved samples through libsndfile in the given container and encoding. Integer
// encodings take full-scale 32-bit values (a 16-bit sample v as v << 16), which libsndfile
// shifts down without rounding; float encodings take the floats unchanged.
template <typename T>
inline bool writeWithSndfile(const std::string& path, int format, int channels, int rate,
                             const std::vector<T>& interleaved) {
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  // Counts whole frames only: seven stereo values give three frames and the last value is not
  // written.
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
  sf_count_t written;
  if constexpr (std::is_same_v<T, float>) {
    written = sf_writef_float(f, interleaved.data(), frames);
  } else {
    written = sf_writef_int(f, interleaved.data(), frames);
  }
  // The close comes first so that the handle is released even when the write fell short.
  return sf_close(f) == 0 && written == frames;
}

// Sets the 36-bit total-samples field of a FLAC file's STREAMINFO (the first metadata block).
inline bool patchFlacTotal(const std::string& path, std::uint64_t total) {
  std::vector<unsigned char> b = readBytes(path);
  // 42 bytes are the marker (4), the block header (4) and STREAMINFO (34). The mask drops the
  // last-block flag, leaving block type 0.
  if (b.size() < 42 || std::memcmp(b.data(), "fLaC", 4) != 0 || (b[4] & 0x7F) != 0) return false;
  std::uint64_t word = 0;
  // These eight big-endian bytes also hold the sample rate, channel count and bit depth in their
  // upper 28 bits, which must survive the patch.
  for (int i = 18; i < 26; ++i) word = (word << 8) | b[static_cast<std::size_t>(i)];
  const std::uint64_t mask = (std::uint64_t{1} << 36) - 1;
  word = (word & ~mask) | (total & mask);
  for (int i = 25; i >= 18; --i, word >>= 8) b[static_cast<std::size_t>(i)] = static_cast<unsigned char>(word);
  return writeBytes(path, b);
}

// Little-endian signed 24-bit samples from raw bytes.
inline std::vector<std::int32_t> s24Values(const std::vector<unsigned char>& raw) {
  std::vector<std::int32_t> v;
  for (std::size_t i = 0; i + 2 < raw.size(); i += 3) {
    std::uint32_t u = raw[i] | (raw[i + 1] << 8) | (raw[i + 2] << 16);
    // Extends the sign from bit 23: FF FF FF becomes 0xFFFFFFFF, which is -1.
    if (u & 0x800000u) u |= 0xFF000000u;
    v.push_back(static_cast<std::int32_t>(u));
  }
  return v;
}

inline std::vector<std::int16_t> s16Values(const std::vector<unsigned char>& raw) {
  std::vector<std::int16_t> v;
  // An odd byte at the end is ignored.
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    v.push_back(static_cast<std::int16_t>(raw[i] | (raw[i + 1] << 8)));
  }
  return v;
}

}  // namespace zd::test
