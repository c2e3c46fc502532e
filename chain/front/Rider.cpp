#include "chain/front/Rider.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "dsp/loudness/KWeighting.hpp"

namespace zd::chain {

namespace {

// 1 - exp(-1 / (time in samples)), or 1 (immediate) when the time is not positive.
float smoother(double samples) {
  return samples > 0.0 ? static_cast<float>(1.0 - std::exp(-1.0 / samples)) : 1.0f;
}

}  // namespace

void Rider::prepare(int32_t channelCount, double rate) {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  designKWeighting(rate, shelf, highPass);
  gateCoeff = static_cast<float>(1.0 - std::exp(-50.0 / rate));
  relaxCoeff = static_cast<float>(1.0 - std::exp(-1.4285714 / rate));
  warmGainCoeff = static_cast<float>(1.0 - std::exp(-16.666667 / rate));
  typicalCoeff = smoother(kTypicalSeconds * rate);
  loudRecoverCoeff = smoother(kLoudRecoverSeconds * rate);
  setSpeed(300.0f);
  window = static_cast<int32_t>(0.2 * rate);
  for (DelayRing& ring : rings) ring.prepare(std::lround(0.03 * rate) + 12);
  lookahead = 0;
  clearState();
}

void Rider::setSpeed(float speedMs) noexcept {
  const double samplesPerMs = 0.001 * sampleRate;
  loudnessCoeff = smoother(samplesPerMs * 0.5 * speedMs);
  riseCoeff = smoother(samplesPerMs * 0.9 * speedMs);
  fallCoeff = smoother(samplesPerMs * 0.5 * speedMs);
  warmLoudnessCoeff = static_cast<float>(1.0 - std::exp(-12.5 / sampleRate));
}

void Rider::clearState() {
  loudness1 = loudness2 = 1e-6f;
  gatePower = 0.0f;
  gain = 0.0f;
  wantedGain = 0.0f;
  typicalGain = loudGain = 0.0f;
  measuredOnce = false;
  meter = 0.0f;
  shelfZ[0] = shelfZ[1] = highPassZ[0] = highPassZ[1] = 0.0;
  // Both counters start at the window, so that the first voiced sample re-seeds.
  silenceCounter = window;
  voicedCounter = window;
  for (DelayRing& ring : rings) ring.clear();
}

int32_t Rider::maxLookahead() const { return static_cast<int32_t>(std::lround(0.03 * sampleRate)); }

void Rider::process(float* const* audio, int frames) noexcept {
  float* const x0 = audio[0];
  float* const x1 = channels > 1 ? audio[1] : nullptr;
  for (int i = 0; i < frames; ++i) {
    const float t = x1 ? (x0[i] + x1[i]) * 0.5f : x0[i];
    gatePower += (t * t - gatePower) * gateCoeff;
    const float gateLevel = kLog2ToPowerDb * fastLog2(gatePower + 1e-30f);

    // K-weighting, transposed direct form II; the shelf's output is rounded to float.
    const double in = t;
    const double s = shelf.b0 * in + shelfZ[0];
    shelfZ[0] = shelf.b1 * in + shelfZ[1] - shelf.a1 * s;
    shelfZ[1] = shelf.b2 * in - shelf.a2 * s;
    const double mid = static_cast<float>(s);
    const double k = highPass.b0 * mid + highPassZ[0];
    highPassZ[0] = highPass.b1 * mid + highPassZ[1] - highPass.a1 * k;
    highPassZ[1] = highPass.b2 * mid - highPass.a2 * k;
    const float y = static_cast<float>(k);

    if (gateLevel > gate) {
      if (silenceCounter >= window) {
        loudness1 = loudness2 = 1.4f * gatePower;
        voicedCounter = 0;
        // The look-ahead's audio is still the pause: the step is not heard.
        if (measuredOnce) gain = std::min(gain, std::clamp(loudGain, -range, range));
      }
      silenceCounter = 0;
      const bool warmUp = lookahead > 0 && voicedCounter < window;
      const float c = warmUp ? warmLoudnessCoeff : loudnessCoeff;
      loudness1 += (y * y - loudness1) * c;
      loudness2 += (loudness1 - loudness2) * c;
      // At a phrase's start the gate power is still rising, so the seed it gave reads the
      // phrase far too quiet: until the window after the re-seed has passed, the seed keeps
      // rising with the gate power, and the estimate never reads below it.
      if (voicedCounter < window) {
        const float seed = 1.4f * gatePower;
        loudness1 = std::max(loudness1, seed);
        loudness2 = std::max(loudness2, seed);
      }
      const float loudness = kLog2ToPowerDb * fastLog2(loudness2 + 1e-30f);
      wantedGain = std::clamp(target + 0.691f - loudness, -range, range);
      // Until the window has measured the phrase the gain may fall but not rise: a rise asked
      // for on the first syllables would be a surge over the phrase's own gain.
      const bool measuring = voicedCounter < window;
      if (measuring) ++voicedCounter;
      const float step = measuring && wantedGain > gain ? 0.0f
                         : warmUp                      ? warmGainCoeff
                                                       : (wantedGain > gain ? riseCoeff : fallCoeff);
      gain += (wantedGain - gain) * step;
      if (!measuring) {
        if (!measuredOnce) {
          typicalGain = loudGain = gain;
          measuredOnce = true;
        }
        typicalGain += (gain - typicalGain) * typicalCoeff;
        loudGain = std::min(loudGain, typicalGain);
        loudGain += (typicalGain - loudGain) * loudRecoverCoeff;
      }
    } else if (silenceCounter < window) {
      ++silenceCounter;
    } else {
      const float rest = measuredOnce ? std::min(0.0f, std::clamp(loudGain, -range, range)) : 0.0f;
      gain += (rest - gain) * relaxCoeff;
    }

    const float factor = fastPow2(kDbToLog2 * gain);
    if (lookahead > 0) {
      x0[i] = rings[0].push(x0[i], lookahead) * factor;
      if (x1) x1[i] = rings[1].push(x1[i], lookahead) * factor;
    } else {
      x0[i] *= factor;
      if (x1) x1[i] *= factor;
    }
  }
  meter = std::max(meter, std::fabs(gain));
}

}  // namespace zd::chain
