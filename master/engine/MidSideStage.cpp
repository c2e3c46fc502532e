/*
 * Takes the half sum and half difference of the channels, filters and scales only the difference,
 * and rebuilds the pair from both. The setters give the ramps their targets, and process moves
 * them. prepare designs the filter but keeps its memory, so clear is needed for a fresh start.
 */
#include "master/engine/MidSideStage.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace zd::master {

void MidSideStage::design(double hz) noexcept {
  BiquadCoeffs c;
  designCookbookBiquad(c, BiquadType::highPass, sampleRate_, hz, kQ, 0.0);
  side_[0].coeffs = side_[1].coeffs = c;
}

void MidSideStage::prepare(double sampleRate) noexcept {
  sampleRate_ = sampleRate;
  design(std::min(0.4995 * sampleRate, 100.0));
  lowInUse_ = 0.0f;
  const auto step = static_cast<float>(25.0 / sampleRate);
  width_ = Ramp{1.0f, 1.0f, step};
  blend_ = Ramp{0.0f, 0.0f, step};
}

void MidSideStage::setLow(float hz, bool immediate) noexcept {
  if (hz > 0.0f && std::fabs(hz - lowInUse_) > 0.5f) {
    design(hz);
    if (immediate || lowInUse_ == 0.0f) clear();
  }
  // Storing 0 when off makes the next switch-on start from a cleared filter.
  lowInUse_ = hz;
  blend_.target = hz > 0.0f ? 1.0f : 0.0f;
  if (immediate) blend_.current = blend_.target;
}

void MidSideStage::setWidth(float gain, bool immediate) noexcept {
  width_.target = gain;
  if (immediate) width_.current = gain;
}

void MidSideStage::clear() noexcept {
  for (BiquadSection& s : side_) s.z1 = s.z2 = 0.0;
}

void MidSideStage::process(AudioBlock block, int32_t frames) noexcept {
  if (frames <= 0) return;
  float* left = block.channels[0];
  float* right = block.channels[1];
  // Both ramps advance before the mono return, so they keep time there too.
  const Ramp::Span blend = blend_.advance(frames);
  const Ramp::Span width = width_.advance(frames);
  const bool untouched = width.old == 1.0f && blend.old == 0.0f && width.still() && blend.still();
  if (right == nullptr) {
    // A mono song has no sides: of two equal channels the stage gives the first back as it
    // came, with a negative zero made positive by adding the side's zero.
    if (!untouched)
      for (int32_t j = 0; j < frames; ++j) left[j] += 0.0f;
    return;
  }
  if (untouched) {
    constexpr int32_t kPiece = 256;
    // The filtered side goes to scratch and is dropped; only the filter's memory matters here.
    float side[kPiece];
    for (int32_t done = 0; done < frames; done += kPiece) {
      const int32_t n = std::min(kPiece, frames - done);
      for (int32_t i = 0; i < n; ++i) side[i] = (left[done + i] - right[done + i]) * 0.5f;
      runCascade(std::span<BiquadSection>(side_, 2), side, static_cast<std::size_t>(n));
    }
    return;
  }
  for (int32_t j = 0; j < frames; ++j) {
    const float mid = (left[j] + right[j]) * 0.5f;
    const float side = (left[j] - right[j]) * 0.5f;
    const auto h = static_cast<float>(side_[1].process(static_cast<float>(side_[0].process(side))));
    // Blend 0 keeps the side, 1 takes the high-passed one. With left 0.8, right 0.2, blend 0 and
    // width 0.5, the side of 0.3 becomes 0.15 around a mid of 0.5, giving 0.65 and 0.35.
    const float s = ((h - side) * blend.at(j) + side) * width.at(j);
    left[j] = mid + s;
    right[j] = mid - s;
  }
}

}  // namespace zd::master
