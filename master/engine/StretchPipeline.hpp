#pragma once
// zd::master::StretchPipeline: a whole song through an engine's parts as a pipeline over
// stretches of it, each part one stretch behind the one before it on a thread of its own:
// input gain and the tone EQ's cut detection; the tone EQ's filters; the band split; the
// band compressors and their sum; mid/side; the glue's oversampling and shaping; the glue's
// decimation; and last, when asked, a reader of each finished stretch. Every stretch passes
// the parts in order, so the song gets the samples one pass through Engine::process gives it
// (the one thread's chain and this one give the same bits).
//
// Threads: the caller's, with the parts on the threads of the arena it runs in; the engine is
// the pipeline's while it renders, its settings fixed. prepare allocates the hand-over
// buffers; render does not.
#include <cstdint>
#include <functional>

#include "dsp/AudioBlock.hpp"
#include "master/engine/Engine.hpp"

namespace zd::master {

class StretchPipeline {
 public:
  // Frames a part takes at a time: long enough that handing over costs little beside the work.
  static constexpr int64_t kStretch = 65536;

  // Told each finished stretch of the song, in order, on a thread of the pipeline.
  using Finished = std::function<void(AudioBlock, int64_t)>;

  // Buffers for the engine's channel count.
  void prepare(const Engine& engine);
  // `frames` frames of `song` in place (a mono engine's block has a null second channel);
  // `stepDone(fraction)` after each step of the pipeline, false to stop; `finished` (when
  // set) reads each stretch once the chain is done with it. False when stopped.
  bool render(Engine& engine, AudioBlock song, int64_t frames, const std::function<bool(float)>& stepDone,
              const Finished& finished = {});

 private:
  // Each hand-over between two parts in one of two buffers: the later part reads one while the
  // earlier part fills the other.
  Engine::ToneStretch tone_[2];
  Engine::BandStretch bands_[2];
  Engine::GlueStretch glue_[2];
};

}  // namespace zd::master
