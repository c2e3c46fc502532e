#pragma once
// The header logo, a 512 x 512 RGBA PNG drawn by tools/make_logo at build time and
// compiled in as a byte array (resources/EmbedFile.cmake). No picture is kept in the
// source tree.
#include <cstddef>

namespace zd::resources {

extern const unsigned char kLogoPng[];
extern const std::size_t kLogoPngSize;

}  // namespace zd::resources
