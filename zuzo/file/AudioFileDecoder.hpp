#pragma once
// libsndfile opened over a file image in memory, for one decoder kind.
//
// libsndfile reports a failed open through process-wide state (its last error and the
// header log), so every open and its error query run under one process-wide mutex; reads
// and closes of an open handle touch only that handle and need no lock.
#include <cstdint>
#include <memory>
#include <string>

#include <sndfile.h>

#include "zuzo/file/AudioFileImage.hpp"
#include "zuzo/file/AudioFileKind.hpp"
#include "zuzo/file/HeaderBytes.hpp"

namespace zd {

struct SndfileCloser {
  void operator()(SNDFILE* f) const noexcept { sf_close(f); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// The read position over the image; it must outlive the handle opened on it, as must the
// patch, whose bytes the decoder reads in place of the image's.
struct ImageCursor {
  const unsigned char* data = nullptr;
  sf_count_t size = 0;
  sf_count_t position = 0;
  const HeaderPatch* patch = nullptr;
};

struct DecoderFacts {
  int channels = 0;
  int sampleRate = 0;
  std::uint64_t knownFrames = 0;  // 0 when the stream does not declare its length
};

// The kind's sentence for a file its decoder refuses or fails on midway (a damaged file).
const char* decoderRefusal(AudioFileKind kind);

// Opens the image as `kind` (Wav, Aiff, Mp3 or Flac). The stream libsndfile finds must
// be of that kind (WAV also takes WAVEX, RF64 and W64), else the kind's refusal sentence
// is set; a failed internal allocation gives the decode-memory sentence.
SndfileHandle openDecoder(ImageCursor& cursor, AudioFileKind kind, DecoderFacts& facts, std::string& error);

}  // namespace zd
