#pragma once
// The files of a live tool: the input it plays in place of its input ports (at the server's
// rate) and the name its recording is written under (a WAV, never the input itself).
#include <string>

#include "tools/live/LiveOptions.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd::live {

struct LiveFiles {
  AudioBuffer input;  // empty without --input
  AudioFileInfo inputInfo;
  std::string inputPath;
  std::string outputPath;  // empty without --output

  // Reads the input and settles the output's name; false with the reason in `why`.
  bool open(const Options& o, std::string& why);
  // False with the reason in `why` when the input is at another rate than the server's.
  bool inputMatches(double serverRate, std::string& why) const;
  // Writes a recording as a 32-bit float WAV (carrying the input's identity when there is
  // one); false with the reason in `error`.
  bool writeOutput(const AudioBuffer& recording, std::string& error) const;
};

}  // namespace zd::live
