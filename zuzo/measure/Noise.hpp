#pragma once
// How loud the background of a take is against the voice, whether it is a
// steady noise, and the DC and rumble filter the clean-up runs first.
//
// Levels are the 10 ms block levels of a mono signal from blockLevelsDb, in dB;
// one block is blockSize samples.
//
// Threads: plain functions without state, run on the Vora worker; each
// allocates only its own working vectors (an allocation failure reaches the
// caller).
#include <cstdint>
#include <cstddef>
#include <vector>

#include "dsp/filters/BiquadSection.hpp"

#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

struct NoiseEstimate {
  bool measured = false;   // enough material near the voice to judge the background
  bool steady = false;     // level and spectral shape hardly change between the pauses
  float noiseDb = -180.0f; // background level
  float voiceDb = -120.0f; // level of the loud blocks
  float marginDb = 3.5f;   // how far above noiseDb a block may lie and still be background: 1..3.5
};

struct NoiseSteadiness {
  std::int32_t pieces = 0;            // background pieces examined
  std::int32_t noiseBlocks = 0;       // blocks in background runs of at least 8 blocks
  float levelSpreadDb = 0.0f;         // spread of the pieces' mean levels
  float slopeDb = 0.0f;               // median drift of the level within a piece
  float bandDeviationMeanDb = 0.0f;   // mean over the bands of a band's relative-level deviation
  float bandDeviationMaxDb = 0.0f;    // the largest such deviation
};

// Mean removal, then a 45 Hz second-order high-pass, on every channel in place.
void removeDcAndRumble(AudioBuffer& audio);
// That high-pass at a rate.
BiquadCoeffs rumbleCut(double sampleRate) noexcept;

// removeDcAndRumble of one channel's first `frames` samples a piece at a time: made from
// them all (their mean), then fed them in order.
class DcAndRumbleCut {
 public:
  DcAndRumbleCut(const float* channel, std::size_t frames, double sampleRate);
  void run(float* x, std::size_t count) noexcept;

 private:
  double mean_ = 0.0;
  BiquadSection rumble_;
};

// mono (may be null) holds the samples the levels were taken from; it lets the
// estimate compare the spectral shape of the pauses. It is passed with its
// length so that no read can run past its end.
NoiseEstimate estimateNoiseAndVoice(const std::vector<float>& levels, const std::vector<float>* mono, int blockSize,
                                    double sampleRate);

// The background runs around floorDb (from floorDb - 6 to floorDb + marginDb),
// cut into pieces of about 40 blocks: how much their levels, drifts and band
// shapes differ.
NoiseSteadiness bandSpectra(const std::vector<float>& levels, const std::vector<float>* mono, int blockSize,
                            double sampleRate, float floorDb, float marginDb);

// The six thresholds a steady background passes.
bool isSteadyBackground(const NoiseSteadiness& s) noexcept;

}  // namespace zd::prep
