/*
 * Checks a save order against the result on show and the loaded source, and only then writes the
 * WAV file; a refusal leaves its sentence in the error.
 */
#include "zuzo/JobWorker.hpp"

#include "zuzo/Texts.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd::prep {

bool writeOrderedSave(const PlaybackBlock* current, bool isCurrent, const SaveOrder& order,
                      const std::string& sourcePath, const FileIdentity& source, const JobSentences& sentences,
                      std::string& error) {
  if (current == nullptr || !isCurrent) {
    // A missing block takes precedence over an outdated generation when choosing the sentence.
    error = current == nullptr ? sentences.nothingToSave : sentences.resultChanged;
    return false;
  }
  // Writing over the loaded file would destroy the unprocessed original.
  if (isLoadedSource(order.path, sourcePath, source)) {
    error = zuzo::texts::kSourceNeverOverwritten;
    return false;
  }
  return writeWavFile(order.path, current->audio, order.bits, error, source);
}

}  // namespace zd::prep
