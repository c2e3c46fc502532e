#pragma once
// Saving an AudioBuffer as a RIFF/WAVE file: 16-bit PCM with triangular dither, 24-bit PCM
// or 32-bit IEEE float. PCM files hold the fmt and data chunks alone (a 44-byte header); a
// float file's fmt chunk carries its extension size of 0 and a fact chunk with the frame count
// stands before the data (a 58-byte header).
//
// The file is written whole to a fresh temporary file beside the target ("<target>.tesk-part"),
// flushed to disk and then moved to the target's name (see SourceSafeReplace), so a failed
// save leaves an existing target as it was and removes the temporary file. Runs on its caller's thread (the Vora
// worker or the master file worker) and touches only its own file.
#include <cstdint>
#include <span>
#include <string>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/FileIdentity.hpp"

namespace zd {

// The largest data chunk a RIFF size field can describe with room for the header.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFF00ull;

// `bits` 16, 24 or 32; any other value writes 24. On failure `error` holds the sentence;
// on success it is left untouched.
bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error);

// The same, refusing to replace the file `neverReplace` under any name: the move into place
// never lands on it, so a rename made between the caller's check and the end of the save,
// even one racing the move itself, cannot slip through.
bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error,
                  const FileIdentity& neverReplace);

// The same for every file a run read (a take, a reference, a settings file): none of them
// is replaced, whichever of them was renamed to `path` in the meantime.
bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error,
                  std::span<const FileIdentity> neverReplace);

// What every save does first: removes the part files that saves to `target` left behind (a
// save killed mid-write, a crash, a power cut), those whose lock no process holds. Only part
// files: a file set aside by an exchange that a crash cut short is never taken.
void removeStalePartFiles(const std::string& target);

// The same with the data-size limit as a parameter, so the limit can be tried on a small buffer.
bool writeWavFile(const std::string& path, const AudioBuffer& audio, int bits, std::string& error,
                  std::uint64_t maxDataBytes, std::span<const FileIdentity> neverReplace = {});

}  // namespace zd
