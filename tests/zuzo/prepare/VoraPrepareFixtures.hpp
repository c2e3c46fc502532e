#pragma once
// Takes for the preparation tests: the shared spoken take (support/SpokenTake.hpp) read
// back through the file reader, and the loudness reference.
#include <ebur128.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/SpokenTake.hpp"
#include "support/VoiceGenerator.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd::test {

// A generated voice take; a stereo one keeps two channels in the preparation: the right is
// the voice at 0.6 with a second, lower voice (seed 11, 110-180 Hz) at 0.5.
inline AudioBuffer generatedTake(VoiceOptions o, bool stereo) {
  const VoiceTake voice = makeVoice(o);
  AudioBuffer take;
  take.sampleRate = o.rate;
  take.channels = stereo ? 2 : 1;
  take.left = voice.samples;
  if (stereo) {
    o.seed = 11;
    o.lowHz = 110.0;
    o.highHz = 180.0;
    const VoiceTake other = makeVoice(o);
    take.right.resize(take.left.size());
    for (std::size_t i = 0; i < take.right.size(); ++i) take.right[i] = 0.6f * take.left[i] + 0.5f * other.samples[i];
  }
  return take;
}

inline bool readTake(const std::string& path, AudioBuffer& out) {
  AudioFileInfo info;
  std::string error;
  return readAudioFile(path, out, info, error, nullptr, 1200.0);
}

// Integrated loudness and true peak (dBTP) by libebur128, channels summed as BS.1770 does.
inline void referenceLoudness(const AudioBuffer& audio, double& lufs, double& truePeakDb) {
  const unsigned channels = audio.channels == 2 ? 2u : 1u;
  ebur128_state* st = ebur128_init(channels, static_cast<unsigned long>(audio.sampleRate),
                                   EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
  std::vector<float> interleaved(audio.left.size() * channels);
  for (std::size_t i = 0; i < audio.left.size(); ++i) {
    interleaved[i * channels] = audio.left[i];
    if (channels == 2) interleaved[i * 2 + 1] = audio.right[i];
  }
  ebur128_add_frames_float(st, interleaved.data(), audio.left.size());
  ebur128_loudness_global(st, &lufs);
  double peak = 0.0;
  for (unsigned c = 0; c < channels; ++c) {
    double p = 0.0;
    ebur128_true_peak(st, c, &p);
    peak = std::max(peak, p);
  }
  truePeakDb = 20.0 * std::log10(std::max(peak, 1e-15));
  ebur128_destroy(&st);
}

}  // namespace zd::test
