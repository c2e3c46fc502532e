#pragma once
// The on/off fade steps of the rack's modules (per-sample change × fs) and the block rule they
// share: a fully-off module returns at once, leaving the block and its own state as they are.
#include "dsp/dynamics/OnOffFade.hpp"

namespace zd::suite {

inline constexpr double kFadeStep15ms = 66.67;  // gate, mic, comp, smoother, softener, multiband, saturate, bottom
inline constexpr double kFadeStep20ms = 50.0;   // hiss, doubler, chorus, widener, vocal FX, limiter, tune, leveler, balance
inline constexpr double kFadeStep25ms = 40.0;   // room
inline constexpr double kFadeStep10ms = 100.0;  // de-esser
inline constexpr double kFadeStep40ms = 25.0;   // in-the-mix context

inline float fadeStep(double stepRate, double sampleRate) noexcept {
  return static_cast<float>(stepRate / sampleRate);
}

// The largest block the rack takes in one call.
inline constexpr int kMaxBlockFrames = 256;

inline bool framesInContract(int frames) noexcept { return frames >= 1 && frames <= kMaxBlockFrames; }

// Advances the fade over a block of a module that does not change the audio yet: nothing
// happens while the module is fully off.
inline void advanceUnlessOff(OnOffFade& fade, int frames) noexcept {
  if (!fade.fullyOff()) fade.advance(frames);
}

}  // namespace zd::suite
