#pragma once
// The length a file's own header declares, where it declares one firmly, so a file that
// ends well before it (cut off in a copy, a download or a crash) is refused as damaged
// instead of loading as its first seconds.
//
// Firm declarations: a WAV's data chunk size (RIFF, not 0 or the "unknown" 0xFFFFFFFF a live
// recorder leaves), a FLAC stream's total samples, and an MP3's frame count in its Xing or
// Info frame (without one, an MP3's length is only an estimate from its size).
//
// Threads: plain functions on the caller's thread.
#include <cstddef>
#include <cstdint>

#include "zuzo/file/AudioFileKind.hpp"

namespace zd {

// Frames the header declares; 0 when it declares none firmly. `decoderFrames` is the count
// the decoder took from the header (for FLAC and for an MP3 with a Xing or Info frame).
std::uint64_t declaredFrames(const unsigned char* data, std::size_t size, AudioFileKind kind,
                             std::uint64_t decoderFrames);

// True when `decoded` falls short of `declared` by more than 2 % and by more than one of
// the format's frames: ordinary files whose header is a little off (an MP3's encoder delay
// and padding, a rounded count) still load.
bool endsBeforeItsHeaderSays(std::uint64_t declared, std::uint64_t decoded, AudioFileKind kind);

}  // namespace zd
