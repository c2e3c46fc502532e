#pragma once
// A file's audio made into the mono take the listen capture makes of it: a capture restarted
// for the file's rate, fed in 1024-frame blocks and closed with 256 frames of silence (rates
// above 50 kHz are decimated as the capture decimates them).
#include <string>
#include <vector>

#include "zuzo/file/FileIdentity.hpp"

namespace zd::learntool {

struct CapturedTake {
  std::vector<float> samples;
  double rate = 0.0;
  FileIdentity identity;  // of the file that was read
};

// Reads path and captures it; false with the reason in `error` when the file cannot be read or
// holds too little voice.
bool captureFile(const std::string& path, CapturedTake& out, std::string& error);

}  // namespace zd::learntool
