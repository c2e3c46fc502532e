#pragma once
// zd::master::ToneEq: the master's first stage, eight bell, shelf or notch bands in series on
// the dynamic band core. TONE gives a band its static gain; DE-HARSH gives it a depth and a
// threshold, and the band then cuts itself, by up to the depth, while its region stands more
// than the threshold above the whole signal. Changes glide once per 32-frame sub-block.
//
// Threads: owned by its engine, which makes every call; nothing here allocates or locks.
#include <cstdint>
#include <span>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/BandDetector.hpp"
#include "dsp/dynamics/DynamicBandCore.hpp"

namespace zd::master {

// A band request: on (above 0.5), type (0 bell, 1 low shelf, 2 high shelf, 5 notch; 3 and 4
// act as bell), Hz, gain dB, Q, depth dB (the range field) and threshold dB.
using ToneEqBand = DynamicBandRequest;

// The free-standing band detector the loudness targeting sets thresholds with.
using BandDetector = zd::BandDetector;

// The master keeps its section flags and detector states through prepare, forgets the gains
// its sections were designed for, and counts the largest cut from prepare on.
inline constexpr DynamicBandOptions kMasterBandOptions{.clearActiveOnPrepare = false,
                                                      .clearGainInUseOnPrepare = true,
                                                      .clearDetectorsOnPrepare = false,
                                                      .clearKeepsReductionMeter = true};

class ToneEq {
 public:
  static constexpr int32_t kBands = DynamicBandCore::kMaxBands;

  ToneEq() noexcept : core(kBands, kMasterBandOptions) {}

  // Rate, channels and coefficients; every band back to an off 1 kHz bell; running state,
  // cuts and meters cleared. Section coefficients and the active flags stay.
  void prepare(int32_t channels, double sampleRate) noexcept;
  // With immediate, or on a type change, the band jumps to the request; otherwise it glides.
  void setBand(int32_t index, const ToneEqBand& band, bool immediate) noexcept { core.setBand(index, band, immediate); }
  void designDetector(int32_t index) noexcept { core.setDetector(index); }
  // In place; frames below 1 do nothing.
  void process(AudioBlock block, int32_t frames) noexcept { core.process(block, frames); }
  // process in its two halves (DynamicBandCore::detectAhead and filterDetected): the cut
  // detection a stretch ahead of the filters.
  int32_t detectAhead(AudioBlock block, int32_t frames, float* cuts) noexcept {
    return core.detectAhead(block, frames, cuts);
  }
  int32_t filterDetected(AudioBlock block, int32_t frames, const float* cuts) noexcept {
    return core.filterDetected(block, frames, cuts);
  }
  // Filter, detector and follower states, cuts and the sub-block position cleared; the
  // parameters and the largest cuts stay.
  void reset() noexcept { core.clear(); }

  // Each band's dynamic cut (dB) at the last sub-block start, and its largest since prepare.
  std::span<const float, kBands> cutNow() const noexcept { return std::span<const float, kBands>(core.reductionNow); }
  std::span<const float, kBands> largestCut() const noexcept {
    return std::span<const float, kBands>(core.reductionMeter);
  }

  DynamicBandCore core;
};

}  // namespace zd::master
