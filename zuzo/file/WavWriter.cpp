#include "zuzo/file/WavWriter.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "zuzo/Texts.hpp"
#include "zuzo/file/PartFileLock.hpp"
#include "zuzo/file/SourceSafeReplace.hpp"

namespace zd {

namespace {

constexpr std::size_t kChunkFrames = 16384;
constexpr int kTemporaryNameTries = 100;

void putU16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Triangular dither of one 16-bit step: the difference of two uniform draws from a 32-bit
// LCG restarted for every file, so a save is reproducible byte for byte.
struct Dither {
  std::uint32_t state = 0x12345678u;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state;
  }
  double draw() {
    const std::int32_t r1 = static_cast<std::int32_t>(next() >> 8);
    const std::int32_t r2 = static_cast<std::int32_t>(next() >> 8);
    return static_cast<double>(r1 - r2) * (1.0 / 16777216.0);
  }
};

// Infinite and absurd values become full scale of their sign; NaN becomes silence. The float
// nearest 1e30 lies above it, so the comparison in float draws the same line as in double.
inline float tame(float x) {
  if (std::fabs(x) < 1e30f) return x;
  if (std::isnan(x)) return 0.0f;
  return x > 0.0f ? 1.0f : -1.0f;
}

// floor() of a value already clamped to integer bounds. The sums x * 2^k + 0.5 (+ d) are
// exact in double, so this sees their true value; clamping first is the same as clamping
// after, because the bounds are integers. (std::floor is a libm call without SSE4.1.)
inline std::int32_t floorClamped(double v, double lo, double hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  const std::int32_t t = static_cast<std::int32_t>(v);
  return t - (static_cast<double>(t) > v ? 1 : 0);
}

template <int Bits>
inline unsigned char* encodeSample(float sample, Dither& dither, unsigned char* out) {
  const float f = tame(sample);
  const double x = f;
  if constexpr (Bits == 32) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    putU32(out, u);
    return out + 4;
  } else if constexpr (Bits == 24) {
    const std::uint32_t u = static_cast<std::uint32_t>(floorClamped(x * 8388608.0 + 0.5, -8388608.0, 8388607.0));
    out[0] = static_cast<unsigned char>(u);
    out[1] = static_cast<unsigned char>(u >> 8);
    out[2] = static_cast<unsigned char>(u >> 16);
    return out + 3;
  } else {
    const double d = dither.draw();
    putU16(out, static_cast<std::uint32_t>(floorClamped(x * 32768.0 + 0.5 + d, -32768.0, 32767.0)));
    return out + 2;
  }
}

// Frames in order, channels in order within a frame; the dither runs on across both.
template <int Bits>
void encodeFrames(const AudioBuffer& audio, std::size_t first, std::size_t count, Dither& dither,
                  unsigned char* out) {
  const float* left = audio.left.data() + first;
  if (audio.channels == 1) {
    for (std::size_t i = 0; i < count; ++i) out = encodeSample<Bits>(left[i], dither, out);
  } else {
    const float* right = audio.right.data() + first;
    for (std::size_t i = 0; i < count; ++i) {
      out = encodeSample<Bits>(left[i], dither, out);
      out = encodeSample<Bits>(right[i], dither, out);
    }
  }
}

void encode(const AudioBuffer& audio, std::size_t first, std::size_t count, int bits, Dither& dither,
            unsigned char* out) {
  if (bits == 32) {
    encodeFrames<32>(audio, first, count, dither, out);
  } else if (bits == 24) {
    encodeFrames<24>(audio, first, count, dither, out);
  } else {
    encodeFrames<16>(audio, first, count, dither, out);
  }
}

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string temporaryName(const std::string& target, int n) {
  return n == 1 ? target + ".tesk-part" : target + "." + std::to_string(n) + ".tesk-part";
}

// A fresh file that nobody else made: O_EXCL with O_NOFOLLOW neither truncates an existing
// file nor follows a link planted at the name; a taken name moves on to the next one. The
// file is locked for the whole save, so no other save's sweep takes it for a leftover.
// Returns -1 with `openError` (EEXIST when every name was taken) when it cannot.
int createTemporary(const std::string& target, std::string& tempPath, int& openError) {
  for (int n = 1; n <= kTemporaryNameTries; ++n) {
    tempPath = temporaryName(target, n);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) {
      openError = errno;
      return -1;
    }
    if (fd < 0) continue;
    if (lockNewPartFile(fd, tempPath)) return fd;
    ::close(fd);
  }
  openError = EEXIST;
  return -1;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string folderMissingText(const std::string& folder) {
  const int length = std::snprintf(nullptr, 0, zuzo::texts::kFolderMissingFormat, folder.c_str());
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, zuzo::texts::kFolderMissingFormat, folder.c_str());
  return text;
}

void syncFolderOf(const std::string& path) {
  const std::string folder = folderOf(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void removeStalePartFiles(const std::string& target) {
  for (int n = 1; n <= kTemporaryNameTries; ++n) removeIfUnlocked(temporaryName(target, n));
}

bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error) {
  return writeWavFile(path, audio, bits, error, kMaxWavDataBytes);
}

bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error,
                  const FileIdentity& neverReplace) {
  return writeWavFile(path, audio, bits, error, kMaxWavDataBytes, std::span<const FileIdentity>(&neverReplace, 1));
}

bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error,
                  std::span<const FileIdentity> neverReplace) {
  return writeWavFile(path, audio, bits, error, kMaxWavDataBytes, neverReplace);
}

bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error,
                  std::uint64_t maxDataBytes, std::span<const FileIdentity> neverReplace) {
  if (bits != 16 && bits != 24 && bits != 32) bits = 24;
  const std::size_t frames = audio.left.size();
  // A buffer whose right channel is shorter than the left would be read past its end.
  const bool shapeOk = audio.channels == 1 || (audio.channels == 2 && audio.right.size() >= frames);
  if (audio.channels <= 0 || frames == 0 || !shapeOk) {
    error = zuzo::texts::kNothingToSave;
    return false;
  }
  const std::uint32_t channels = static_cast<std::uint32_t>(audio.channels);
  const std::uint32_t blockAlign = channels * static_cast<std::uint32_t>(bits) / 8;
  // Sized before the temporary file exists, so a failed allocation leaves nothing behind.
  std::vector<unsigned char> scratch(std::min(frames, kChunkFrames) * blockAlign);

  removeStalePartFiles(path);
  std::string tempPath;
  int openError = 0;
  const int fd = createTemporary(path, tempPath, openError);
  if (fd < 0) {
    error = openError == EEXIST ? zuzo::texts::kTooManyUnfinishedSaves
            : openError == ENOENT ? folderMissingText(folderOf(path))
                                  : zuzo::texts::kCouldNotCreate;
    return false;
  }
  const std::uint64_t dataBytes = static_cast<std::uint64_t>(blockAlign) * frames;
  if (dataBytes > maxDataBytes) {
    ::close(fd);
    ::unlink(tempPath.c_str());
    error = zuzo::texts::kTooLongForWav;
    return false;
  }

  const bool odd = (dataBytes & 1u) != 0;
  const double roundedRate = std::floor(audio.sampleRate + 0.5);
  const std::uint32_t rate = roundedRate > 0.0 && roundedRate < 4294967295.0
                                 ? static_cast<std::uint32_t>(roundedRate)
                                 : 0u;
  // Float data is not PCM: its format chunk carries the extension size (0) and a fact chunk
  // gives the frame count, as the format asks of every non-PCM file; strict readers refuse
  // a float file without them.
  const bool isFloat = bits == 32;
  const std::uint32_t fmtBytes = isFloat ? 18 : 16;
  const std::uint32_t headerBytes = 12 + 8 + fmtBytes + (isFloat ? 12 : 0) + 8;
  unsigned char header[58] = {};
  unsigned char* at = header;
  const auto tag = [&at](const char* fourcc, std::uint32_t size) {
    std::memcpy(at, fourcc, 4);
    putU32(at + 4, size);
    at += 8;
  };
  tag("RIFF", static_cast<std::uint32_t>(dataBytes + (odd ? 1 : 0) + headerBytes - 8));
  std::memcpy(at, "WAVE", 4);
  at += 4;
  tag("fmt ", fmtBytes);
  putU16(at, isFloat ? 3 : 1);
  putU16(at + 2, channels);
  putU32(at + 4, rate);
  putU32(at + 8, rate * blockAlign);
  putU16(at + 12, blockAlign);
  putU16(at + 14, static_cast<std::uint32_t>(bits));
  at += 16;
  if (isFloat) {
    putU16(at, 0);  // no extension
    at += 2;
    tag("fact", 4);
    putU32(at, static_cast<std::uint32_t>(frames));
    at += 4;
  }
  tag("data", static_cast<std::uint32_t>(dataBytes));

  bool ok = writeAll(fd, header, headerBytes);
  Dither dither;
  for (std::size_t first = 0; ok && first < frames; first += kChunkFrames) {
    const std::size_t count = std::min(kChunkFrames, frames - first);
    encode(audio, first, count, bits, dither, scratch.data());
    ok = writeAll(fd, scratch.data(), count * blockAlign);
  }
  if (ok && odd) {
    const unsigned char pad = 0;
    ok = writeAll(fd, &pad, 1);
  }
  // The data must be on disk before the name points at it, or a crash could leave an
  // empty file where the old take was. A second descriptor keeps the lock until the replace
  // (the lock belongs to the open file, which both share), while closing the first still
  // reports a failed write.
  if (ok) ok = ::fsync(fd) == 0;
  const int lock = ok ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (::close(fd) != 0 || lock < 0) ok = false;
  if (!ok) {
    ::unlink(tempPath.c_str());
    if (lock >= 0) ::close(lock);
    error = zuzo::texts::kWritingFailed;
    return false;
  }
  const ReplaceOutcome outcome = replaceUnlessSource(tempPath, fileIdentityOfOpen(lock), path, neverReplace);
  ::close(lock);
  switch (outcome) {
    case ReplaceOutcome::Replaced:
      syncFolderOf(path);
      return true;
    case ReplaceOutcome::SourceInPlace:
      error = zuzo::texts::kSourceNeverOverwritten;
      return false;
    case ReplaceOutcome::Failed:
      break;
  }
  error = zuzo::texts::kCouldNotReplace;
  return false;
}

}  // namespace zd
