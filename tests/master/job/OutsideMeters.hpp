#pragma once
// Meters outside the program for the file tests: ffmpeg's BS.1770 loudness and true peak, and
// sox's sample peak after resampling to 384 kHz. A saved master is judged by these, never by
// the master's own analyser.
#include <cstdio>
#include <sstream>
#include <string>

#include "support/TestSupport.hpp"

namespace zd::test {

// The integrated loudness and the true peak ffmpeg's ebur128 prints in its summary.
inline bool ebur128(const std::string& path, double& loudness, double& truePeak) {
  const std::string text =
      captureCommand("ffmpeg -hide_banner -nostats -i " + quoted(path) + " -af ebur128=peak=true -f null - 2>&1");
  std::istringstream lines(text);
  std::string line;
  bool haveI = false, haveP = false;
  while (std::getline(lines, line)) {
    if (line.find('[') != std::string::npos) continue;  // the per-frame log
    if (std::sscanf(line.c_str(), " I: %lf LUFS", &loudness) == 1) haveI = true;
    if (std::sscanf(line.c_str(), " Peak: %lf dBFS", &truePeak) == 1) haveP = true;
  }
  return haveI && haveP;
}

// sox's sample peak in dBFS after resampling to 384 kHz (8x at 48 kHz); `effects` go before
// the resampling (a trim, for one stretch of the file).
inline double soxPeakAt8x(const std::string& path, const std::string& effects = "") {
  const std::string text = captureCommand("sox " + quoted(path) + " -n " + effects + " rate -v 384000 stats 2>&1");
  const std::size_t at = text.find("Pk lev dB");
  double peak = 100.0;
  if (at != std::string::npos) std::sscanf(text.c_str() + at, "Pk lev dB %lf", &peak);
  return peak;
}

}  // namespace zd::test
