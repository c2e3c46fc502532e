#pragma once
// zd::suite::Chorus: LFO-modulated short delays per channel in four modes (Classic, Dimension,
// Ensemble, Vintage), mixed with the dry signal by an equal-power crossfade scaled by the rack's
// send. Controls change every 32 samples counted from the start of each call; a mode change
// while running fades the wet out, clears the feedback and fades the new mode in.
// prepare allocates; the rest never does.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/DelayRing.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/BandLimits.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/common/Setting.hpp"

namespace zd::suite {

namespace choIdx {
inline constexpr std::size_t mode = 65;
inline constexpr std::size_t rate = 66;
inline constexpr std::size_t depth = 67;
inline constexpr std::size_t delay = 68;
inline constexpr std::size_t feedback = 69;
inline constexpr std::size_t width = 70;
inline constexpr std::size_t lowCut = 71;
inline constexpr std::size_t highCut = 72;
inline constexpr std::size_t mix = 73;
}  // namespace choIdx

// One row of the chorus modes.
struct ChorusMode {
  int taps;
  float norm;        // scale of the tap sum
  float widthScale;  // right channel's LFO offset at full width, in cycles
  float depthScale;
};

// The mode played for a mode index: 1 Dimension, 2 Ensemble, 3 Vintage, anything else Classic.
const ChorusMode& chorusMode(std::int32_t mode) noexcept;

struct Chorus {
  static constexpr std::int32_t kClassic = 0;
  static constexpr std::int32_t kDimension = 1;
  static constexpr std::int32_t kEnsemble = 2;
  static constexpr std::int32_t kVintage = 3;
  static constexpr int kControlPeriod = 32;

  double sampleRate = 48000.0;
  OnOffFade fade;
  std::int32_t activeMode = kDimension;
  DelayRing lines[2];
  float send = 1.0f;
  float sendTarget = 1.0f;  // written by the rack's setSend, 0..1
  float sendCoeff = 0.0f;
  BandLimits bands;  // lowCut/highCut are the designed cut-offs
  double bandStates[2][4] = {};
  BiquadCoeffs darkLowPass;  // Vintage's fixed low-pass
  double darkStates[2][2] = {};
  float glideCoeff = 0.0f;
  Setting mix, depth, delayMs, feedback, width, rate;
  float lfoPhase = 0.0f;   // 0..1
  float fastPhase = 0.0f;  // Ensemble's secondary LFO
  float feedbackSample[2] = {};
  float lowCut = -1.0f;
  float highCut = -1.0f;
  float smoothCoeff = 0.0f;
  std::int32_t requestedMode = kDimension;
  float modeGain = 1.0f;
  float modeStep = 0.0f;
  float delaySamples = -1.0f;  // the delay reached; -1: the next block starts at its target

  void prepare(double rate);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  // Clears the lines, the filters and the feedback and sets the send back to 1 (prepare,
  // switch-on and the rack's reset).
  void reset() noexcept;
};

}  // namespace zd::suite
