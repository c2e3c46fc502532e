#pragma once
// zd::suite::Multiband: the rack's multiband compressor. A crossover tree splits the stereo signal
// into 3, 4, 6, 8 or 16 bands between a low and a high crossover; each band has the detector and
// static curve of a compressor model, with time constants scaled by the band's centre. With
// mb_auto each band's threshold follows the 90th percentile of the band's own level over the
// programme. A change of the crossover range glides; a band-count change while the module sounds
// waits in storedParams, fades to the dry input, rebuilds and fades back in. The band analysis
// also runs while the module is off (its own process and the rack's listen pass).
//
// A plain value inside the rack, on the rack's thread; nothing allocates. The bookkeeping runs
// once per 16 samples.
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "suite/comp/CompCurve.hpp"
#include "suite/comp/CrossoverBank.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

struct Multiband {
  static constexpr int kMaxBands = CrossoverBank::kMaxBands;
  static constexpr int kHistogramBins = 100;
  static constexpr int kUpdateInterval = 16;

  struct BandHistogram {
    float bins[kHistogramBins] = {};  // s of band level per 1 dB bin
    float total = 0.0f;
  };

  float bandLevel[kMaxBands] = {};  // dB: each band's 10 ms power + 3.0103
  double sampleRate = 48000.0;
  CrossoverBank bank;
  OnOffFade fade;
  int bandCount = 4;                // the bank's band count
  int32_t model = 0;
  int32_t sampleCounter = 0;
  bool autoOn = true;
  bool rmsDetector = false;
  bool levelsKnown = false;
  float targetLowHz = -1.0f;        // the crossover range asked for
  float targetHighHz = -1.0f;
  float releaseMs = 120.0f;
  float amountDb = 6.0f;
  float rangeDb = 12.0f;
  float currentLowHz = -1.0f;       // the crossover range the bank is designed for
  float currentHighHz = -1.0f;
  float attackMs = 8.0f;
  ParamBlock storedParams;          // the block waiting for a rebuild
  bool rebuildPending = false;
  CompCurve curve;
  float attackCoeff[kMaxBands] = {};
  float releaseCoeff[kMaxBands] = {};
  float rmsCoeff[kMaxBands] = {};
  float slowAttackCoeff = 0.0f;
  float slowReleaseCoeff = 0.0f;
  float autoRelease = 0.0f;
  float bandPowerCoeff = 0.0f;
  float widePowerCoeff = 0.0f;
  float smoothCoeff = 0.0f;
  float rmsPower[kMaxBands] = {};
  float bandPower[kMaxBands] = {};
  float peakHold[kMaxBands] = {};
  float smoothed[kMaxBands] = {};
  float slowFollower[kMaxBands] = {};
  float gainReduction[kMaxBands] = {};
  float widePower = 0.0f;
  float histogramPeak = -200.0f;    // dB, slow peak of the wide level
  float histogramClock = 0.0f;
  float rebuildFade = 1.0f;         // 0 dry .. 1 the module's output
  float rebuildStep = 0.0f;         // 10 ms
  float threshold[kMaxBands] = {};  // the effective thresholds
  float manualThreshold[kMaxBands] = {};
  float trim[kMaxBands] = {};
  float autoLevel[kMaxBands] = {};
  BandHistogram bandHistogram[kMaxBands];
  float mixNow = 1.0f;
  float mixTarget = 1.0f;
  float makeupNow = 0.0f;
  float makeupTarget = 0.0f;

  Multiband() noexcept { initBands(); }

  // The band count that mb_bands selects: 3, 4, 6, 8 or 16.
  static int bandCountFor(float value) noexcept;
  void initBands() noexcept;
  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  void designCrossovers(int count, float lowHz, float highHz) noexcept;
  void splitBands(float (&bands)[2][kMaxBands], bool compensate, float left, float right) noexcept {
    bank.split(bands, compensate, left, right);
  }
  // Band analysis only.
  void feed(const float* left, const float* right, int frames) noexcept;
  void updateBandLevels() noexcept;
  void glideCrossovers() noexcept;
  void updateTimeConstants() noexcept;
  void updateThresholds() noexcept;
  void process(AudioBlock& block, int frames) noexcept;
  // The running state: crossover and all-pass states, detectors, powers (the rack's reset).
  void reset() noexcept;

 private:
  void clearDetectors() noexcept;
  // The band and wide powers of one split sample.
  void trackPowers(const float (&bands)[2][kMaxBands], float left, float right) noexcept;
  void learnLevels() noexcept;
};

}  // namespace zd::suite
