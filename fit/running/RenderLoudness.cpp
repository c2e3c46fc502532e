/*
 * Plays a mono take through a private engine and measures the result. Controls and EQ adjustments
 * go in before the settings block is applied; then two copies of the take, left and right, are
 * rendered in place, chunk by chunk, so the caller's samples stay untouched.
 */
#include "fit/running/RenderLoudness.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "chain/Engine.hpp"
#include "dsp/loudness/Loudness.hpp"

namespace zd::fit {

namespace {

constexpr std::int64_t kChunk = 512;
constexpr float kSendOff = -100.0f;

}  // namespace

float renderLoudness(const chain::Settings& block, const float* samples, std::int64_t count,
                     const chain::Controls* controls, const chain::EqAdjust* adjust, double sampleRate) {
  // Without samples the answer is -100 and no engine is built.
  if (samples == nullptr || count <= 0) return -100.0f;
  chain::Settings dry = block;
  dry[chain::idx::kPlateSend] = kSendOff;
  dry[chain::idx::kEchoSend] = kSendOff;
  dry[chain::idx::kAdtSend] = kSendOff;

  // The engine is large; it lives on the heap, not on the service thread's stack.
  auto engine = std::make_unique<chain::Engine>();
  chain::Engine& e = *engine;
  e.prepare(sampleRate);
  if (controls != nullptr) {
    e.controls = *controls;
    e.update(false);
  }
  if (adjust != nullptr) {
    e.eqAdjust = *adjust;
    e.update(false);
  }
  e.applySettings(dry, true);

  std::vector<float> left(samples, samples + count);
  std::vector<float> right(left);
  chain::Meters meters;
  // With 1300 samples the chunks are 512, 512 and 276; the inner loop splits each again to keep
  // within the engine's block limit.
  for (std::int64_t start = 0; start < count; start += kChunk) {
    const std::int64_t n = std::min(kChunk, count - start);
    e.fadeTarget = e.on ? 1.0f : 0.0f;
    // A pending snap puts the fade on its target at once, so no ramp colours the start of the
    // measured take.
    if (e.snap) {
      e.fadeCurrent = e.fadeTarget;
      e.snap = false;
    }
    e.bypassGainTarget = 1.0f;
    e.framesRendered += n;
    for (std::int64_t at = start; at < start + n; at += chain::Engine::kMaxBlock) {
      const int frames = static_cast<int>(std::min<std::int64_t>(chain::Engine::kMaxBlock, start + n - at));
      meters = chain::Meters{};
      e.renderBlock(AudioBlock{{left.data() + at, right.data() + at}}, frames, meters);
    }
  }
  return measureIntegratedLoudness(left.data(), nullptr, count, sampleRate);
}

}  // namespace zd::fit
