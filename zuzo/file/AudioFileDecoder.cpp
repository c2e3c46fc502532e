/*
 * Feeds libsndfile from memory through callbacks that share one ImageCursor: a read copies from
 * the image, lays the header patch over the copy and moves the position on. openDecoder rewinds
 * that cursor, opens the handle, then checks that the container found suits the requested kind
 * before it fills the facts. The caller gets either a live handle with facts, or an empty handle
 * with a sentence in error.
 */
#include "zuzo/file/AudioFileDecoder.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "zuzo/Texts.hpp"

namespace zd {

namespace {

std::mutex& sndfileOpenMutex() {
  static std::mutex m;
  return m;
}

sf_count_t imageLength(void* user) { return static_cast<ImageCursor*>(user)->size; }

sf_count_t imageSeek(sf_count_t offset, int whence, void* user) {
  auto* c = static_cast<ImageCursor*>(user);
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = c->position; break;
    case SEEK_END: base = c->size; break;
    default: return -1;
  }
  // A damaged header can ask for any offset: one before the start or past what a position
  // can hold is refused, as a file's seek refuses it.
  if (offset < 0 && base + offset < 0) return -1;
  // Tested by subtraction, because base + offset would itself overflow, which is undefined for a
  // signed type. A position past the end is allowed; imageRead then returns 0.
  if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) return -1;
  c->position = base + offset;
  return c->position;
}

sf_count_t imageRead(void* ptr, sf_count_t count, void* user) {
  auto* c = static_cast<ImageCursor*>(user);
  if (count <= 0 || c->position >= c->size) return 0;
  // With size 100, position 90 and count 64 this gives 10, so a read near the end comes back
  // short.
  const sf_count_t n = std::min(count, c->size - c->position);
  std::memcpy(ptr, c->data + c->position, static_cast<std::size_t>(n));
  // The patch changes only the decoder's copy, never the image. It needs the position these bytes
  // came from, so it must run before the position moves on.
  if (c->patch != nullptr) {
    c->patch->apply(static_cast<std::uint64_t>(c->position), static_cast<unsigned char*>(ptr), static_cast<std::size_t>(n));
  }
  c->position += n;
  return n;
}

sf_count_t imageWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t imageTell(void* user) { return static_cast<ImageCursor*>(user)->position; }

bool majorTypeMatches(AudioFileKind kind, int format) {
  // The mask drops the sample encoding and byte order, so 16-bit and float WAV files compare
  // alike.
  const int major = format & SF_FORMAT_TYPEMASK;
  switch (kind) {
    case AudioFileKind::Wav:
      return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
             major == SF_FORMAT_W64;
    case AudioFileKind::Aiff: return major == SF_FORMAT_AIFF;
    case AudioFileKind::Mp3: return major == SF_FORMAT_MPEG;
    case AudioFileKind::Flac: return major == SF_FORMAT_FLAC;
    default: return false;
  }
}

}  // namespace

const char* decoderRefusal(AudioFileKind kind) {
  switch (kind) {
    case AudioFileKind::Wav: return zuzo::texts::kBadWav;
    case AudioFileKind::Aiff: return zuzo::texts::kBadAiff;
    case AudioFileKind::Mp3: return zuzo::texts::kBadMp3;
    case AudioFileKind::Flac: return zuzo::texts::kBadFlac;
    default: return zuzo::texts::kNotRecognised;
  }
}

SndfileHandle openDecoder(ImageCursor& cursor, AudioFileKind kind, DecoderFacts& facts, std::string& error) {
  SF_VIRTUAL_IO io{imageLength, imageSeek, imageRead, imageWrite, imageTell};
  // Clearing the facts and rewinding first lets a cursor be used for another open, and a failed
  // open leaves zeros behind.
  facts = DecoderFacts{};
  cursor.position = 0;
  SF_INFO sfinfo{};
  SndfileHandle handle;
  bool outOfMemory = false;
  {
    std::lock_guard<std::mutex> lock(sndfileOpenMutex());
    handle.reset(sf_open_virtual(&io, SFM_READ, &sfinfo, &cursor));
    if (!handle) {
      // libsndfile keeps no public code for this; its sentence is the only sign.
      const char* why = sf_error_number(sf_error(nullptr));
      outOfMemory = why != nullptr && std::strstr(why, "malloc") != nullptr;
    }
  }
  if (!handle) {
    error = outOfMemory ? zuzo::texts::kNoMemoryToDecode : decoderRefusal(kind);
    return handle;
  }
  if (!majorTypeMatches(kind, sfinfo.format)) {
    error = decoderRefusal(kind);
    // Closes the stream, so the handle returned below is empty like that of a failed open.
    handle.reset();
    return handle;
  }
  facts.channels = sfinfo.channels;
  facts.sampleRate = sfinfo.samplerate;
  // FLAC without a declared total reports the largest count; that means unknown.
  if (sfinfo.frames > 0 && sfinfo.frames != SF_COUNT_MAX) {
    facts.knownFrames = static_cast<std::uint64_t>(sfinfo.frames);
  }
  return handle;
}

}  // namespace zd
