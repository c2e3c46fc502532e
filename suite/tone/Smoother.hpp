#pragma once
// zd::suite::Smoother: the resonance smoother. It splits the signal into up to 26
// quarter-octave bands, and where a band's level stands out above its neighbours by more than
// a threshold it subtracts part of that band, so the band is pulled down while it sticks out.
// A From/To range and a tilt say where it may act, the sharpness how narrow a neighbourhood
// counts; Delta plays back only what is removed. prepare sets everything up; process never
// allocates.
#include <cstddef>
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/filters/SvfBandPass.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

namespace idx {
inline constexpr std::size_t smoothDepth = 40;
inline constexpr std::size_t smoothFocus = 41;
inline constexpr std::size_t smoothSpeed = 42;
inline constexpr std::size_t smoothLo = 43;
inline constexpr std::size_t smoothHi = 44;
inline constexpr std::size_t smoothTilt = 45;
inline constexpr std::size_t smoothMix = 46;
inline constexpr std::size_t smoothDelta = 47;
}  // namespace idx

struct Smoother {
  static constexpr int kBands = 26;
  static constexpr int kUpdateInterval = 16;

  // Band j's centre: 200 Hz × 2^(j/4), in single precision.
  static float centre(int j) noexcept;

  double sampleRate = 48000.0;
  int32_t bandCount = kBands;
  int32_t sampleCounter = 0;
  OnOffFade fade{0.0f, 0.0f, 0.001f};
  float mixCurrent = 0.0f;
  float mixTarget = 0.0f;
  bool deltaOn = false;
  float deltaCurrent = 0.0f;
  float deltaStep = 0.002f;
  float threshold = 3.0f;  // dB
  float slope = 0.7f;
  float maxCut = 7.0f;     // dB
  float halfWidth = 5.0f;  // bands
  float attackCoeff = 0.1f;
  float releaseCoeff = 0.01f;
  float mixCoeff = 0.1f;
  float bandWeight[kBands] = {};
  float bandEnergy[kBands] = {};
  float bandLevel[kBands] = {};
  float bandGain[kBands] = {};
  float bandGainStep[kBands] = {};
  zd::SvfBandPass filters[2][kBands];

  Smoother() noexcept;
  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Module id 4, in place.
  void process(AudioBlock& block, int frames) noexcept;
  // The band decision, every 16 samples.
  void updateBands() noexcept;
  // Clears the filters and the band detector.
  void reset() noexcept;

  // The cut (dB) for a band's excess over its neighbours, before the level gate and the weight.
  float cutForExcess(float excessDb) const noexcept;
};

}  // namespace zd::suite
