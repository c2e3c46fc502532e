#pragma once
// A spoken take made with espeak-ng and sox: sentences with pauses between them over a pink
// background, written as a mono 48 kHz float WAV. Shared by every test folder that needs real
// speech.
#include <cstdio>
#include <string>

#include "TestSupport.hpp"

namespace zd::test {

inline const char* spokenSentence(int i) {
  static const char* kLines[] = {
      "The morning light comes slowly over the quiet hills and the river.",
      "She sings a simple song about the sea, the sand and the summer sky.",
      "Every evening the little boat goes out beyond the harbour wall.",
      "Hold the long note softly, then let it fall away into silence.",
      "Seven silver swans are swimming past the sleeping station.",
      "We will walk together down the winding road until the dawn.",
  };
  return kLines[i % 6];
}

// Writes a mono 48 kHz float WAV of `sentences` spoken sentences, each followed by
// gapSeconds of pause, over pink noise of the given amplitude; "" when a tool failed.
// speaker: the espeak-ng voice ("en-us+f3" speaks an octave higher).
inline std::string makeSpokenTake(const std::string& dir, int sentences, double gapSeconds, double noiseAmplitude,
                                  const std::string& speaker = "en-us") {
  std::string list;
  for (int i = 0; i < sentences; ++i) {
    const std::string raw = dir + "/raw" + std::to_string(i) + ".wav";
    const std::string padded = dir + "/s" + std::to_string(i) + ".wav";
    const std::string speak = "espeak-ng -v " + speaker + " -s 150 -p " + std::to_string(35 + (i * 7) % 30) + " -w '" + raw +
                              "' '" + spokenSentence(i) + "'";
    if (runCommand(speak) != 0) return {};
    char pad[64];
    std::snprintf(pad, sizeof pad, "%.3f", gapSeconds);
    if (runCommand("sox -R '" + raw + "' -r 48000 -b 32 -e floating-point '" + padded + "' vol 0.5 pad 0 " + pad) != 0) {
      return {};
    }
    list += " '" + padded + "'";
  }
  const std::string voice = dir + "/voice.wav";
  const std::string noise = dir + "/noise.wav";
  const std::string take = dir + "/take.wav";
  char vol[64];
  std::snprintf(vol, sizeof vol, "%.6f", noiseAmplitude);
  if (runCommand("sox -R" + list + " '" + voice + "'") != 0) return {};
  if (runCommand("sox -R '" + voice + "' '" + noise + "' synth pinknoise vol " + vol) != 0) return {};
  if (runCommand("sox -R -m -v 1 '" + voice + "' -v 1 '" + noise + "' -b 32 -e floating-point '" + take + "'") != 0) {
    return {};
  }
  return take;
}

}  // namespace zd::test
