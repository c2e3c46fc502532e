#pragma once
// Split-band sibilance detector shared by the rack's de-esser module, the
// chain engine's de-esser stages and the fitter's measurements. Each step
// gives how far the sibilance band stands above the whole signal (dB) and a
// 0..1 likelihood that the moment is sibilant, from the band above 4.2 kHz
// against the band below 2.5 kHz. prepare also sizes the owners' lookahead
// rings, their split low-pass and their gain-smoothing coefficients; the
// owners apply the reduction themselves. process is the chain's de-esser
// stage: it pulls down the band above the split while the detector hears
// sibilance, on audio delayed by the lookahead: a high shelf scales the band above the split
// by the gain and leaves the rest as it is.
//
// Threads: one owner thread. prepare allocates the rings (std::bad_alloc
// propagates); step allocates nothing, locks nothing and calls no library
// function; process allocates and locks nothing.
#include <array>

#include "dsp/AudioBlock.hpp"
#include "dsp/DelayRing.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/filters/ShelfSplit.hpp"

namespace zd {

class DeEsser {
 public:
  // A section that designs itself from the de-esser's filter types.
  struct Section : BiquadSection {
    void design(unsigned type, double sampleRate, double freqHz, double q) noexcept;
  };

  enum Follower { band = 0, whole = 1, high = 2, low = 3 };

  // Fills every field for the rate and lookahead (negative counts as 0) and
  // clears the rings, the section states, the followers, gainState and the
  // stage's running state.
  void prepare(int channelCount, double rate, double lookaheadMs);
  // Empties the running state prepare empties (rings, section and split memories, followers,
  // gainState, the stage's reduction and meters) and keeps every coefficient and parameter.
  // Allocates nothing.
  void clearState() noexcept;

  // The stage's high shelf at a split corner (at most 0.45 of the rate). At second order a
  // deep cut spreads an octave and more each side of the corner, so the esses just above it
  // keep much of their level while the voice below it loses some.
  static constexpr int kShelfOrder = 8;
  static void designShelf(ShelfSplit& shelf, double rate, double splitHz) noexcept {
    shelf.design(ShelfSplit::Side::high, rate, splitHz < 0.45 * rate ? splitHz : 0.45 * rate, kShelfOrder);
  }

  // One detector step on a mono sample; writes both readings and returns the
  // amount.
  float step(float x, float& levelDb, float& amount) noexcept;

  // The chain stage, in place on channels 0 .. channels-1 of the block. While
  // the stage is off and released the audio only passes the delay, but the
  // detector keeps stepping so that it is current when the stage comes back.
  void process(AudioBlock block, int frames) noexcept;

  double sampleRate = 0.0;
  int channels = 1;
  int lookahead = 0;  // samples
  DelayRing delayLeft;  // both read lookahead samples behind the newest
  DelayRing delayRight;
  Section bandFilter;   // 0 dB-peak band-pass, the sibilance band
  Section highFilter;   // high-pass, the upper side of the split
  Section lowFilter;    // low-pass, the lower side of the split
  Section splitFilter;  // low-pass for the owner's band split
  float bandAttack = 0.0f;
  float bandRelease = 0.0f;
  float fullAttack = 0.0f;
  float fullRelease = 0.0f;
  float splitAttack = 0.0f;
  float splitRelease = 0.0f;
  float gainAttackCoef = 0.0f;  // one-pole glide coefficients for the owner's gain
  float gainReleaseCoef = 0.0f;
  std::array<float, 4> followers{};  // indexed by Follower
  float gainState = 0.0f;

  // The chain stage's state (prepare zeroes it) and its parameters (the owner's to write;
  // prepare leaves them).
  float reductionMeter = 0.0f;  // dB, maximum since the owner last read and zeroed it
  float meanReduction = 0.0f;   // dB, over the last block
  float reduction = 0.0f;       // dB, gliding
  float threshold = 0.0f;       // dB over the whole signal where reduction starts
  float slope = 0.0f;           // dB of reduction per dB over the threshold
  float range = 0.0f;           // dB, the deepest reduction
  bool enabled = false;
  bool bypassed = false;
  ShelfSplit split;  // the stage's high shelf at the split corner, per channel
};

}  // namespace zd
