#pragma once
// Reading a vocal file (WAV with RF64/RIFX/BWF/W64, AIFF and AIFF-C, MP3, FLAC) into
// planar float audio of one or two channels. Every failure ends in one fixed sentence.
//
// Threads: runs on its caller's thread (the Vora worker, the learn-from-file reader, the
// master file worker) and keeps no state between calls, so several reads may run at once.
// The only shared object is the caller's cancel flag, which other threads may raise at any
// time; it is tested before every 4 MiB piece of the file and before every decoded chunk.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/AudioFileImage.hpp"
#include "zuzo/file/AudioReadLimits.hpp"
#include "zuzo/file/FileIdentity.hpp"

namespace zd {

// What the reader reports about the file itself.
struct AudioFileInfo {
  std::string format;          // "WAV", "AIFF", "MP3" or "FLAC"; empty until the kind is known
  std::uint32_t channels = 0;  // the file's own channel count, 1..64 (the buffer keeps at most 2)
  double sampleRate = 0.0;     // Hz
  std::uint64_t frames = 0;    // frames actually decoded; 0 after any failure
  // The header's length was never filled in (a recording stopped before its writer went
  // back, a file written to a pipe): everything the file holds was read, and a cut file may
  // not be told from a whole one. Callers say so (audioFileNote).
  bool lengthUnfilled = false;
  FileIdentity identity;       // of the file that was opened and read
};

// What a caller tells the user about a file it read, beside the audio; null when nothing.
const char* audioFileNote(const AudioFileInfo& info);

// Reads the whole file at `path` into `out`. `limitSeconds` is the length limit at 48 kHz
// (above 48 kHz it shrinks in proportion; callers pass 1200). Returns false on failure with a
// sentence in `error`, or on cancellation with `error` empty; `out` is then empty. A file
// whose header alone refuses it (a declared length over the limit, data declared past its
// end) is refused before it is loaded.
bool readAudioFile(const std::string& path, AudioBuffer& out, AudioFileInfo& info, std::string& error,
                   const std::atomic<bool>* cancel, double limitSeconds);

bool readAudioFile(const std::string& path, AudioBuffer& out, AudioFileInfo& info, std::string& error,
                   const std::atomic<bool>* cancel, double limitSeconds, const AudioReadLimits& limits);

// Decodes a file already held in memory, as readAudioFile does once the file is loaded;
// `name` stands for the file's path where the kind is told by its extension. The same
// result, sentences and emptied `out` on failure; `info.identity` is the image's.
bool readAudioImage(const std::string& name, const FileImage& image, AudioBuffer& out, AudioFileInfo& info,
                    std::string& error, const std::atomic<bool>* cancel, double limitSeconds);

}  // namespace zd
