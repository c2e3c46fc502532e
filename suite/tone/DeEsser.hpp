#pragma once
// zd::suite::DeEsser: the de-esser module. It turns sibilance down with the shared split-band
// detector, either on the band above a split at 0.7 of its centre ("Split band") or on the whole
// signal ("Wide band"), and can play back only what it removes (listen). With auto on, its
// threshold follows the level of the singer's own sibilants; with auto frequency also on, its
// centre follows their spectral centroid, searched between 4 and 11 kHz by six band-passes.
// The analysis runs also while the module is off, from its own process and from the rack's
// listen pass (which steps the detector and calls autoFrequency itself). prepare allocates the
// detector's rings; everything else never allocates.
#include <cstddef>
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/DeEsser.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/filters/SvfBandPass.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

namespace idx {
inline constexpr std::size_t deAuto = 226;
inline constexpr std::size_t deFreq = 227;
inline constexpr std::size_t deThr = 228;
inline constexpr std::size_t deSens = 229;
inline constexpr std::size_t deRange = 230;
inline constexpr std::size_t deRatio = 231;
inline constexpr std::size_t deMode = 232;  // 0 "Split band", 1 "Wide band"
inline constexpr std::size_t deListen = 233;
}  // namespace idx

struct DeEsser {
  static constexpr int kSearchBands = 6;
  static constexpr int kHistogramBins = 100;  // 1 dB bins of detector level from -94 dB

  float detectorLevel = 0.0f;  // dB, of the last analysed sample
  double sampleRate = 48000.0;
  zd::DeEsser detector;
  OnOffFade fade;
  zd::SvfBandPass searchBank[kSearchBands];
  float searchPower[kSearchBands] = {};
  BiquadCoeffs splitLowPass;
  double splitState[2][2] = {};  // per channel, transposed direct form II
  bool autoOn = true;
  bool autoFreqOn = true;
  bool wideBand = false;
  bool listenOn = false;
  float listenMix = 0.0f;
  float listenStep = 0.0f;
  float freqHz = 6500.0f;
  float thresholdDb = -8.0f;
  float sensitivityDb = 0.0f;
  float rangeDb = 10.0f;
  float ratio = 5.0f;
  float designedFreq = -1.0f;
  float effectiveThreshold = -8.0f;
  float autoFreq = 0.0f;           // Hz; 0: none found yet
  float sibilanceLevel = -200.0f;  // dB; -200: none learnt yet
  int32_t sampleCounter = 0;
  int32_t sibilantCounter = 0;
  double centroidSum = 0.0;  // log2 Hz
  double centroidCount = 0.0;
  float levelHistogram[kHistogramBins] = {};  // seconds of sibilant detector level per bin
  float histogramTotal = 0.0f;
  // The reduction's threshold, slope and range (the detector only measures).
  float threshold = -8.0f;
  float slope = 0.8f;
  float range = 10.0f;

  void prepare(double rate);
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // Applies the centre and threshold settings; the filters are redesigned only for a new centre.
  void design() noexcept;
  // The sibilance analysis of one mid sample with the detector's level (dB) and amount (0..1).
  void autoFrequency(float mid, float levelDb, float amount) noexcept;
  // Module id 14, in place. Fully off: the analysis runs and the audio is untouched.
  void process(AudioBlock& block, int frames) noexcept;
  // Clears the running state (switch-on, prepare and the rack's reset); what was learnt stays.
  void reset() noexcept;

  // The reduction target (dB) for a detector level and amount, before smoothing.
  float reductionTarget(float levelDb, float amount) const noexcept;

 private:
  void readSettings(const ParamBlock& block) noexcept;
  void sibilantUpdate() noexcept;
};

}  // namespace zd::suite
