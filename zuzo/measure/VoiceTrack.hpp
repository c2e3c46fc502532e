#pragma once
// The voice track: a take described frame by frame on a 10 ms grid (level,
// pitch, periodicity, brightness) and the marks the prepare stages steer by:
// which frames sound at all, which are voiced or sibilant, where the voice is,
// how it falls into phrases, and which stretches outside it are breaths,
// clicks or loud non-voice events. The track never changes audio.
//
// Threads: plain functions on the caller's thread (the Vora worker). trackVoice
// shares only the progress value and the give-up flags behind its Progress
// view; it allocates its own working vectors, and an allocation failure
// propagates to the job step that called it.
#include <cstdint>
#include <vector>

#include "zuzo/VoraSettings.hpp"

namespace zd::prep {

struct NoiseEstimate;

// Frame t covers samples [t hop, (t + 1) hop) of the mono signal; its centre
// sample is t hop + hop / 2. Every per-frame vector has frameCount entries once
// the track is built.
struct VoiceTrack {
  std::int32_t hop = 480;                    // samples per frame: max(1, lround(0.01 rate))
  std::int32_t frameCount = 0;
  std::vector<float> levelDb;                // blockLevelsDb of the mono signal, block hop
  std::vector<float> f0Hz;                   // 0 where not analysed or without pitch
  std::vector<float> aperiodicity;           // 1 where not analysed
  std::vector<float> hfRatio;                // share of 4.5 kHz..top in 80 Hz..top
  std::vector<std::uint8_t> active;          // carries sound (activity hysteresis)
  std::vector<std::uint8_t> voiced;
  std::vector<std::uint8_t> sibilant;
  std::vector<std::uint8_t> voiceRegion;     // voiced runs, surroundings, sibilant tails, bridges
  std::vector<std::uint8_t> breath;          // outside the voice region
  std::vector<std::uint8_t> click;           // outside the voice region
  std::vector<std::uint8_t> loudEvent;       // outside the voice region
  std::vector<std::int32_t> phraseIndex;     // phrase of each voice-region frame, -1 elsewhere
  std::int32_t phraseCount = 0;
  std::int32_t breathCount = 0;
  std::int32_t clickCount = 0;
  bool noiseMeasured = false;                // the level estimate's measured flag
  float noiseFloorDb = -120.0f;              // the level estimate's noise floor
  float voicedLevelDb = -20.0f;              // median level of clearly voiced frames
  float activityThresholdDb = -60.0f;
  float voicedSeconds = 0.0f;
  float voiceSeconds = 0.0f;
};

// Builds the track of a mono take. The level estimate gives the noise floor and
// the voice level the gates are set from; without one it is estimated from the
// frame levels themselves. Fewer than 8 frames leave the default track (sized
// to the frames) and return true. Progress is reported every 1024 frames; false
// only when the job was cancelled or stopped, the track then holding partial
// results.
bool trackVoice(double sampleRate, const std::vector<float>& mono, VoiceTrack& track, const Progress& progress,
                const NoiseEstimate* estimate);

// The marking half of trackVoice: from levelDb, f0Hz, aperiodicity, hfRatio and
// noiseFloorDb (all sized to frameCount) it sets voicedLevelDb,
// activityThresholdDb, every mark vector, the phrases, the counts and the
// seconds. voiceDb is the level estimate's voice level; the previous marks are
// overwritten.
void markVoiceFrames(VoiceTrack& track, float voiceDb, double sampleRate);

}  // namespace zd::prep
