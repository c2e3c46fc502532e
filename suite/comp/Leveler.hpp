#pragma once
// zd::suite::Leveler: the slow vocal rider. It moves the whole signal toward a target level
// within a range at a chosen speed, holds its gain while the input is under its gate, and
// (with auto target) aims at the singer's own loud-passage level learned over the last 30 s.
// Learning runs always, also while the leveler is off. The rack prepares and configures the
// record (prepareFor, applySettings); process and the detector never allocate.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Leveler {
  double sampleRate = 48000.0;
  OnOffFade fade;
  bool autoTarget = true;
  float targetDb = -20.0f;
  float rangeDb = 6.0f;
  float speedMs = 400.0f;
  float gateDb = -45.0f;
  float amount = 1.0f;
  float slowCoeff = 0.0f;   // 200 ms mean square
  float fastCoeff = 0.0f;   // 20 ms mean square
  float applyCoeff = 0.0f;  // 15 ms gain glide
  float speedCoeff = 0.0f;  // the speed, for one update every 16 samples
  float slowPower = 0.0f;
  float fastPower = 0.0f;
  float gainSmoothed = 0.0f;  // dB
  float levelDb = -120.0f;
  float learnedLevel = -200.0f;  // dB; -200: nothing learned
  float learnPeak = -200.0f;
  double learnMean = 0.0;
  std::int64_t learnCount = 0;
  int32_t sampleCounter = 0;
  float appliedGain = 0.0f;  // dB
  float targetGain = 0.0f;   // dB

  // The rack's prepare: rate, fade step (target 0), coefficients, the default settings and the
  // running fields cleared; the learned level stays.
  void prepareFor(double rate) noexcept;
  // The rack's settings: from the block's lev_ rows; switched on from fully off, the running
  // fields start from 0 (the learned level stays).
  void applySettings(const ParamBlock& block, bool enabled) noexcept;
  // Clears the gain and the followers (prepare, switch-on and the rack's reset).
  void reset() noexcept;

  // The detector for one sample: followers of the mid's square, and the gain computer every
  // 16th sample.
  void detect(float left, float right, bool enabled) noexcept {
    const float m = (left + right) * 0.5f;
    const float sq = m * m;
    slowPower += (sq - slowPower) * slowCoeff;
    fastPower += (sq - fastPower) * fastCoeff;
    if (++sampleCounter >= 16) {
      sampleCounter = 0;
      computeGain(enabled);
    }
  }

  // The gain computer; enabled only from a process pass while not fully off.
  void computeGain(bool enabled) noexcept;
  // Module id 15, in place. Fully off: the detector runs and the audio is untouched.
  void process(AudioBlock& block, int frames) noexcept;

 private:
  void readSettings(const ParamBlock& block) noexcept;
};

}  // namespace zd::suite
