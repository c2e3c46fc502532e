/*
 * Turns an audio file, on disk or already in memory, into one or two planes of float samples, or
 * refuses it with one sentence in `error`. The path-based entry point lets a gate judge the header
 * before the load, then hands the loaded image to the same route that in-memory callers use. There
 * the header is judged on the image, the decoder is opened and its own facts are checked, and
 * samples are pulled chunk by chunk under a frame limit. Only after the last chunk are a decoder
 * error, a short stream, an empty one and silent front channels told apart.
 */
#include "zuzo/file/AudioFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFileDecoder.hpp"
#include "zuzo/file/AudioFileImage.hpp"
#include "zuzo/file/AudioFileKind.hpp"
#include "zuzo/file/DeclaredLength.hpp"

namespace zd {

namespace {

constexpr int kMaxChannels = 64;
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 384000;
constexpr std::size_t kChunkSamples = 65536;
constexpr float kMaxMagnitude = 64.0f;
// The two thresholds leave a gap, -100 dB for "silent" and -80 dB for "audible", so peaks that
// fall between them never cause a refusal.
constexpr float kSilentPeak = 0.00001f;
constexpr float kAudiblePeak = 0.0001f;

const char* formatName(AudioFileKind kind) {
  switch (kind) {
    case AudioFileKind::Wav: return "WAV";
    case AudioFileKind::Aiff: return "AIFF";
    case AudioFileKind::Mp3: return "MP3";
    case AudioFileKind::Flac: return "FLAC";
    default: return "";
  }
}

// Text beyond 319 characters is cut off. The arguments go through C varargs, so their types must
// match the format exactly: a double for %f, an unsigned for %u.
template <typename... Args>
std::string formatText(const char* format, Args... args) {
  char text[320];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// MP3 is decoded at 16 bits: the float stream is rounded to the nearest step of 1/32768
// (halves away from zero) and clamped. NaN passes through and is zeroed later.
inline float quantiseTo16Bit(float x) {
  // The upper clamp sits one step inside full scale, as in 16-bit audio: 1.0 becomes 32767/32768,
  // about 0.99997, while -1.0 stays exact.
  float q = std::round(x * 32768.0f);
  if (q < -32768.0f) q = -32768.0f;
  if (q > 32767.0f) q = 32767.0f;
  return q / 32768.0f;
}

// Values that no real recording holds (|x| >= 64, NaN) become silence.
inline float keepSane(float x) { return std::fabs(x) < kMaxMagnitude ? x : 0.0f; }

// The negated test sends NaN to 0 along with zero and negative products. The cap comes before the
// cast because converting a double too large for the integer type is undefined.
std::uint64_t framesWithin(double seconds, double rate) {
  const double frames = seconds * rate;
  if (!(frames > 0.0)) return 0;
  if (frames >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(frames);
}

bool streamInRange(int channels, int rate) {
  return channels >= 1 && channels <= kMaxChannels && rate >= kMinRate && rate <= kMaxRate;
}

// The length limit at a rate: the limit's seconds (shrunk above 48 kHz) and the frames within.
struct LengthLimit {
  double seconds = 0.0;
  std::uint64_t frames = 0;
};

// With a limit of 1200 s, 44.1 kHz keeps all 1200 s (52,920,000 frames), while 96 kHz gets 600 s
// (57,600,000 frames). Above 48 kHz the frame count therefore stays level, which bounds the memory
// a file can take. `rate` must be positive; both callers check the stream's range first.
LengthLimit lengthLimitAt(double limitSeconds, double rate) {
  const double seconds = std::min(limitSeconds, limitSeconds * 48000.0 / rate);
  return {seconds, framesWithin(seconds, rate)};
}

std::string knownLengthText(std::uint64_t frames, double rate, const LengthLimit& limit) {
  return formatText(zuzo::texts::kKnownLengthFormat, static_cast<double>(frames) / rate / 60.0, limit.seconds / 60.0,
                    rate / 1000.0);
}

// What the header alone decides, before anything is decoded (and for a file on disk, before
// it is loaded): data declared past the file's end, or more broken list chunks than can be
// hidden from the decoder, is a damaged file; a declared length over the limit is refused. A header whose stream the reader would refuse anyway decides nothing.
bool refusedByHeader(const DeclaredLength& declared, AudioFileKind kind, double limitSeconds, std::string& error) {
  // Tested ahead of the stream's range, so this refusal holds even when the header gives no usable
  // channel count or rate.
  if (declared.unsafeHeader) {
    error = decoderRefusal(kind);
    return true;
  }
  // Also keeps a zero rate out of the division in lengthLimitAt. False means undecided here:
  // readImage repeats the range check on the decoder's facts.
  if (!streamInRange(declared.channels, declared.sampleRate)) return false;
  if (declared.cut) {
    error = decoderRefusal(kind);
    return true;
  }
  const LengthLimit limit = lengthLimitAt(limitSeconds, declared.sampleRate);
  // For an AIFF whose length was left unfilled, `frames` is what its sound data can hold, so that
  // file can be refused here too.
  if (declared.frames > limit.frames) {
    error = knownLengthText(declared.frames, declared.sampleRate, limit);
    return true;
  }
  return false;
}

enum class Decode { Done, Failed, Cancelled };

// The peaks are gathered only for files of three or more channels and stay 0 for mono and stereo.
struct DecodeTotals {
  std::uint64_t frames = 0;
  float peakFront = 0.0f;  // channels 0 and 1
  float peakRest = 0.0f;   // channels 2 and up
};

// Appends to `out`, whose `channels` must already be set: it decides whether the right plane
// exists, and it must be 2 whenever the file has two or more channels. Failed comes with a
// sentence in `error`, Cancelled without one. Either may leave partial audio behind, which
// readAudioImage clears.
Decode decodeAll(SNDFILE* file, AudioFileKind kind, int fileChannels, std::uint64_t reserveFrames,
                 std::uint64_t maxFrames, double effSeconds, double rate, const std::atomic<bool>* cancel,
                 AudioBuffer& out, DecodeTotals& totals, std::string& error) {
  const std::size_t channels = static_cast<std::size_t>(fileChannels);
  // Rounded down to whole frames: 3 channels give 21845 frames, or 65535 samples. It cannot reach
  // 0 because readImage admits at most 64 channels.
  const std::size_t chunkFrames = kChunkSamples / channels;
  const bool stereo = out.channels == 2;
  const bool mp3 = kind == AudioFileKind::Mp3;
  std::vector<float> scratch;
  try {
    scratch.assign(chunkFrames * channels, 0.0f);
    out.left.reserve(reserveFrames);
    if (stereo) out.right.reserve(reserveFrames);
  } catch (const std::bad_alloc&) {
    error = zuzo::texts::kNoMemoryForFile;
    return Decode::Failed;
  } catch (const std::length_error&) {
    // A vector throws this instead of bad_alloc when the count asked for exceeds what it could
    // ever hold.
    error = zuzo::texts::kNoMemoryForFile;
    return Decode::Failed;
  }

  for (;;) {
    if (cancel != nullptr && cancel->load(std::memory_order_acquire)) return Decode::Cancelled;
    const sf_count_t got = sf_readf_float(file, scratch.data(), static_cast<sf_count_t>(chunkFrames));
    if (got <= 0) break;
    const std::size_t n = static_cast<std::size_t>(got);
    // A stream can run longer than it announced, so the running count is tested too, before the
    // chunk is stored. Exactly `maxFrames` still passes.
    if (totals.frames + n > maxFrames) {
      error = formatText(zuzo::texts::kDecodedLengthFormat, effSeconds / 60.0, rate / 1000.0);
      return Decode::Failed;
    }
    const std::size_t base = out.left.size();
    try {
      out.left.resize(base + n);
      if (stereo) out.right.resize(base + n);
    } catch (const std::bad_alloc&) {
      error = zuzo::texts::kNoMemoryForFile;
      return Decode::Failed;
    }
    float* samples = scratch.data();
    if (mp3) {
      // Runs before keepSane, so an MP3 sample of 100.0 is clamped to just under 1.0, while the
      // same value in another format becomes silence.
      for (std::size_t i = 0; i < n * channels; ++i) samples[i] = quantiseTo16Bit(samples[i]);
    }
    // Taken after the resize, which may move the planes once the stream outgrows the reserve.
    float* left = out.left.data() + base;
    float* right = stereo ? out.right.data() + base : nullptr;
    if (channels == 1) {
      for (std::size_t i = 0; i < n; ++i) left[i] = keepSane(samples[i]);
    } else if (channels == 2) {
      for (std::size_t i = 0; i < n; ++i) {
        left[i] = keepSane(samples[2 * i]);
        right[i] = keepSane(samples[2 * i + 1]);
      }
    } else {
      // Channels from the third on are not stored or mixed in; only their peak is kept, for the
      // silent-front check in readImage.
      float front = totals.peakFront;
      float rest = totals.peakRest;
      for (std::size_t i = 0; i < n; ++i) {
        const float* frame = samples + i * channels;
        const float a = keepSane(frame[0]);
        const float b = keepSane(frame[1]);
        left[i] = a;
        right[i] = b;
        front = std::max(front, std::max(std::fabs(a), std::fabs(b)));
        for (std::size_t c = 2; c < channels; ++c) rest = std::max(rest, std::fabs(keepSane(frame[c])));
      }
      totals.peakFront = front;
      totals.peakRest = rest;
    }
    totals.frames += n;
  }
  return Decode::Done;
}

bool readImage(const std::string& path, const FileImage& image, AudioBuffer& out, AudioFileInfo& info,
               std::string& error, const std::atomic<bool>* cancel, double limitSeconds) {
  const AudioFileKind kind = chooseAudioFileKind(image.bytes.get(), image.size, path);
  if (kind == AudioFileKind::Unsupported) {
    error = zuzo::texts::kTypeNotSupported;
    return false;
  }
  if (kind == AudioFileKind::Unrecognised) {
    error = zuzo::texts::kNotRecognised;
    return false;
  }
  info.format = formatName(kind);
  const DeclaredLength declared = declaredLength(headerBytesOfImage(image.bytes.get(), image.size), kind);
  if (refusedByHeader(declared, kind, limitSeconds, error)) return false;

  // The cursor borrows the image bytes and `declared.patch`. Both it and `declared` are declared
  // ahead of `file`, so they outlive the decoder handle on every return.
  ImageCursor cursor{image.bytes.get(), static_cast<sf_count_t>(image.size), 0, &declared.patch};
  DecoderFacts facts;
  SndfileHandle file = openDecoder(cursor, kind, facts, error);
  if (!file) return false;

  if (!streamInRange(facts.channels, facts.sampleRate)) {
    error = zuzo::texts::kUnsupportedRateOrChannels;
    return false;
  }
  const double rate = facts.sampleRate;
  const LengthLimit limit = lengthLimitAt(limitSeconds, rate);
  if (facts.knownFrames > limit.frames) {
    error = knownLengthText(facts.knownFrames, rate, limit);
    return false;
  }
  out.sampleRate = rate;
  out.channels = facts.channels == 1 ? 1 : 2;
  info.channels = static_cast<std::uint32_t>(facts.channels);
  info.sampleRate = rate;

  // A header may claim any length; no real stream decodes to more than 8 frames a byte.
  const std::uint64_t reserveFrames = std::min<std::uint64_t>(facts.knownFrames, 8ull * image.size);
  DecodeTotals totals;
  const Decode result = decodeAll(file.get(), kind, facts.channels, reserveFrames, limit.frames, limit.seconds, rate,
                                  cancel, out, totals, error);
  // The decoder ends a stream it cannot follow as it ends a whole one; only asking it tells a
  // damaged file from a finished one.
  const bool decoderFailed = sf_error(file.get()) != SF_ERR_NO_ERROR;
  file.reset();
  // Checked before the damage tests, since a stream stopped halfway is short and could pass for a
  // damaged file.
  if (result == Decode::Cancelled) {
    error.clear();
    return false;
  }
  if (result == Decode::Failed) return false;
  // Comes before the empty check, so a decoder that failed without giving a frame is reported as a
  // damaged file, not as one without audio.
  if (decoderFailed || endsBeforeItsHeaderSays(declared, facts.knownFrames, totals.frames, kind)) {
    error = decoderRefusal(kind);
    return false;
  }
  if (totals.frames == 0) {
    error = zuzo::texts::kNoAudio;
    return false;
  }
  // Only the first two channels reach the output, so such a file would come out silent although it
  // holds sound. One that is silent in all its channels is accepted.
  if (facts.channels >= 3 && totals.peakFront < kSilentPeak && totals.peakRest > kAudiblePeak) {
    error = formatText(zuzo::texts::kSilentChannelsFormat, static_cast<unsigned>(facts.channels));
    return false;
  }
  info.frames = totals.frames;
  info.lengthUnfilled = declared.unfilled;
  return true;
}

}  // namespace

// The flag is set only at the end of a successful read, so a failed one yields null.
const char* audioFileNote(const AudioFileInfo& info) {
  return info.lengthUnfilled ? zuzo::texts::kLengthNotFilledIn : nullptr;
}

bool readAudioFile(const std::string& path, AudioBuffer& out, AudioFileInfo& info, std::string& error,
                   const std::atomic<bool>* cancel, double limitSeconds) {
  return readAudioFile(path, out, info, error, cancel, limitSeconds, AudioReadLimits{});
}

bool readAudioFile(const std::string& path, AudioBuffer& out, AudioFileInfo& info, std::string& error,
                   const std::atomic<bool>* cancel, double limitSeconds, const AudioReadLimits& limits) {
  out.clear();
  info = AudioFileInfo{};
  error.clear();

  // The header is judged on the open file first, so that a file it refuses is never loaded.
  const ImageGate judgeHeader = [&](const HeaderBytes& file, std::string& why) {
    unsigned char head[12];
    const std::size_t got = file.read(0, head, static_cast<std::size_t>(std::min<std::uint64_t>(file.size, sizeof head)));
    const AudioFileKind kind = chooseAudioFileKind(head, got, path);
    if (!refusedByHeader(declaredLength(file, kind), kind, limitSeconds, why)) return true;
    // Needed only on refusal: after a load, readAudioImage resets `info` and readImage fills the
    // format in again.
    info.format = formatName(kind);
    return false;
  };
  FileImage image;
  const ImageLoad load = loadFileImage(path, limits, cancel, image, error, judgeHeader);
  if (load == ImageLoad::Cancelled) {
    error.clear();
    return false;
  }
  if (load == ImageLoad::Failed) return false;
  return readAudioImage(path, image, out, info, error, cancel, limitSeconds);
}

bool readAudioImage(const std::string& name, const FileImage& image, AudioBuffer& out, AudioFileInfo& info,
                    std::string& error, const std::atomic<bool>* cancel, double limitSeconds) {
  out.clear();
  info = AudioFileInfo{};
  error.clear();
  // Set after the reset and before decoding, so the identity survives a failed read. So do the
  // format, channel count and rate, as far as readImage got; only the audio and `frames` are taken
  // back.
  info.identity = image.identity;

  const bool ok = readImage(name, image, out, info, error, cancel, limitSeconds);
  if (!ok) {
    out.clear();
    info.frames = 0;
  }
  return ok;
}

}  // namespace zd
