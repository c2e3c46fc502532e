#pragma once
// The analysis of one mono vocal take: frame classes, voice, noise and breath
// levels, pitch statistics, spectra on a semitone band grid, the sibilance
// region, fixed resonances, crest factor and loudness spread.
//
// Threads: analyzeTake is a pure function. It keeps no shared or static state,
// so calls may run at the same time on different threads, each with its own
// record. It allocates its buffers once per call; an allocation failure
// propagates as std::bad_alloc with every buffer of the call released and the
// caller's floating-point mode restored.
#include <cstdint>
#include <vector>

#include "analysis/FrameSplit.hpp"

namespace zd::analysis {

// One byte per analysis frame.
enum class FrameClass : std::uint8_t {
  Silent = 0,    // at or under the loudness gate, or a steady non-voice tone on the noise floor
  Voiced = 1,    // periodic voice with a plausible pitch and little high-frequency energy
  Sibilant = 2,  // loud, non-voiced, high-frequency dominated
  Breath = 3,    // noise-like, quiet unvoiced frame next to the voice
  Unvoiced = 4,  // any other sounding frame
};

inline constexpr std::uint8_t classByte(FrameClass c) noexcept { return static_cast<std::uint8_t>(c); }

// A narrow peak that stays put when the pitch moves: four floats in this order.
struct ResonancePeak {
  float frequency = 0.0f;   // Hz
  float depth = 0.0f;       // dB of cut to apply, positive
  float q = 0.0f;           // 3..10
  float prominence = 0.0f;  // dB above the broad spectral trend
};
static_assert(sizeof(ResonancePeak) == 4 * sizeof(float));

// Levels are 10 log10 of a mean square (full scale = 0 dB); loudness values are
// K-weighted with the -0.691 dB offset. The defaults are what a record that the
// analyzer leaves unfilled carries.
struct TakeAnalysis {
  bool valid = false;             // at least 20 frames counted Voiced
  double sampleRate = 48000.0;    // Hz, rate of the analysed samples
  std::int64_t sampleCount = 0;   // samples analysed
  float seconds = 0.0f;           // count / rate
  float soundingSeconds = 0.0f;   // own class not Silent, x hop / rate
  float voicedSeconds = 0.0f;     // counted Voiced (given or own classes), x hop / rate
  float voiceLoudness = -30.0f;   // median K-weighted loudness of own-Voiced frames (dB)
  float voiceLevel = -30.0f;      // median RMS level of own-Voiced frames (dB)
  float noiseLevel = -90.0f;      // median RMS level of silent frames, or a fallback (dB)
  float breathLevel = -60.0f;     // median RMS level of the kept breath frames (dB)
  float breathLevelHigh = -60.0f; // 80th percentile of the same list (dB)
  std::int32_t breathEvents = 0;
  std::vector<std::uint8_t> breathFrames;  // per frame, 1 on the Breath frames of a counted event
  float f0Median = 0.0f;          // Hz, gated periodic frames
  float f0P5 = 0.0f;              // Hz, own-Voiced frames
  float f0P10 = 0.0f;
  float f0P90 = 0.0f;
  std::vector<float> bandCentres;       // 50 2^(k/12) Hz up to min(0.46 rate, 20 kHz)
  std::vector<float> longTermSpectrum;  // dB re its level at 1 kHz
  std::vector<float> harmonicEnvelope;  // dB, -200 where too few frames
  std::vector<float> toneSpectrum;      // envelope below the crossover, long-term above
  std::vector<float> noiseSpectrum;     // dB, same 1 kHz reference as longTermSpectrum
  float upperLimit = 8000.0f;           // Hz; 2000 in a valid record without a clear band
  float sibilanceFrequency = 6500.0f;   // Hz
  float essVsVoice = 0.0f;              // dB
  std::int32_t sibilantFrames = 0;
  std::vector<ResonancePeak> resonances;  // up to three
  float crest = 10.0f;                  // dB
  float loudnessSpread = 6.0f;          // LU
  std::int32_t frameLength = 4096;
  std::int32_t hop = 2048;
  std::vector<std::uint8_t> frameClasses;  // the analyzer's own FrameClass per frame
  std::vector<std::uint8_t> vowelFrames;   // per frame, 1 on the frames whose spectra the vowel mean sums
  std::vector<float> sibilanceEnergy;      // per frame, linear power around sibilanceFrequency

  TakeAnalysis() = default;
  TakeAnalysis(const TakeAnalysis&) = default;
  TakeAnalysis(TakeAnalysis&&) noexcept = default;
  TakeAnalysis& operator=(const TakeAnalysis&) = default;
  // Copies the scalars and moves the vectors; the target's old buffers are freed.
  TakeAnalysis& operator=(TakeAnalysis&&) noexcept = default;
  ~TakeAnalysis() = default;
};

// Analyses count mono samples at sampleRate. givenClasses (may be null) replaces
// the analyzer's own classes where frames are counted, but only when its size
// equals the frame count; the own classes are always computed and stored.
// A take shorter than four frames, or with fewer than 20 counted voiced frames,
// comes back with valid false: callers test valid.
//
// split (may be null; analysis/FrameSplit.hpp) runs the analyzer's frame-wise work, whose
// frames do not depend on each other.
TakeAnalysis analyzeTake(const float* samples, std::int64_t count, const std::vector<std::uint8_t>* givenClasses,
                         double sampleRate, const FrameSplit* split = nullptr);

// Analyses another render of a take (the take through a chain, in step with it) on the take's
// own frames: take's frame classes are the given classes, and the vowel mean sums the take's
// vowel frames where that record has them for every frame. Which frames read as steady vowels
// depends on the sound, and the vowels' formants differ by several dB around 1-3 kHz, so two
// renders read each on its own vowels differ by more than their tone does.
TakeAnalysis analyzeOnFramesOf(const float* samples, std::int64_t count, const TakeAnalysis& take,
                               double sampleRate, const FrameSplit* split = nullptr);

}  // namespace zd::analysis
