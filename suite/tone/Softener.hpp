#pragma once
// zd::suite::Softener: softens a vocal's upper range. Everything above the focus frequency is
// turned down by an amount that grows when that range is strong against the whole signal
// (harshness) and when it rises suddenly (attacks); a gentle harmonic warmth stage with a low
// shelf adds body and a high shelf adds or removes air. Settings glide per 32-sample sub-block;
// the filters are redesigned only while the focus, warmth or air still move. prepare sets
// everything up; process never allocates.
#include <cstddef>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

namespace idx {
inline constexpr std::size_t softAmount = 49;
inline constexpr std::size_t softFocus = 50;
inline constexpr std::size_t softTrans = 51;
inline constexpr std::size_t softWarm = 52;
inline constexpr std::size_t softAir = 53;
inline constexpr std::size_t softMix = 54;
}  // namespace idx

struct Softener {
  static constexpr int kSubBlock = 32;

  double sampleRate = 48000.0;
  OnOffFade fade;
  float focusCoeffL = 0.0f;
  float focusStateL = 0.0f;
  float focusCoeffR = 0.0f;
  float focusStateR = 0.0f;
  float fastAttack = 0.0f;
  float fastRelease = 0.0f;
  float fastEnv = 0.0f;
  float slowAttack = 0.0f;
  float slowRelease = 0.0f;
  float slowEnv = 0.0f;
  float fullAttack = 0.0f;
  float fullRelease = 0.0f;
  float fullEnv = 0.0f;
  BiquadCoeffs warmLowPassL;
  double warmStateL[2] = {};
  BiquadCoeffs warmLowPassR;
  double warmStateR[2] = {};
  BiquadCoeffs warmthShelf;
  double warmthShelfState[4] = {};  // first state left, first right, second left, second right
  BiquadCoeffs airShelf;
  double airShelfState[4] = {};
  float amountCurrent = 0.0f;
  float amountTarget = 0.0f;
  float attacksCurrent = 0.0f;
  float attacksTarget = 0.0f;
  float warmthCurrent = 0.0f;
  float warmthTarget = 0.0f;
  float mixCurrent = 1.0f;
  float mixTarget = 1.0f;
  float airCurrent = 0.0f;  // dB
  float airTarget = 0.0f;
  float focusLog2Current = 11.773139f;  // log2 Hz
  float focusLog2Target = 11.773139f;
  bool airActive = false;
  float reduction = 0.0f;  // dB, of the upper range
  float reductionAttack = 0.0f;
  float reductionRelease = 0.0f;
  float dcCoeff = 0.0f;
  float paramCoeff = 0.0f;
  float dcL = 0.0f;
  float dcR = 0.0f;

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Module id 5, in place.
  void process(AudioBlock& block, int frames) noexcept;
  // Clears the followers, the filter states, the reduction and the warmth offsets (prepare,
  // switch-on and the rack's reset).
  void reset() noexcept;

  // The reduction the upper range aims at (dB) for the three followers' levels.
  static float targetReduction(float fullDb, float fastDb, float slowDb, float amount, float attacks) noexcept;

 private:
  // The focus split, the warmth shelf and the air shelf for the current settings.
  void redesign() noexcept;
  void runSubBlock(float* left, float* right, int start, int count, const OnOffFade::Ramp& ramp) noexcept;
};

}  // namespace zd::suite
