/*
 * Renders stereo audio through a rack block by block and blends the result with a delayed copy of
 * the input. Each block first saves its dry signal, then lets the rack analyse the undelayed
 * input, then either runs the rack's passes or only lets it listen, and last crossfades. The fade,
 * the delay rings and the sounding flag carry over between blocks, so prepare must come before
 * process.
 */
#include "suite/RackDriver.hpp"

#include <algorithm>
#include <cmath>

namespace zd::suite {

void RackDriver::prepare(Rack& rack, PeakMeter& outputStage, double sampleRate, int32_t stageLookahead,
                         int32_t limiterLookahead) {
  rack_ = &rack;
  outputStage_ = &outputStage;
  stageLookahead_ = std::max(0, stageLookahead);
  fixedLatency_ = stageLookahead_ + std::max(0, limiterLookahead);
  // At 48 kHz this gives 2016 + 39 = 2055 samples.
  allowance_ = static_cast<int32_t>(std::lround(0.042 * sampleRate)) + kSaturateLatency;
  fadeStep_ = static_cast<float>(1.0 / (0.3 * sampleRate));
  fade_ = 0.0f;
  firstBlock_ = true;
  sounding_ = false;
  engagedBlocks_ = 0;
  for (int c = 0; c < 2; ++c) {
    // Holds the longest delay totalDelay() can return plus the current sample; the clamp there
    // keeps reads within this size.
    dry_[c].prepare(static_cast<int64_t>(fixedLatency_) + allowance_ + 1);
    input_[c].prepare(static_cast<int64_t>(stageLookahead_) + 1);
  }
}

int32_t RackDriver::totalDelay() const noexcept {
  return std::clamp(rack_->latency(), 0, allowance_) + fixedLatency_;
}

void RackDriver::process(float* left, float* right, int64_t frames) noexcept {
  for (int64_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<int64_t>(kMaxBlockFrames, frames - done));
    renderBlock(left + done, right + done, n);
    done += n;
  }
}

void RackDriver::renderBlock(float* left, float* right, int n) noexcept {
  Rack& rack = *rack_;
  float* io[2] = {left, right};
  const int32_t total = totalDelay();
  // Taken before anything writes to io, because the rack renders in place over the same buffers.
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < n; ++i) dryBuffer_[c][i] = dry_[c].push(io[c][i], total);
  }

  const bool engaged = rack.isActive();
  const float fadeTarget = engaged ? 1.0f : 0.0f;
  if (firstBlock_) {
    fade_ = fadeTarget;  // a render starts where the rack already is
    firstBlock_ = false;
  }
  const bool audible = engaged && (fade_ > 0.0f || fadeTarget > 0.0f);
  // Clears old state only on the step from silent to sounding, and ahead of analyse, so the reset
  // does not wipe what this block teaches.
  if (engaged && audible && !sounding_) rack.reset();
  sounding_ = engaged && audible;
  rack.analyse(left, right, n);

  if (!audible) {
    rack.listen(left, right, n);
    // Keeps the aligned input current for a later engagement.
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < n; ++i) input_[c].write(io[c][i]);
    }
  } else {
    ++engagedBlocks_;
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < n; ++i) io[c][i] = input_[c].push(io[c][i], stageLookahead_);
    }
    AudioBlock block;
    block.channels[0] = left;
    block.channels[1] = right;
    rack.setSend(1.0f);
    rack.processPre(block, n);
    rack.processPost(block, n);
    if (!rack.limit(block, n, *outputStage_)) outputStage_->process(block.channels, n);
  }

  // The crossfade from the dry signal, in 32-frame chunks with a linear ramp inside each.
  for (int start = 0; start < n; start += 32) {
    const int m = std::min(32, n - start);
    const float old = fade_;
    float next = old;
    if (old < fadeTarget) {
      next = std::min(fadeTarget, old + fadeStep_ * static_cast<float>(m));
    } else if (old > fadeTarget) {
      next = std::max(fadeTarget, old - fadeStep_ * static_cast<float>(m));
    }
    // The k + 1 below puts a chunk's last sample exactly on next, so the following chunk goes on
    // one step further and repeats no gain.
    const float increment = (next - old) / static_cast<float>(m);
    for (int c = 0; c < 2; ++c) {
      for (int k = 0; k < m; ++k) {
        const float dry = dryBuffer_[c][start + k];
        float& y = io[c][start + k];
        y = audible ? dry + (y - dry) * (old + static_cast<float>(k + 1) * increment) : dry;
      }
    }
    fade_ = next;
  }
}

}  // namespace zd::suite
