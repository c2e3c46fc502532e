#pragma once
// zd::suite::Widener: two detuned, delayed copies of the band-limited mono sum, one pitched down
// and one up, the second delayed further by the L/R offset, mixed crosswise into left and right
// by the width and added to the dry signal. With Mono Safe the added signal becomes a pure side
// signal, so left + right of the output equals that of the input. Controls change every 32
// samples counted from the start of each call. prepare allocates; the rest never does.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/BandLimits.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/tune/PitchShiftLine.hpp"
#include "suite/common/Setting.hpp"

namespace zd::suite {

namespace widIdx {
inline constexpr std::size_t detune = 75;
inline constexpr std::size_t delay = 76;
inline constexpr std::size_t offset = 77;
inline constexpr std::size_t width = 78;
inline constexpr std::size_t mono = 79;
inline constexpr std::size_t lowCut = 80;
inline constexpr std::size_t highCut = 81;
inline constexpr std::size_t mix = 82;
}  // namespace widIdx

struct Widener {
  static constexpr int kControlPeriod = 32;

  double sampleRate = 48000.0;
  OnOffFade fade;
  PitchShiftLine lines[2];  // copy 0 pitched down, copy 1 up
  BandLimits bands;         // lowCut/highCut are the designed cut-offs
  double bandStates[4] = {};
  float send = 1.0f;
  float sendTarget = 1.0f;  // written by the rack's setSend, 0..1
  float sendCoeff = 0.0f;
  Setting mix, width, detune, delayMs, offsetMs;
  bool monoSafe = false;
  float monoBlend = 0.0f;  // how far the side transform is applied, 0..1
  float monoStep = 0.0f;
  float lineDelay[2] = {-1.0f, -1.0f};  // samples reached; -1: not set
  float glideCoeff = 0.0f;
  float lowCut = -1.0f;
  float highCut = -1.0f;
  float smoothCoeff = 0.0f;

  void prepare(double rate);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  // Clears the lines and the band filters and sets the send back to 1 (prepare, switch-on and
  // the rack's reset).
  void reset() noexcept;
};

}  // namespace zd::suite
