#pragma once
// Which decoder a file goes to. The first bytes decide; the extension decides only when
// they do not (and for files under 12 bytes).
#include <cstddef>
#include <string>
#include <string_view>

namespace zd {

enum class AudioFileKind { Wav, Aiff, Mp3, Flac, Unsupported, Unrecognised };

// The text after the last '.' anywhere in the path (the search does not stop at '/'),
// lower-cased; empty when the path holds no '.'.
std::string audioFileExtension(std::string_view path);

AudioFileKind chooseAudioFileKind(const unsigned char* data, std::size_t size, std::string_view path);

}  // namespace zd
