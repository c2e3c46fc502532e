#include "fit/output/FxSendLoudness.hpp"

#include <algorithm>
#include <cstdint>

#include "chain/fx/FxSends.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/loudness/Loudness.hpp"

namespace zd::fit {
namespace {

using namespace chain::idx;

constexpr int kBlockFrames = 512;
constexpr float kLevelOffset = -18.0f;  // dB: the gate and duck levels of the running chain

// Both line times in samples: the free time when one is set, else the beats of a beat that
// is 2 s below 30 BPM and never shorter than at 300 BPM.
void setEchoTimes(chain::Echo& echo, const chain::Settings& s, double rate, double tempo) noexcept {
  const double beat = tempo < 30.0 ? 2.0 : 60.0 / std::min(tempo, 300.0);
  double left, right;
  if (s[kEchoFreeTime] > 0.0f) {
    left = right = 0.001 * static_cast<double>(s[kEchoFreeTime]);
  } else {
    left = static_cast<double>(s[kEchoTimeLeft]) * beat;
    right = static_cast<double>(s[kEchoTimeRight]) * beat;
  }
  // setTimes holds the times to 1 .. the line length and the rest to their ranges.
  echo.setTimes(static_cast<float>(left * rate), static_cast<float>(right * rate), s[kEchoFeedback],
                s[kEchoCrossFeed], s[kEchoInputBalance], true);
}

}  // namespace

float measureFxSend(const chain::Settings& s, const std::vector<float>& samples, FxSend which, double sampleRate,
                    double tempo) {
  chain::FxSends sends;
  sends.prepare(sampleRate);
  sends.setPlate(s[kPlateSize], s[kPlateDecay], s[kPlatePreDelay], s[kPlateLowCut], s[kPlateHighCut],
                 s[kPlateDamping]);
  sends.echo.setFilters(s[kEchoLowCut], std::min(static_cast<float>(0.45 * sampleRate), s[kEchoHighCut]));
  setEchoTimes(sends.echo, s, sampleRate, tempo);
  const bool plate = which == FxSend::plate;
  sends.setSends(plate ? 1.0f : 0.0f, plate ? 0.0f : 1.0f, 0.0f, true);
  sends.setDuckDepths(s[kPlateDuckDepth], s[kEchoDuckDepth]);
  sends.setLevelOffset(kLevelOffset);
  sends.setAmount(1.0f);

  std::vector<float> left(samples), right(samples);
  const auto frames = static_cast<std::int64_t>(samples.size());
  for (std::int64_t start = 0; start < frames; start += kBlockFrames) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBlockFrames, frames - start));
    AudioBlock block{};
    block.channels[0] = left.data() + start;
    block.channels[1] = right.data() + start;
    sends.process(block, 2, n);
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    left[i] -= samples[i];
    right[i] -= samples[i];
  }
  return measureIntegratedLoudness(left.data(), right.data(), frames, sampleRate);
}

}  // namespace zd::fit
