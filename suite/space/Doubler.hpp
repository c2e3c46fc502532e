#pragma once
// zd::suite::Doubler: up to four artificial double-tracked copies of the vocal. Each voice reads
// the band-limited mono sum through its own pitch-shifting delay line with slow random drifts of
// pitch, delay and level, and is panned into the block on top of the dry signal, which is never
// attenuated: the mix sets the level of the doubles alone. Controls change every 32 samples on a
// grid kept across calls; delays ramp linearly between. prepare allocates; the rest never does.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/BandLimits.hpp"
#include "suite/space/DriftNoise.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/tune/PitchShiftLine.hpp"
#include "suite/common/Setting.hpp"

namespace zd::suite {

namespace dblIdx {
inline constexpr std::size_t voices = 56;
inline constexpr std::size_t detune = 57;
inline constexpr std::size_t delay = 58;
inline constexpr std::size_t variation = 59;
inline constexpr std::size_t width = 60;
inline constexpr std::size_t lowCut = 61;
inline constexpr std::size_t highCut = 62;
inline constexpr std::size_t mix = 63;
}  // namespace dblIdx

struct Doubler {
  static constexpr int kVoices = 4;
  static constexpr int kControlPeriod = 32;

  double sampleRate = 48000.0;
  OnOffFade fade;
  std::int32_t voiceCount = 2;
  std::int32_t updateCounter = 0;  // samples since the last control update, 0..31
  float gainLeft[kVoices] = {};
  float gainRight[kVoices] = {};
  float delayStart[kVoices] = {};  // samples, at the start and the end of the period
  float delayEnd[kVoices] = {};
  float pitchRatio[kVoices] = {};
  float wetGain = 0.0f;  // mix × send of the period
  bool voiceActive[kVoices] = {};
  PitchShiftLine lines[kVoices];
  float send = 1.0f;
  float sendTarget = 1.0f;  // written by the rack's setSend, 0..1
  float sendCoeff = 0.0f;
  DriftNoise pitchDrift[kVoices];
  DriftNoise delayDrift[kVoices];
  DriftNoise levelDrift[kVoices];
  Setting voiceGain[kVoices];
  Setting mix, width, detune, delayMs, variation;
  BandLimits bands;          // lowCut/highCut are the designed cut-offs, -1 before the first design
  double bandStates[4] = {};
  float glideCoeff = 0.0f;
  float lowCut = -1.0f;      // Hz, as last set
  float highCut = -1.0f;
  float smoothCoeff = 0.0f;
  float delayCurrent[kVoices] = {};  // samples, the delay each voice has reached

  Doubler() noexcept;

  void prepare(double rate);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Adds the voices into both channels; frames 1..256.
  void process(AudioBlock& block, int frames) noexcept;
  // The control update, every 32 samples.
  void updateVoices() noexcept;
  // Clears the voices' lines, the band filters and the delays and sets the send back to 1
  // (prepare, switch-on and the rack's reset).
  void reset() noexcept;
};

}  // namespace zd::suite
