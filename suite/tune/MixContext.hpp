#pragma once
// zd::suite::MixContext: the in-the-mix context. It compares the vocal with a reference of the
// mix in sixteen half-octave bands and in short-term loudness, lifts the vocal with bells where
// the mix masks it (clarity) and matches its loudness to the mix plus a target (level). Without
// a reference it analyses the vocal alone and leaves it as it is, but for a manual trim.
//
// Threads: the rack's rendering thread. Nothing here allocates, locks or logs; the rack writes
// the settings inline through applySettings between blocks.
#include <cstddef>
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/filters/SvfBandPass.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct MixContext {
  static constexpr int kBands = 16;
  // The suite indices of the context's parameters.
  static constexpr std::size_t kOn = 304, kRole = 305, kLevelOn = 306, kLevelAuto = 307, kLevelTarget = 308,
                               kLevelRange = 309, kLevelTrim = 310, kClarityOn = 311, kClarityAmount = 312,
                               kClarityMax = 313, kClaritySpeed = 314, kCarveDepth = 315, kCarveDuck = 316,
                               kCarveSpeed = 317, kCarveLow = 318;
  static constexpr int kMatchedForLevel = 75;  // 1.5 s of matched blocks before the level moves
  static constexpr int kMeanBlocks = 400;      // the loudness difference is averaged over 8 s at most

  // Centre of analysis band n, before the cap at 0.45 fs.
  static double bandCentre(int n) noexcept;
  // How much clarity band n may receive.
  static float clarityWeight(int n) noexcept;

  double sampleRate = 48000.0;
  int enabled = 0;  // suite_on && ctx_on
  int role = 0;     // 0 Vocal, 1 Beat
  bool levelOn = true, levelAuto = true;
  float levelTarget = 1.0f, levelRange = 6.0f, levelTrim = 0.0f;
  bool clarityOn = true;
  float clarityAmount = 0.5f, clarityMax = 3.0f, claritySpeed = 0.5f;
  // Stored for the Beat role only; the Vocal role does not read them.
  float carveDepth = 4.0f, carveDuck = 0.0f, carveSpeed = 0.25f, carveLow = 150.0f;
  OnOffFade fade;
  int blockLength = 960;
  int blockCount = 0;
  SvfBandPass vocalStages[kBands];
  SvfBandPass referenceStages[kBands];
  BiquadSection bellsLeft[kBands];
  BiquadSection bellsRight[kBands];
  double vocalSums[kBands] = {};
  double referenceSums[kBands] = {};
  double vocalWideSum = 0.0, referenceWideSum = 0.0;
  float vocalLevels[kBands] = {};
  float referenceLevels[kBands] = {};
  float vocalWideLevel = -300.0f, referenceWideLevel = -300.0f;
  float instantAmount[kBands] = {};
  float smoothedAmount[kBands] = {};
  float accumulatorA[kBands] = {};
  float accumulatorB[kBands] = {};
  float bellGains[kBands] = {};
  LoudnessMeter vocalMeter;
  LoudnessMeter referenceMeter;
  float clarityCoefficient = 0.0f;
  float carveCoefficient = 0.0f;
  float levelCoefficient = 0.0f;
  float smoothedLevel = 0.0f;      // dB applied now
  float levelGainTarget = 0.0f;    // dB
  float vocalFollower = -200.0f, referenceFollower = -200.0f;
  bool vocalActive = false;
  int activeCount = 0;
  bool referencePresent = false;
  float loudnessDifference = 0.0f;
  float meanDifference = 0.0f;
  std::int64_t matchedBlocks = 0;

  MixContext() noexcept;
  void prepare(double rate) noexcept;
  // The settings the rack writes inline from its parameter block.
  void applySettings(const ParamBlock& block, bool isEnabled) noexcept;
  void reset() noexcept;
  // Analysis only: the listen pass, and process while fully off. Reference null: none.
  void feed(const float* vocalLeft, const float* vocalRight, const float* mixLeft, const float* mixRight,
            int frames) noexcept;
  // One sample of the vocal mid and the reference mid; closes an analysis block when one fills.
  void control(float vocal, float reference) noexcept;
  void analyseBlock() noexcept;
  void process(AudioBlock& block, const float* mixLeft, const float* mixRight, int frames) noexcept;

 private:
  void feedMeters(const float* vocalLeft, const float* vocalRight, const float* mixLeft, const float* mixRight,
                  int frames) noexcept;
  void updateCoefficients() noexcept;
  void updateBells() noexcept;
};

}  // namespace zd::suite
