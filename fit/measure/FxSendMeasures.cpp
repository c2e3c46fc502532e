/*
 * Measures how loud the plate and the echo return a single unit impulse, as K-weighted energy in
 * dB. Each call builds its own effect and weighting filters, feeds the impulse as the first sample
 * and silence after it, and adds up the energy of both output channels. No state passes between
 * calls, so equal settings give equal results. The measuring rate is fixed and does not follow the
 * take's.
 */
#include "fit/measure/FxSendMeasures.hpp"

#include <algorithm>
#include <cmath>

#include "chain/fx/Echo.hpp"
#include "chain/fx/Plate.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/loudness/KWeighting.hpp"

namespace zd::fit {
namespace {

constexpr double kRate = 48000.0;
constexpr float kHighCutLimit = 21600.0f;  // 0.45 of the measuring rate, as the FX sends hold it
constexpr double kPlateFilterQ = 0.7071;
constexpr double kShelfHz = 5000.0;
constexpr double kShelfQ = 0.7;
constexpr double kShelfDb = -4.0;
constexpr double kMaxPlateSeconds = 7.0;
constexpr float kEchoLineSeconds = 1.0f;
constexpr float kEchoTimeSamples = 0.25f * 48000.0f;
constexpr int kEchoSamples = 192000;  // 4 s

// Both channels' K-weighting at the measuring rate.
struct KWeighter {
  KWeighting channels[2];

  KWeighter() noexcept {
    for (KWeighting& k : channels) k.prepare(kRate);
  }

  // Half the summed squares of the weighted pair.
  double energy(float left, float right) noexcept {
    const float l = channels[0].process(left);
    const float r = channels[1].process(right);
    return 0.5 * (static_cast<double>(l) * l + static_cast<double>(r) * r);
  }
};

// The floor turns zero energy into -300 dB instead of minus infinity.
float energyDb(double energy) noexcept { return static_cast<float>(10.0 * std::log10(std::max(energy, 1e-30))); }

}  // namespace

// The length follows the tail: 2 s of decay and 20 ms of pre-delay give 2.6 + 0.3 + 0.02 = 2.92 s,
// or about 140160 samples. The cap bounds the cost of a trial and takes effect from a decay of
// roughly 5.2 s.
std::int64_t plateMeasureLength(float decaySeconds, float preDelayMs) noexcept {
  const double seconds = 1.3 * static_cast<double>(decaySeconds) + 0.3 + static_cast<double>(preDelayMs) / 1000.0;
  const double samples = std::min(seconds, kMaxPlateSeconds) * kRate;
  // Also false for a length that is not a number.
  return samples >= 1.0 ? static_cast<std::int64_t>(samples) : 0;
}

float measurePlate(float size, float decaySeconds, float preDelayMs, float lowCutHz, float highCutHz,
                   float damping) {
  const std::int64_t n = plateMeasureLength(decaySeconds, preDelayMs);
  if (n == 0) return energyDb(0.0);

  chain::Plate plate;
  plate.prepare(kRate);
  plate.setPlate(size, decaySeconds, preDelayMs, damping);
  BiquadSection input[3];
  designCookbookBiquad(input[0].coeffs, BiquadType::highPass, kRate, lowCutHz, kPlateFilterQ, 0.0);
  designCookbookBiquad(input[1].coeffs, BiquadType::lowPass, kRate, std::min(highCutHz, kHighCutLimit),
                       kPlateFilterQ, 0.0);
  input[2].coeffs = designBiquad(BiquadType::highShelf, kRate, kShelfHz, kShelfQ, kShelfDb);

  KWeighter weighting;
  double energy = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    float s = i == 0 ? 1.0f : 0.0f;
    // The three filters run in series ahead of the plate, and the signal is rounded to float after
    // each one.
    for (BiquadSection& f : input) s = static_cast<float>(f.process(s));
    float left = 0.0f, right = 0.0f;
    plate.process(left, right, s);
    energy += weighting.energy(left, right);
  }
  return energyDb(energy);
}

float measureEcho(float feedback, float crossFeed, float lowCutHz, float highCutHz) {
  chain::Echo echo;
  echo.prepare(kRate, kEchoLineSeconds);
  echo.setFilters(lowCutHz, std::min(highCutHz, kHighCutLimit));
  // The delay may not exceed what the prepared line can hold, so prepare must run before
  // maximumDelay is read.
  const float time = std::min(kEchoTimeSamples, echo.maximumDelay);
  // setTimes holds feedback to 0..0.9 and cross-feed to 0..1, an undefined value to 0.
  echo.setTimes(time, time, feedback, crossFeed, 0.5f, true);

  KWeighter weighting;
  double energy = 0.0;
  // The run has a fixed length whatever the feedback: 4 s spans 16 delay times of 0.25 s, and
  // repeats after that are not counted.
  for (int i = 0; i < kEchoSamples; ++i) {
    float left = 0.0f, right = 0.0f;
    echo.process(left, right, i == 0 ? 1.0f : 0.0f);
    energy += weighting.energy(left, right);
  }
  return energyDb(energy);
}

}  // namespace zd::fit
