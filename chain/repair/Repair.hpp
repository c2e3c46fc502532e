#pragma once
// zd::chain::Spectral: the chain's spectral repair, a short-time Fourier processor (square-root
// Hann frames at four-fold overlap) that tames resonances, reduces steady noise and room tails
// with a log-spectral-amplitude gain, ducks breaths and repairs mouth clicks. It delays the audio
// by exactly one frame length N.
//
// Threads: no lock, no atomic member. The engine that owns it (or the fitting's survey, with its
// own instance) makes every call from one thread; the owner writes the switch and the strengths
// between blocks, then calls update. prepare allocates; reset, update (after the first), process
// and processFrame allocate nothing. detectClicks is static and needs no prepared processor.
//
// Code layout: Repair.cpp (sizes, reset, update, the frame pipeline and synthesis),
// RepairNoise.cpp (noise, room and breath gains), RepairResonance.cpp (the resonance curves
// and cut), RepairClicks.cpp (click analysis and detector).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chain/Settings.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/fft/RealFft.hpp"

namespace zd::chain {

class Spectral {
 public:
  static constexpr int kPoints = 52;     // sixth-octave points from 50 Hz
  static constexpr int kMaxSlices = 64;  // click slices per hop, at most

  // Written by the owner, then update().
  int32_t onSwitch = 1;     // the Spectral On parameter
  float resonance = 1.0f;   // the four repair strengths, 1 = 100 %
  float noise = 1.0f;
  float room = 1.0f;
  float breath = 1.0f;

  // Written by the engine's update.
  Settings settings;
  bool enabled = false;     // the block asks for the repair and the chain is on

  // Meters. The chain's render folds the first five into its record and zeroes the maxima.
  float resonanceCutMax = 0.0f;      // dB
  float noiseReductionMax = 0.0f;    // dB, noise and room together
  float breathReductionMax = 0.0f;   // dB
  float declickReductionMax = 0.0f;  // dB
  bool breathActive = false;
  int32_t clicksCounted = 0;
  // Read by the fitting: the final gain at the 52 points (dB, every fourth frame; reset keeps
  // it) and the make-up accumulator (the mean resonance cut per point, summed over the frames
  // that took part in the cut, and their count).
  float displayCurve[kPoints] = {};
  double makeupSums[kPoints] = {};
  int64_t makeupFrames = 0;

  Spectral() = default;
  Spectral(const Spectral&) = delete;
  Spectral& operator=(const Spectral&) = delete;

  // Allocates: channels 1 when below 2, else 2; sizes and tables for the rate; then reset and
  // update.
  void prepare(int32_t channels, double sampleRate);
  // Clears the audio state, counters and meters; rebuilds the noise profile. Keeps the display
  // curve and the prominence map's values (the next update reloads the map).
  void reset();
  // Recomputes the working depths from the settings copy and the strengths.
  void update();
  // In place, sample by sample, with `frames` frames of the prepared channel count.
  void process(AudioBlock block, int frames) noexcept;
  // One analysis-synthesis frame over the input FIFO.
  void processFrame() noexcept;

  // The resonance detector's local level Lm and background Bg of a power spectrum (B bins each).
  void resonanceCurves(const float* power, float* level, float* background) noexcept;
  // The click analysis of the hop that starts 3H before the newest sample.
  void analyseClicks() noexcept;
  // The click detector over n slice powers and peaks of one hop, with m slices of look-ahead.
  // Writes n gains; state, carry and crest may be null. Returns the clicks found.
  static int detectClicks(const float* powers, const float* peaks, int n, const float* nextPowers,
                          const float* nextPeaks, int m, float context, float hopLevelDb, float futureLevelDb,
                          float ceilingDb, float depthDb, float* gains, int32_t* state, float* carry,
                          float* crest) noexcept;

  int32_t frameLength() const noexcept { return frameLength_; }
  int32_t hop() const noexcept { return hop_; }
  int32_t bins() const noexcept { return bins_; }
  int32_t channels() const noexcept { return channels_; }
  int32_t latency() const noexcept { return frameLength_; }
  int32_t sliceLength() const noexcept { return sliceLength_; }
  int32_t slicesPerHop() const noexcept { return slices_; }
  int32_t historyLength() const noexcept { return historyLength_; }
  int32_t bandCount() const noexcept { return bandCount_; }
  double binHz() const noexcept { return binHz_; }
  // Some repair has a depth above 0.
  bool anyRepairActive() const noexcept { return anyActive_; }

  // Read-only views for the fitting and the tests.
  double windowEnergy() const noexcept { return windowEnergy_; }
  const std::vector<float>& window() const noexcept { return window_; }
  int32_t flatnessLowBin() const noexcept { return b300_; }
  int32_t flatnessHighBin() const noexcept { return b8k_; }
  int32_t harmonicHalfWidth() const noexcept { return harmonicHalfWidth_; }
  const std::vector<int32_t>& bandWidths() const noexcept { return bandWidth_; }
  // The analysis transform, for the fitting's survey, which runs its own processor.
  RealFft& forwardFft() noexcept { return forwardFft_; }
  const std::vector<float>& noiseProfile() const noexcept { return noiseProfile_; }
  const std::vector<float>& finalGain() const noexcept { return finalGain_; }
  const std::vector<float>& smoothedCut() const noexcept { return cut_; }
  float gainFloor() const noexcept { return gainFloor_; }
  float breathGain() const noexcept { return breathGain_; }
  int32_t breathHold() const noexcept { return breathHold_; }
  int32_t quietFrames() const noexcept { return quietFrames_; }
  // Bytes held by the prepared processor: the record and every buffer and table it allocated.
  size_t memoryBytes() const noexcept;

 private:
  // Sizes and tables, fixed at prepare.
  double sampleRate_ = 48000.0;
  int32_t channels_ = 2;
  int32_t frameLength_ = 2048;
  int32_t hop_ = 512;
  int32_t bins_ = 1025;
  double binHz_ = 48000.0 / 2048.0;
  double windowEnergy_ = 0.0;
  std::vector<float> window_;
  int32_t pointLo_[kPoints] = {};
  int32_t pointHi_[kPoints] = {};
  int32_t pointBin_[kPoints] = {};
  int32_t bandCount_ = 0;
  std::vector<int32_t> bandLo_, bandHi_, bandWidth_;
  std::vector<float> bandPosition_;  // per bin
  int32_t b80_ = 1, b12k_ = 1, b4k5_ = 1, b300_ = 1, b8k_ = 1;
  int32_t sliceLength_ = 8;
  int32_t slices_ = 1;
  int32_t historyLength_ = 2;
  float resonanceRelease_ = 0.0f;
  float breathSmoothing_ = 0.0f;
  double hpB0_ = 1.0, hpB1_ = 0.0, hpB2_ = 0.0, hpA1_ = 0.0, hpA2_ = 0.0;
  RealFft forwardFft_;
  RealFft inverseFft_;

  // Audio state per channel.
  std::vector<float> fifo_[2];
  std::vector<float> accumulator_[2];
  std::vector<float> outputRing_[2];
  std::vector<float> spectrumRe_[2];
  std::vector<float> spectrumIm_[2];
  std::vector<float> timeScratch_;
  int32_t readPos_ = 0;
  int32_t writePos_ = 0;
  int32_t count_ = 0;

  // Per-bin vectors.
  std::vector<float> power_;
  std::vector<float> rawCut_;
  std::vector<float> cut_;
  std::vector<float> resonanceWeight_;
  std::vector<float> prominence_;
  std::vector<float> makeup_;
  std::vector<float> noiseProfile_;
  std::vector<float> roomEstimate_;
  std::vector<float> previousGain_;
  std::vector<float> previousPower_;
  std::vector<float> reductionGain_;
  std::vector<float> smoothedGain_;
  std::vector<float> finalGain_;
  std::vector<float> history_;  // historyLength_ spectra of B bins
  int32_t historyIndex_ = 0;    // the oldest spectrum

  // Resonance detector scratch.
  std::vector<float> peakHold_, level_, background_;
  std::vector<float> bandMean_, bandBackground_;
  struct SortedBand {
    float value;
    int32_t band;
  };
  std::vector<SortedBand> medianScratch_;  // the half-octave window of band means, ascending

  // Clicks.
  std::vector<float> clickBuffer_;  // N high-passed mono samples
  double hpZ1_ = 0.0, hpZ2_ = 0.0;
  float context_[kMaxSlices] = {};
  int32_t contextIndex_ = 0;
  int32_t contextFill_ = 0;
  std::vector<float> clickGainRing_;  // 2N
  int32_t clickState_ = 0;
  float clickCarry_ = 1.0f;

  // Counters.
  int64_t framesDone_ = 0;
  int32_t quietFrames_ = 0;
  int32_t sinceLoud_ = 0;
  int32_t breathHold_ = 0;
  float breathGain_ = 1.0f;

  // Working parameters from update.
  bool anyActive_ = false;
  bool mapLoaded_ = false;
  float resonanceDepth_ = 0.0f;
  float resonanceMargin_ = 0.0f;
  float noiseDepth_ = 0.0f;
  float roomDepth_ = 0.0f;
  float roomRatio_ = 0.0f;
  float breathDepth_ = 0.0f;
  float declickDepth_ = 0.0f;
  float resonanceThreshold_ = 0.3f;
  int32_t harmonicHalfWidth_ = 1;
  float roomDecay_ = 0.0f;
  float gainFloor_ = 1.0f;

  void rebuildNoiseProfile() noexcept;
  // S[base + x] at a bin's sixth-octave position x, linear between points.
  float pointCurveAtBin(int base, int bin) const noexcept;
  bool noiseActive() const noexcept;
  bool roomActive() const noexcept;
  // Resonance: the cut into the final gain; `takesPart` is false on quiet, breath and sibilant
  // frames.
  void applyResonance(bool takesPart) noexcept;
  // Noise and room: the smoothed, gated reduction into the final gain.
  void applyNoiseAndRoom(double frameDb, bool quiet) noexcept;
  void applyBreath(bool breathFrame) noexcept;
  void synthesise() noexcept;
};

}  // namespace zd::chain
