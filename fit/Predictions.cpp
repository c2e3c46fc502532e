#include "fit/Predictions.hpp"

#include <cmath>

namespace zd::fit {

void gaussianKernel24(float out[24], float shift, float width) {
  float g[24];
  double sum = 0.0;
  for (int k = 0; k < 24; ++k) {
    const double z = (k - 11.5 - static_cast<double>(shift)) / static_cast<double>(width);
    g[k] = static_cast<float>(std::exp(-0.5 * z * z));
    sum += g[k];
  }
  for (int k = 0; k < 24; ++k) out[k] = static_cast<float>(g[k] / sum);
}

// The saturation prediction is not built yet: it reports no change until it is.
float predictSaturationGain(const chain::Settings& block, int32_t type, float drive, float mix) {
  (void)block;
  (void)type;
  (void)drive;
  (void)mix;
  return 0.0f;
}

// The EQ loudness prediction is not built yet: it reports no change until it is.
float predictEqLoudness(const analysis::VoiceModel& voice, const float* before, const float* after, uint32_t mask,
                        bool kWeighted, double sampleRate) {
  (void)voice;
  (void)before;
  (void)after;
  (void)mask;
  (void)kWeighted;
  (void)sampleRate;
  return 0.0f;
}

}  // namespace zd::fit
