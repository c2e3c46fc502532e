#pragma once
// zd::suite::Saturate: the saturate module around the shared oversampling saturator. Its
// automatic drive listens to the input's peaks in 20 ms blocks (also while the module is off
// and from the rack's listen pass) and sets the drive so that the typical peak, scaled by the
// amount, drives the curve to the same degree whatever the input level. The saturator delays
// the signal by zd::Saturator::kLatency samples; the rack reports it while the module is on.
// prepare sets everything up; process and autoDrive never allocate.
#include <cstddef>
#include <cstdint>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/OnOffFade.hpp"
#include "dsp/dynamics/Saturator.hpp"
#include "suite/common/ModuleFade.hpp"
#include "suite/ParamBlock.hpp"

namespace zd::suite {

namespace idx {
inline constexpr std::size_t satAuto = 242;
inline constexpr std::size_t satType = 243;
inline constexpr std::size_t satDrive = 244;
inline constexpr std::size_t satAmount = 245;
inline constexpr std::size_t satMix = 246;
inline constexpr std::size_t satAir = 247;
}  // namespace idx

struct Saturate {
  static constexpr int kHistogramBins = 100;  // 1 dB bins from -94 dBFS
  static constexpr int kGlideFrames = 32;       // the drive glides once per 32 samples of the stream
  static constexpr double kGlideSeconds = 0.08;  // the glide's time constant

  double sampleRate = 48000.0;
  zd::Saturator saturator;
  OnOffFade fade;
  bool autoOn = true;
  int32_t type = 0;
  int32_t counter = 0;  // samples into the current 20 ms peak block
  float manualDrive = 1.0f;
  float amount = 40.0f;  // %
  float peak = 0.0f;     // the current block's peak
  float levelEstimate = -200.0f;  // dB, the 90th percentile of the block peaks; -200: none yet
  float peakFollower = -200.0f;   // dB
  float currentDrive = 1.0f;
  float targetDrive = 1.0f;
  float glideCoeff = 0.0f;   // the share of the way the drive moves per glide step
  int32_t glideCounter = 0;  // samples into the current glide step
  float histogram[kHistogramBins] = {};
  float histogramTotal = 0.0f;
  float dryLeft[kMaxBlockFrames] = {};  // the block before saturation, for the on/off fade
  float dryRight[kMaxBlockFrames] = {};

  void prepare(double rate) noexcept;
  void setParameters(const ParamBlock& block, bool enabled) noexcept;
  // One 20 ms peak block is complete: the histogram and, past 50 blocks, the level estimate.
  void autoDrive() noexcept;
  // Module id 16, in place. Fully off: only the peak blocks run.
  void process(AudioBlock& block, int frames) noexcept;
  // The rack's reset: the saturator's history and the current peak block; what was learnt stays.
  void reset() noexcept;

  // The drive the automatic setting gives for the level estimate and the amount.
  float automaticDrive() const noexcept;

 private:
  void glideDrive() noexcept;
  void trackPeaks(const float* left, const float* right, int frames) noexcept;
  void updateTargetDrive() noexcept;
};

}  // namespace zd::suite
