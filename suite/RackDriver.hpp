#pragma once
// zd::suite::RackDriver: drives a rack exactly as the chain engine's render does with the chain
// off: the dry signal delayed by the whole latency, the insert's latency clamped to the engine's
// allowance, analyse on every block, the rack's passes and limit on the input aligned by the
// stage lookahead while the rack is engaged, listen while it is not, the engine's output stage
// when the rack's limit leaves the block to it, and the 0.3 s crossfade from the dry signal.
//
// The one driver of the rack for the tools, the tests and the benchmark. prepare allocates;
// process never allocates, locks or logs. The caller holds a zd::DenormalGuard, as the host's
// audio callback does.
#include <cstdint>
#include "dsp/DelayRing.hpp"
#include "dsp/dynamics/PeakMeter.hpp"
#include "suite/Rack.hpp"

namespace zd::suite {

class RackDriver {
 public:
  // The engine's figures: stageLookahead is its latency before its output stage and
  // limiterLookahead that stage's own. The rack and the output stage are prepared by the caller
  // and must outlive the driver's use.
  void prepare(Rack& rack, PeakMeter& outputStage, double sampleRate, int32_t stageLookahead,
               int32_t limiterLookahead);

  // Renders frames of stereo audio in place, in calls of at most 256 frames.
  void process(float* left, float* right, int64_t frames) noexcept;

  // lround(0.042 fs) + 39: the most insert latency the engine takes.
  int32_t insertAllowance() const noexcept { return allowance_; }
  // The delay of the output behind the input for the rack's current latency.
  int32_t totalDelay() const noexcept;
  int64_t engagedBlocks() const noexcept { return engagedBlocks_; }

 private:
  void renderBlock(float* left, float* right, int frames) noexcept;

  Rack* rack_ = nullptr;
  PeakMeter* outputStage_ = nullptr;
  int32_t stageLookahead_ = 0;
  int32_t fixedLatency_ = 0;
  int32_t allowance_ = 0;
  float fadeStep_ = 0.0f;
  float fade_ = 0.0f;
  bool firstBlock_ = true;
  bool sounding_ = false;
  int64_t engagedBlocks_ = 0;
  DelayRing dry_[2];
  DelayRing input_[2];
  float dryBuffer_[2][kMaxBlockFrames] = {};
};

}  // namespace zd::suite
