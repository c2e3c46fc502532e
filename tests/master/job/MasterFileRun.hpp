#pragma once
// Songs made by sox for the file tests, and a run of the built master-file on one of them:
// the saved master is then read back by the outside meters of OutsideMeters.hpp.
#include <string>

#include "support/TestSupport.hpp"

namespace zd::test {

inline const std::string& masterFileTool() {
  static const std::string path = std::string(ZD_TEST_BUILD_DIR) + "/../tools/master-file";
  return path;
}

// Runs master-file IN OUT ARGS; its exit status in `status`, stdout and stderr together.
inline std::string runMasterFile(const std::string& in, const std::string& out, const std::string& args,
                                 int& status) {
  return captureCommand(quoted(masterFileTool()) + " " + quoted(in) + " " + quoted(out) + " " + args + " 2>&1",
                        &status);
}

// A mix of drums, bass and pads from sox synth (fixed noise, -R), `seconds` long at 44.1 kHz
// stereo: a kick every half second, a noise hat on the off-beats, a 55 Hz bass and a pad
// chord. `tail` shapes its loudness over time (sox effects after the mix). False when sox
// failed.
inline bool makeMix(const std::string& dir, const std::string& name, double seconds, const std::string& tail) {
  const std::string s = std::to_string(seconds);
  const std::string beats = std::to_string(static_cast<int>(seconds * 2.0) - 1);
  const std::string make =
      "cd " + quoted(dir) +
      " && sox -R -n -r 44100 -c 2 kick.wav synth 0.15 sine 90-40 fade 0 0.15 0.12 pad 0 0.35 repeat " + beats +
      " && sox -R -n -r 44100 -c 2 hat.wav synth 0.05 whitenoise highpass 6000 fade 0 0.05 0.04 pad 0.25 0.2 repeat " +
      beats + " && sox -R -n -r 44100 -c 2 bass.wav synth " + s + " sine 55 tremolo 2 50" +
      " && sox -R -n -r 44100 -c 2 pad.wav synth " + s + " sine 220 sine 277 sine 330 remix 1,2 1,2 gain -6" +
      " && sox -R -m -v 0.5 kick.wav -v 0.3 hat.wav -v 0.25 bass.wav -v 0.2 pad.wav -b 24 " + quoted(name) +
      " trim 0 " + s + " " + tail + " && rm kick.wav hat.wav bass.wav pad.wav";
  return runCommand(make) == 0;
}

}  // namespace zd::test
