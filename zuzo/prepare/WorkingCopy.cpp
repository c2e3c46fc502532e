#include "zuzo/prepare/WorkingCopy.hpp"

#include <cmath>

#include "zuzo/sound/HumNotches.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/sound/PeakLimit.hpp"

namespace zd::prep {

void buildWorkingCopy(const Session& session, AudioBuffer& working, float amount) {
  copyAudio(working, session.source);
  removeDcAndRumble(working);
  const float gain = std::pow(10.0f, session.inputGainDb / 20.0f);
  for (float& x : working.left) x *= gain;
  for (float& x : working.right) x *= gain;
  applyToneNotches(amount, session.notches, working);
}

}  // namespace zd::prep
