#include "zuzo/prepare/WorkingCopy.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "zuzo/sound/HumNotches.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Noise.hpp"
#include "zuzo/sound/PeakLimit.hpp"

namespace zd::prep {

bool analysisCopyServes(float amount) noexcept {
  return notchDepthScale(amount) == notchDepthScale(kAnalysisNotchAmount);
}

void buildWorkingCopy(const Session& session, AudioBuffer& working, float amount) {
  copyAudio(working, session.source);
  // The mean and rumble cut and the input gain run ahead of the notches, a chunk at a
  // time, as stages of the notches' pipeline.
  const int channels = usableChannels(working);
  const std::size_t frames = working.left.size();
  std::vector<DcAndRumbleCut> cuts;
  for (int c = 0; c < channels; ++c) cuts.emplace_back((c == 0 ? working.left : working.right).data(), frames, working.sampleRate);
  const float gain = std::pow(10.0f, session.inputGainDb / 20.0f);
  applyToneNotches(amount, session.notches, working, [&cuts, gain](int c, float* x, std::int64_t n) {
    cuts[static_cast<std::size_t>(c)].run(x, static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) x[i] *= gain;
  });
  // The input gain reaches the whole of a right channel longer than the left, as before.
  if (channels == 2) {
    for (std::size_t i = frames; i < working.right.size(); ++i) working.right[i] *= gain;
  } else {
    for (float& x : working.right) x *= gain;
  }
}

}  // namespace zd::prep
