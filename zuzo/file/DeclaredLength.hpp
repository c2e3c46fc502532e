#pragma once
// The length a file's own header declares, read by our own parse of each container, never
// trusted as a size to allocate: so that a file that ends before it (cut off in a copy, a
// download or a crash) is refused as damaged instead of loading as its first seconds, a file
// declared longer than the limit is refused before it is read, and the placeholders that
// recorders write before they know the length load whatever the file holds.
//
// Exact declarations: a WAV's data size (RIFF and RIFX; RF64 and BW64 by their ds64 chunk;
// Wave64's data chunk), AIFF's and AIFF-C's frame count in COMM, FLAC's total samples. A whole
// file may lack one block or frame of them (a writer stopped between two). An MP3's frame
// count in its Xing or Info frame is only close: its encoder delay and padding are taken off
// by the decoder, so 2 % may be missing.
//
// Threads: plain functions on the caller's thread.
#include <cstdint>

#include "zuzo/file/AudioFileKind.hpp"
#include "zuzo/file/HeaderBytes.hpp"

namespace zd {

struct DeclaredLength {
  // The stream as the header describes it; 0 where the header was not read this far.
  int channels = 0;
  int sampleRate = 0;
  // The frames the header declares exactly, or where it left a placeholder, the frames the
  // file holds; 0 when neither is known from the header (a compressed encoding, a stream that
  // does not say, an MP3).
  std::uint64_t frames = 0;
  // How many of `frames` a whole file may lack.
  std::uint64_t slackFrames = 0;
  // The header's length was never filled in (a recording stopped before its writer could go
  // back, a file written to a pipe): what the file holds is read, and where the data's own
  // size is a placeholder too, nothing tells a cut.
  bool unfilled = false;
  // The data the header declares runs past the end of the file by more than one block.
  bool cut = false;
  // An MP3 whose Xing or Info frame counts its frames: the decoder's count is close.
  bool mp3FrameCount = false;
  // What the decoder is shown in place of placeholders it would read as "no audio", and of
  // list chunks it would walk for ever.
  HeaderPatch patch;
  // The header holds more broken list chunks than the patch can hide from the decoder.
  bool unsafeHeader = false;
};

// Reads the declaration of a file of `kind` from its bytes.
DeclaredLength declaredLength(const HeaderBytes& bytes, AudioFileKind kind);

// True when `decoded` frames fall short of what the header declares by more than it allows.
// `decoderFrames` is the count the decoder took from the header (for an MP3).
bool endsBeforeItsHeaderSays(const DeclaredLength& declared, std::uint64_t decoderFrames, std::uint64_t decoded,
                             AudioFileKind kind);

// The readers of each container, for declaredLength.
std::uint64_t id3TagSize(const HeaderBytes& bytes);  // of an ID3v2 tag at the start; 0 without one
DeclaredLength riffLength(const HeaderBytes& bytes);  // RIFF, RIFX, RF64, BW64 and Wave64
DeclaredLength aiffLength(const HeaderBytes& bytes);  // AIFF and AIFF-C
DeclaredLength flacLength(const HeaderBytes& bytes);
// Shows the decoder each LIST or INFO chunk outside the audio (bytes audioBegin..audioEnd)
// whose walk would jump backwards as JUNK (RiffListGuard.cpp).
void hideBrokenLists(const HeaderBytes& bytes, std::uint64_t audioBegin, std::uint64_t audioEnd, bool bigEndian,
                     DeclaredLength& d);

}  // namespace zd
