#pragma once
// The whole file held in memory: the decoders read from this image, never from disk.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "zuzo/file/AudioReadLimits.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/HeaderBytes.hpp"

namespace zd {

struct FileImage {
  struct Free {
    void operator()(unsigned char* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<unsigned char, Free> bytes;
  std::size_t size = 0;
  FileIdentity identity;  // of the file that was opened
};

enum class ImageLoad { Loaded, Failed, Cancelled };

// Looks at the open file once its size has passed the limits, before any block is allocated
// for it; false refuses the file, with its sentence in `error`.
using ImageGate = std::function<bool(const HeaderBytes& file, std::string& error)>;

// Opens the file, checks its size against the limits, lets `gate` (when given) look at it,
// allocates a zeroed block of that size and fills it in pieces, testing `cancel` before
// each. On Failed `error` holds the sentence; on Cancelled it is untouched. The file is
// closed on every path.
ImageLoad loadFileImage(const std::string& path, const AudioReadLimits& limits, const std::atomic<bool>* cancel,
                        FileImage& image, std::string& error, const ImageGate& gate = {});

}  // namespace zd
