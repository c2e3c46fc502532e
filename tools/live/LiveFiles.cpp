/*
 * Loads the audio a live tool plays and names and writes the WAV it records. open must come first,
 * since it fills the paths and the input the other two methods go by. An empty inputPath stands
 * for no input throughout: the rate check then passes and the recording is written without an
 * identity.
 */
#include "tools/live/LiveFiles.hpp"

#include <cstdio>

#include "host/FilePanel.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd::live {

bool LiveFiles::open(const Options& o, std::string& why) {
  inputPath = o.input;
  if (!inputPath.empty()) {
    std::string error;
    if (!readAudioFile(inputPath, input, inputInfo, error, nullptr, 1200.0)) {
      why = inputPath + ": " + error;
      return false;
    }
    if (const char* note = audioFileNote(inputInfo)) std::fprintf(stderr, "%s: %s\n", inputPath.c_str(), note);
  }
  if (!o.output.empty()) {
    outputPath = DISTRHO::pathWithExtension(o.output, ".wav", {"wav", "wave"});
    // Checked on the final name, because settling the extension can turn a different name into the
    // input's.
    if (!inputPath.empty() && isSameFile(inputPath, outputPath)) {
      why = zuzo::texts::kSourceNeverOverwritten;
      return false;
    }
  }
  return true;
}

bool LiveFiles::inputMatches(double serverRate, std::string& why) const {
  // The rates must be equal, as playback copies frame for frame: 44100 against 48000 is refused.
  if (inputPath.empty() || input.sampleRate == serverRate) return true;
  why = inputPath + " is at " + std::to_string(static_cast<long>(input.sampleRate)) + " Hz; the server runs at " +
        std::to_string(static_cast<long>(serverRate)) + " Hz";
  return false;
}

bool LiveFiles::writeOutput(const AudioBuffer& recording, std::string& error) const {
  return inputPath.empty() ? writeWavFile(outputPath, recording, 32, error)
                           : writeWavFile(outputPath, recording, 32, error, inputInfo.identity);
}

}  // namespace zd::live
