#pragma once
// zd::suite::VocalFx: the vocal FX lane, seven tempo-synced effects (stutter, tape stop, auto
// high-pass, auto low-pass, auto pan, auto fade, pitch bend) switched along a 16-step lane by
// their own step patterns and driven by the lane's beat clock. The rack writes the fade target
// and the parameter copy; runLane turns them into per-effect targets every 16 samples
// (VocalFxLane.cpp) and process follows those targets sample by sample (VocalFx.cpp).
// prepare allocates; process, runLane and reset never allocate, lock or log.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/filters/SvfBandPass.hpp"
#include "suite/fx/LaneClock.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/tune/PitchShiftLine.hpp"

namespace zd::suite {

struct VocalFx {
  // Kept current for a step display.
  float bendDisplay = 0.0f;  // semitones
  int32_t currentStep = 0;
  uint32_t activeMask = 0;  // bit j: effect j active (stutter, tape, high-pass, low-pass, pan, fade, bend)
  float panDisplay = 0.0f;
  float fadeDisplay = 1.0f;
  float highPassHz = 20.0f;
  float lowPassHz = 20000.0f;
  float tapeSpeedDisplay = 1.0f;

  double sampleRate = 48000.0;
  OnOffFade fade;
  static constexpr std::size_t kRows = ParamBlock::kSize - idx::vfxFirst;
  float params[kRows] = {};  // suite indices 109..367

  // The beat clock, in quarter notes. Nothing writes the tempo or the signature yet: the lane
  // runs at 120 BPM in 4/4 on its own clock.
  double position = 0.0;
  double barStart = 0.0;
  double tempo = 120.0;
  int32_t updateCounter = 0;  // samples since the last control update, kept across calls
  int32_t beatsPerBar = 4;
  int32_t beatUnit = 4;

  // Stutter.
  std::vector<float> captureLeft, captureRight;
  int32_t captureCapacity = 0;
  int32_t sliceLength = 1;
  int32_t gateLength = 8;
  int32_t gateFade = 2;
  int32_t repeatIndex = 0;
  int64_t stutterCount = 0;
  bool stutterActive = false;
  float stutterWet = 0.0f;
  float repeatGain = 1.0f;
  float stutterDecayDb = 0.0f;
  float stutterMix = 1.0f;
  float stutterWetCoeff = 0.0f;

  // Tape stop and restart.
  std::vector<float> tapeLeft, tapeRight;
  uint32_t tapeMask = 0;
  int64_t tapeWrite = 16;
  int64_t tapeStart = 0;  // nothing written before it is read
  int32_t tapeState = 0;  // 0 idle, 1 stopping, 2 starting, 3 releasing
  int64_t tapeCount = 0;
  int64_t stopLength = 64;
  int64_t startLength = 64;
  float tapePower = 1.0f;
  float tapeWet = 0.0f;
  float tapeWetTarget = 0.0f;
  float tapeWetStep = 0.0f;
  float tapeSpeed = 1.0f;
  double tapeRead = 0.0;
  bool tapeWasActive = false;

  // Auto high-pass and low-pass.
  SvfBandPass highPassSvf[2];
  SvfBandPass lowPassSvf[2];
  float highPassLog2 = 0.0f;  // log2 Hz
  float lowPassLog2 = 0.0f;
  float highPassWet = 0.0f;
  float lowPassWet = 0.0f;
  float cutoffCoeff = 0.0f;     // per control update, 6 ms
  float filterWetCoeff = 0.0f;  // per control update, 12 ms

  float autoPanTarget = 0.0f;
  float autoPan = 0.0f;
  float autoPanCoeff = 1.0f;

  float autoFadeTarget = 1.0f;
  float autoFadeGain = 1.0f;
  float autoFadeCoeff = 0.0f;  // per sample, 2.5 ms

  float envAttack = 0.0f;
  float envRelease = 0.0f;  // 120 ms
  float envelope = 0.0f;
  float envelopeDb = -120.0f;

  // Pitch bend.
  PitchShiftLine bendLines[2];
  float bendWet = 0.0f;
  float bendTarget = 0.0f;
  float bendSemitones = 0.0f;
  float bendMix = 1.0f;
  float bendWetCoeff = 0.0f;  // per sample, 8 ms
  float bendCoeff = 0.0f;     // per sample, 2 ms
  bool bendActive = false;
  bool bendWasActive = false;
  int64_t bendTime = 0;  // samples since the run's bend began
  int32_t bendRun = -1;

  void prepare(double rate);
  void process(AudioBlock& block, int frames) noexcept;
  void reset() noexcept;
  // The control update: the clock's place, the step states and every effect's targets.
  void runLane(int samplesPerUpdate) noexcept;
  // Its parts, one per effect (the auto filters share one rule in VocalFxLane.cpp).
  void laneStutter(bool active) noexcept;
  void laneTape(bool active, double barLength) noexcept;
  void lanePan(bool active, const LanePlace& place) noexcept;
  void laneFade(const StepState& state, const LanePlace& place) noexcept;
  void laneBend(const StepState& state, const LanePlace& place, int samplesPerUpdate) noexcept;

  // The value of suite parameter `suiteIndex` (109..367) in the lane's copy.
  float param(std::size_t suiteIndex) const noexcept { return params[suiteIndex - idx::vfxFirst]; }
};

}  // namespace zd::suite
