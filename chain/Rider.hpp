#pragma once
// zd::chain::Rider: the chain's level rider. Only what the engine's latency bookkeeping and
// the owner's Tracking switch touch is here so far: its rate, its look-ahead and delay rings,
// and its detector state. The rider's processing joins it later.
#include <cstdint>
#include <vector>

namespace zd::chain {

struct Rider {
  double sampleRate = 48000.0;
  int32_t channels = 2;
  // Detector state.
  float loudness1 = 1e-6f;
  float loudness2 = 1e-6f;
  float gatePower = 0.0f;
  float gain = 0.0f;
  float wantedGain = 0.0f;
  int32_t silenceCounter = 0;
  int32_t window = 9600;
  int32_t voicedCounter = 0;
  int32_t lookahead = 0;  // samples of audio delay, 0 = none
  struct Ring {
    std::vector<float> data;
    uint32_t mask = 0;
    uint32_t index = 0;
  };
  Ring rings[2];

  // Allocates: rings of the smallest power of two >= 16 and >= lround(0.03 fs) + 12.
  void prepare(int32_t channelCount, double rate);
  // Detector state back to its prepared start; rings zeroed.
  void clearState();
  // Longest look-ahead the rings hold: lround(0.03 fs).
  int32_t maxLookahead() const;
};

}  // namespace zd::chain
