#pragma once
// zd::master::FileEngine: masters one song file held in memory. analyze checks and measures
// the decoded song; render builds the chain for it, fits the loudness over the whole song,
// renders it, measures the result and writes the report into a FileResult.
//
// Threads: owned by the master file job and used on its worker thread only. Progress and
// cancellation come through a zd::prep::Progress whose flags other threads raise. The
// source buffer is also read by the audio side through a published playback record, so it
// is never changed while a record pointing at it is published. A mono song stays one channel
// up to its master: it is measured as two equal channels would be and runs through the chain
// once, so its master's two channels hold the bits of the first of two equal channels.
#include <cstdint>
#include <string>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/engine/Engine.hpp"
#include "master/Measurement.hpp"
#include "master/Prefs.hpp"
#include "master/Records.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/VoraSettings.hpp"

namespace zd::master {

// What one render produces.
struct FileResult {
  AudioBuffer rendered;  // the source's rate, 2 channels
  Measurement inputMeasurement;
  Measurement outputMeasurement;
  ChainSettings settings;
  std::vector<ReportLine> report;
  float loudnessChange = 0.0f;  // output minus input integrated loudness, LU
  double sourceSampleRate = 48000.0;
  int32_t sourceChannels = 2;
};

class FileEngine {
 public:
  // Frames the analyzer is fed at a time (progress is reported after each).
  static constexpr int32_t kMeasureBlock = 16384;
  // Frames rendered between two progress reports, and the engine's block within them.
  static constexpr int32_t kRenderChunk = 4096;
  static constexpr int32_t kRenderBlock = 256;
  // Samples past the limiter's look-ahead that the chain's output trails its input by (the
  // glue's oversampling; none when the glue is left out).
  static constexpr int32_t kExtraLatency = Engine::kGlueDelay;

  // Takes the samples out of `decoded` (left empty) and measures them. False with the
  // sentence in `error` when the song cannot be mastered, or with `error` untouched when
  // cancelled or stopped; the engine is then empty.
  bool analyze(AudioBuffer& decoded, std::string& error, const prep::Progress& progress);

  // False when no analysed song is held or when cancelled or stopped; the song stays.
  // A failed allocation propagates.
  bool render(const Prefs& prefs, FileResult& result, const prep::Progress& progress) const;

  // Back to no song, memory given back.
  void clear() noexcept;

  bool analysed() const noexcept { return analysed_; }
  const AudioBuffer& source() const noexcept { return source_; }
  const Measurement& inputMeasurement() const noexcept { return input_; }
  int32_t sourceChannels() const noexcept { return sourceChannels_; }

 private:
  bool analysed_ = false;
  AudioBuffer source_;
  Measurement input_;
  int32_t sourceChannels_ = 0;
  // The song as read starts and ends near silence (before its offset came off).
  bool startsQuiet_ = false;
  bool endsQuiet_ = false;
};

}  // namespace zd::master
