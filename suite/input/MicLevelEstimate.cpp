// The mic level estimate: the EQ's response in the six voice bands, weighted by the voice's
// profile as the compressor's key filters see it.
#include "suite/input/MicLevelEstimate.hpp"

#include <algorithm>
#include <cmath>

#include "suite/common/BiquadResponse.hpp"
#include "suite/input/Mic.hpp"

namespace zd::suite {

namespace {
// Limits on the profile keep one extreme band from vanishing or from outweighing the others
// without bound.
constexpr double kProfileLowestDb = -60.0;
constexpr double kProfileHighestDb = 6.0;
}  // namespace

// Averages the EQ's power gain over the bands, weighted by how much of the voice the key hears in
// each. Two equal weights with gains of 4 and 1 average to 2.5, about 4 dB.
float estimateMicLevelChange(const ParamBlock& block, const VoiceMeter& meter, double sampleRate,
                             float lowCutHz) noexcept {
  if (!block.on(idx::suiteOn) || !block.on(idx::micOn)) return 0.0f;
  // The measured profile counts only after two seconds of voice; until then the default one stands
  // in.
  const float* profile = meter.voiceSeconds >= 2.0f ? meter.profile : kDefaultVoiceProfile;

  BiquadCoeffs keyHighPass;
  designCookbookBiquad(keyHighPass, BiquadType::highPass, sampleRate, block[idx::compSchp], 0.7071, 0.0);
  const BiquadCoeffs keyBell =
      designBiquad(BiquadType::bell, sampleRate, std::min(0.3 * sampleRate, 4000.0), 0.8, block[idx::compScemph]);

  double sum = 0.0;
  double total = 0.0;
  for (int b = 0; b < kVoiceBands; ++b) {
    // Keeps the frequency below half the rate, where the filter responses are defined.
    const double f = std::min(static_cast<double>(kVoiceBandCentres[b]), 0.42 * sampleRate);
    const double share = std::pow(10.0, std::clamp(static_cast<double>(profile[b]), kProfileLowestDb,
                                                   kProfileHighestDb) / 10.0);
    const double w = biquadPower(keyHighPass, f, sampleRate) * biquadPower(keyBell, f, sampleRate) * share;
    const double m = std::pow(10.0, Mic::keyResponse(block, sampleRate, f, lowCutHz) / 10.0);
    sum += m * w;
    total += w;
  }
  // Written as negated comparisons so that NaN also ends here; the plain gain setting is then the
  // answer.
  if (!(total > 0.0) || !(sum > 0.0)) return block[idx::micGain];
  return static_cast<float>(std::clamp(10.0 * std::log10(sum / total), -40.0, 60.0));
}

}  // namespace zd::suite
