#pragma once
// zd::master::Engine: the stereo mastering chain, driven by one ChainSettings block.
//   input gain → tone EQ (TONE, DE-HARSH) → three-band split → a compressor per band
//   (DYNAMICS) → band sum → mid/side (LOW, WIDTH) → glue saturator (GLUE) → output gain →
//   limiter (LIMITER, ceiling)
// The order is fixed; a switch that is off leaves its stage in place in a neutral state. The
// plug-in counts the limiter's look-ahead and the saturator's latency in its own latency.
//
// Threads: one thread at a time owns an engine (the plug-in's member its owner's thread, a
// render's or the loudness targeting's the thread that built it). prepare allocates the
// limiter's buffers; apply, reset and process neither allocate nor lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/CompressorCore.hpp"
#include "dsp/dynamics/Limiter.hpp"
#include "dsp/dynamics/Saturator.hpp"
#include "master/engine/BandSplit.hpp"
#include "master/ChainSettings.hpp"
#include "master/engine/MidSideStage.hpp"
#include "master/engine/Ramp.hpp"
#include "master/engine/ToneEq.hpp"

namespace zd::master {

class Engine {
 public:
  // The band split's scratch holds this many frames; longer calls are taken in pieces.
  static constexpr int32_t kMaxFrames = 256;

  Engine() noexcept;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Every stage for this rate, compressors off, gains 1, LOW off, then reset. Apply follows.
  // With one channel the engine runs a mono song once: blocks carry a null second channel,
  // and every stage gives the bits it gives the first of two equal channels.
  void prepare(double sampleRate, int32_t channels = 2);
  // Signal memory cleared (filters, detectors, followers, compressor states, saturator,
  // limiter); parameters, ramps and settings stay.
  void reset() noexcept;
  // The settings, sanitised, into stage parameters; immediate jumps every ramp and fade to its
  // target, otherwise they glide.
  void apply(const ChainSettings& settings, bool immediate) noexcept;
  // Both channels in place. An engine never prepared leaves the block alone.
  void process(AudioBlock block, int32_t frames) noexcept;
  // process in three parts, each over any number of frames in the same 256-frame pieces:
  // input gain and tone EQ; the band split, compressors and sum; mid/side, glue and (unless
  // preLimiterOnly) output gain and limiter. Each part keeps state of its own, so a song can
  // go through them as a pipeline, one part a stretch behind the other (StretchPipeline runs
  // five, back and the glue split): every stretch through front, bands and back in that order
  // gives what process gives.
  void processFront(AudioBlock block, int64_t frames) noexcept;
  void processBands(AudioBlock block, int64_t frames) noexcept;
  void processBack(AudioBlock block, int64_t frames) noexcept;
  // With preLimiterOnly, back in two parts for a deeper pipeline: the mid/side stage, then the
  // glue (its channels side by side); processBack is the one after the other.
  void processMidSide(AudioBlock block, int64_t frames) noexcept;
  void processGlue(AudioBlock block, int64_t frames) noexcept;
  // processFront in two halves for a pipeline one stage deeper: the input gain and the tone
  // EQ's cut detection over a stretch, the cuts kept in a ToneStretch; then the tone EQ's
  // filters over the same stretch from those cuts, a stretch later on another thread.
  struct ToneStretch {
    std::vector<float> cuts;  // ToneEq::kBands a chunk start
  };
  // Room for stretches of up to `frames` frames (allocates).
  void prepareToneStretch(ToneStretch& stretch, int64_t frames) const;
  void processFrontDetect(AudioBlock block, int64_t frames, ToneStretch& into) noexcept;
  void processFrontFilter(AudioBlock block, int64_t frames, const ToneStretch& detected) noexcept;
  // processBands in two halves for a pipeline over a whole song with its settings fixed: the
  // split of every piece of a stretch into the stretch's band buffers; then, a stretch later on
  // another thread, each band's compressor over its buffer (the pieces in their order, the
  // three bands side by side) and the sums. The stretch carries whether the split is in the
  // path (splitInPath(), taken once before the song starts, as the halves must not read the
  // compressors' state while the other half moves it). The bands give what processBands gives.
  struct BandStretch {
    std::vector<float> band[kCompressorCount][2];  // low, mid, high; a channel each
    bool inPath = false;
  };
  // Room for stretches of up to `frames` frames (allocates).
  void prepareBandStretch(BandStretch& stretch, int64_t frames) const;
  void processBandsSplit(AudioBlock block, int64_t frames, BandStretch& into) noexcept;
  void processBandsPress(AudioBlock block, int64_t frames, BandStretch& bands) noexcept;
  // processGlue in two halves for a pipeline one stage deeper (see Saturator::shapeOversampled):
  // the oversampling and shaping of a stretch into a GlueStretch, then its decimation and dry
  // sum in place, a stretch later on another thread. The stretch carries which pieces the glue
  // was in the path for, so the second half reads nothing the first half writes to the engine.
  struct GlueStretch {
    // 8 values a frame, the channels one after the other in one buffer: large enough that
    // it is mapped for itself and given back when the render is done.
    std::vector<float> shaped;
    std::size_t channelStride = 0;
    std::vector<unsigned char> pieceInPath[2];  // per kMaxFrames piece
    float* channel(int32_t c) noexcept { return shaped.data() + static_cast<std::size_t>(c) * channelStride; }
    const float* channel(int32_t c) const noexcept {
      return shaped.data() + static_cast<std::size_t>(c) * channelStride;
    }
  };
  // Room for stretches of up to `frames` frames (allocates).
  void prepareGlueStretch(GlueStretch& stretch, int64_t frames) const;
  void processGlueShape(AudioBlock block, int64_t frames, GlueStretch& into) noexcept;
  void processGlueDecimate(AudioBlock block, int64_t frames, const GlueStretch& from) noexcept;

  // When set, processing stops after the glue stage (no output gain, no limiter).
  bool preLimiterOnly = false;
  // When set, stages that would not change the song are left out of the path: the band split
  // and its sum while no band compresses (DYNAMICS off and every compressor's mix at 0), and
  // the glue saturator with its oversampling filters while its mix is 0. The split's sum is
  // an all-pass and the oversampling a low-pass; both reshape a limited waveform and raise its
  // peaks, so the song passes them bit for bit instead. For renders of a whole song with fixed
  // settings (glueOut() then says whether the glue's latency is in the output); a live chain
  // keeps them, so that switching a stage moves no phase and no latency.
  bool idleStagesOut = false;
  bool glueOut() const noexcept { return glueOut(0); }
  // Set by a whole-song render that found every band at unity gain over the whole song
  // (bandsAtUnity after a first render): the split and its sum are left out as when no band
  // compresses, so the song passes bit for bit where the bands did nothing.
  bool bandsOut = false;
  // Since the last reset no band's compressor reduced and none has makeup: every band's gain
  // stayed at exactly 1, and the split did nothing but move the phase.
  bool bandsAtUnity() const noexcept;
  // The band split and its sum are in the path for the settings applied.
  bool splitInPath() const noexcept { return !(idleStagesOut && bandsIdle()); }
  // The largest sample peak going into the split and coming out of the band sum since the last
  // reset (0 while the split is out): their ratio is how far the band stage moved the song's
  // peak, the all-pass sum's growth together with what the bands' compression and makeup did.
  float splitPeakIn() const noexcept { return splitPeakIn_; }
  float splitPeakOut() const noexcept { return splitPeakOut_; }

  // Frames the glue stage delays the song by (its oversampling filters), 0 while it is out.
  static constexpr int32_t kGlueDelay = 39;
  int32_t glueDelay() const noexcept { return glueOut() ? 0 : kGlueDelay; }

  double sampleRate() const noexcept { return sampleRate_; }
  int32_t channels() const noexcept { return channels_; }
  // The limiter's look-ahead: max(8, lround(0.003 fs)) samples.
  int32_t lookahead() const noexcept { return lookahead_; }

  const ChainSettings& settings() const noexcept { return settings_; }
  const ToneEq& toneEq() const noexcept { return toneEq_; }
  const BandSplit& bandSplit() const noexcept { return split_; }
  float crossoverInUse(int32_t n) const noexcept { return crossoverInUse_[n]; }
  const CompressorCore& compressor(int32_t b) const noexcept { return compressors_[b]; }
  const MidSideStage& midSide() const noexcept { return midSide_; }
  const Saturator& glue() const noexcept { return glue_[0]; }
  const Limiter& limiter() const noexcept { return limiter_; }
  const Ramp& inputGain() const noexcept { return inputGain_; }
  const Ramp& outputGain() const noexcept { return outputGain_; }

 private:
  void applyBands(bool immediate) noexcept;
  void applyCompressors(bool immediate) noexcept;
  void applyGlue(bool immediate) noexcept;
  void applyLimiter() noexcept;
  void frontPiece(AudioBlock block, int32_t frames) noexcept;
  void inputGainPiece(AudioBlock block, int32_t frames) noexcept;
  void bandsPiece(AudioBlock block, int32_t frames) noexcept;
  void backPiece(AudioBlock block, int32_t frames) noexcept;
  void midSidePiece(AudioBlock block, int32_t frames) noexcept;
  bool glueOut(int32_t c) const noexcept {
    return idleStagesOut && glue_[c].mix == 0.0f && glue_[c].mixTarget == 0.0f;
  }
  template <void (Engine::*Part)(AudioBlock, int32_t) noexcept>
  void inPieces(AudioBlock block, int64_t frames) noexcept;
  bool bandsIdle() const noexcept;
  void splitAndCompress(AudioBlock block, int32_t frames) noexcept;

  double sampleRate_ = 48000.0;
  int32_t channels_ = 2;
  int32_t lookahead_ = 144;
  bool prepared_ = false;
  ChainSettings settings_;
  ToneEq toneEq_;
  BandSplit split_;
  float crossoverInUse_[2] = {120.0f, 3000.0f};
  CompressorCore compressors_[kCompressorCount];
  MidSideStage midSide_;
  // The glue, one per channel: set alike, each channel's oversampling is its own, so a whole
  // song's two channels can go through side by side.
  Saturator glue_[2];
  Limiter limiter_;
  Ramp inputGain_;
  Ramp outputGain_;
  float splitPeakIn_ = 0.0f;
  float splitPeakOut_ = 0.0f;
};

}  // namespace zd::master
