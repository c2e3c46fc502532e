#include "zuzo/sound/PeakLimit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/FastMath.hpp"
#include "zuzo/measure/Measures.hpp"

namespace zd::prep {

namespace {

// Reductions at or under this many dB are not applied.
constexpr float kApplyAboveDb = 0.001f;
// Added to every required reduction so that the fast logarithm's error cannot
// leave a sample above the ceiling.
constexpr float kMarginDb = 0.002f;
constexpr double kMinusLn10Over20 = -0.11512925464970229;

}  // namespace

float limitPeaks(AudioBuffer& audio, float ceilingDb) {
  std::vector<float> reduction;
  return limitPeaks(audio, ceilingDb, reduction);
}

float limitPeaks(AudioBuffer& audio, float ceilingDb, std::vector<float>& reduction) {
  const int channels = usableChannels(audio);
  if (channels == 0) return 0.0f;
  const std::int64_t frames = static_cast<std::int64_t>(audio.left.size());
  float* ch[2] = {audio.left.data(), channels > 1 ? audio.right.data() : nullptr};

  // The ceiling is compared in float, so a take whose peak sample is the
  // ceiling's own float value is left alone.
  const float ceiling = static_cast<float>(std::pow(10.0, static_cast<double>(ceilingDb) / 20.0));
  reduction.resize(static_cast<std::size_t>(frames));
  float peak = 0.0f;
  for (std::int64_t i = 0; i < frames; ++i) {
    float d = std::fabs(ch[0][i]);
    if (channels > 1) d = std::max(d, std::fabs(ch[1][i]));
    peak = std::max(peak, d);
    reduction[i] = d > ceiling ? kLog2ToDb * fastLog2(d / ceiling + 1e-15f) + kMarginDb : 0.0f;
  }
  if (!(peak > ceiling)) return 0.0f;

  const double fs = audio.sampleRate;
  const double release = std::exp(-16.666666666666668 / fs);  // 60 ms
  const double attack = std::exp(-666.6666666666666 / fs);    // 1.5 ms
  double y = 0.0;
  for (std::int64_t i = 0; i < frames; ++i) {
    y = std::max(static_cast<double>(reduction[i]), y * release);
    reduction[i] = static_cast<float>(y);
  }
  y = 0.0;
  for (std::int64_t i = frames - 1; i >= 0; --i) {
    y = std::max(static_cast<double>(reduction[i]), y * attack);
    reduction[i] = static_cast<float>(y);
  }
  for (std::int64_t i = 0; i < frames; ++i) {
    if (!(reduction[i] > kApplyAboveDb)) continue;
    // 10^(-r/20), through exp: the same float gains as pow at less than half the cost.
    const float gain = static_cast<float>(std::exp(static_cast<double>(reduction[i]) * kMinusLn10Over20));
    for (int c = 0; c < channels; ++c) ch[c][i] *= gain;
  }
  return static_cast<float>(amplitudeToDb(static_cast<double>(peak) / ceiling));
}

AudioBuffer& copyAudio(AudioBuffer& target, const AudioBuffer& source) {
  if (&target == &source) return target;
  target.sampleRate = source.sampleRate;
  target.channels = source.channels;
  target.left.assign(source.left.begin(), source.left.end());
  target.right.assign(source.right.begin(), source.right.end());
  return target;
}

}  // namespace zd::prep
