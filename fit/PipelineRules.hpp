#pragma once
// The small value rules of the fit pipeline's later stages, kept apart from the renders so that
// each can be checked on its own: where the two dynamic bands sit, how hard the compressors
// are asked to work, how make-up and the output gain follow a measured loss, the breath trim
// search and the FX send calibration.
//
// Threads: pure functions; a search given lanes above 1 runs its trials side by side in the
// arena the caller is in.
#include <algorithm>
#include <cmath>

#include "fit/measure/BisectAhead.hpp"

namespace zd::fit {

// Dynamic band 1 above the body and at or above the mud band; band 2 at the presence band.
inline float dynamicBand1Frequency(float bodyHz, float mudHz) noexcept {
  return std::clamp(std::max(1.75f * bodyHz, mudHz), 200.0f, 650.0f);
}
inline float dynamicBand2Frequency(float presenceHz) noexcept { return std::clamp(presenceHz, 2500.0f, 4800.0f); }

// How the intent density (-1..1) scales the compressors' work: 0.5..1.7.
inline float compressionIntensity(float density) noexcept {
  return density >= 0.0f ? 1.0f + 0.7f * density : 1.0f + 0.5f * density;
}

// Compressor 1's wanted 95th-percentile reduction (dB) from the genre's base, lower and upper
// figures, the take's crest factor and the intensity.
inline float comp1WantedReduction(float base, float lower, float upper, float crest, float k) noexcept {
  const float wanted = (base - 5.5f + 0.5f * crest) * k;
  const float lo = lower * std::min(k, 1.0f);
  const float hi = upper * std::max(k, 1.0f);
  return wanted < lo ? lo : std::min(wanted, hi);
}

// Compressor 2's spread target before the density factor: the reference's spread when there
// is one, else the genre's.
inline float comp2SpreadTarget(bool referenceValid, float referenceSpread, float genreTarget) noexcept {
  return referenceValid ? std::clamp(referenceSpread, 2.5f, 8.0f) : genreTarget;
}
// The share the density takes off (positive) or adds to (negative) the spread target.
inline float comp2DensityFactor(float density) noexcept { return density >= 0.0f ? 0.3f * density : 0.4f * density; }

// Make-up (dB) for the loudness a compressor took: the loss, never negative, at most 18.
inline float makeupFromLoss(float before, float after) noexcept { return std::clamp(before - after, 0.0f, 18.0f); }
inline float makeupPerDb(float makeup, float reduction) noexcept { return makeup / std::max(reduction, 0.5f); }

// The de-esser's excess target: the reference's ess figure held to 8..22, else the genre's.
inline float deEsserTarget(bool referenceValid, float referenceEss, float genreTarget) noexcept {
  return referenceValid ? std::clamp(referenceEss, 8.0f, 22.0f) : genreTarget;
}

// Air only for takes with content up to 9 kHz; the tone corner below the sibilance.
inline float saturationAir(float upperLimitHz, float genreAir) noexcept {
  return upperLimitHz >= 9000.0f ? genreAir : 0.0f;
}
inline float saturationToneCorner(float sibilanceHz) noexcept {
  return std::clamp(0.55f * sibilanceHz, 2800.0f, 4500.0f);
}

// The loudness (LUFS) a learned chain's output is brought to, as a BS.1770 meter reads it.
inline constexpr float kOutputLoudnessTarget = -18.0f;
// The output gain is held to +-24 dB.
inline constexpr float kOutputGainReach = 24.0f;

// The output gain that brings a loudness to the target, held to its reach.
inline float outputGainFor(float loudness) noexcept {
  return std::clamp(kOutputLoudnessTarget - loudness, -kOutputGainReach, kOutputGainReach);
}

// A wanted send level (dB of wet against dry, -99 or below for off) as the send gain that
// gives it on this voice: -100 when off, else within -60..12.
inline float calibratedSend(float wanted, float dryLoudness, float wetLoudness) noexcept {
  return wanted <= -99.0f ? -100.0f : std::clamp(wanted + dryLoudness - wetLoudness, -60.0f, 12.0f);
}
// A wanted send level moved by the intent distance (per unit of it), left alone when off.
inline float movedSend(float wanted, float distance, float perUnit) noexcept {
  return distance != 0.0f && wanted > -99.0f ? wanted + perUnit * distance : wanted;
}

// Nine halvings of -70..0 dB: tooLow(t) true moves the lower end up to t, else the upper end
// down; returns the middle of the last interval. With lanes above 1 the trials of the next
// steps run that many at once (fit/measure/BisectAhead.hpp), and tooLow must be safe to call
// from several threads at once; the result is the same.
template <typename TooLow>
float bisectThreshold(TooLow&& tooLow, int lanes = 1) {
  float lo = -70.0f;
  float hi = 0.0f;
  // One byte a trial: the lanes write their answers side by side.
  bisectAhead<unsigned char>(
      lo, hi, 9, lanes, [&](float t, int) -> unsigned char { return tooLow(t) ? 1 : 0; },
      [](unsigned char low) { return low != 0; }, [](float, unsigned char, bool) {});
  return 0.5f * (lo + hi);
}

// A compressor 2 setting as the search sees it.
struct Comp2Point {
  float reduction = 0.0f;  // mean reduction of the voiced blocks (dB)
  float spread = 0.0f;     // loudness spread left (LU)
};
struct Comp2Search {
  float threshold = 0.0f;
  Comp2Point at;
  bool bounded = false;  // the reduction bounds moved the threshold
};

// The threshold that brings the spread down to wantedSpread; when its mean reduction lies
// outside boundLo..boundHi, the one that gives the nearer bound instead. at(t) evaluates a
// threshold; lanes as bisectThreshold's.
template <typename At>
Comp2Search searchComp2Threshold(At&& at, float wantedSpread, float boundLo, float boundHi, int lanes = 1) {
  Comp2Search r;
  r.threshold = bisectThreshold([&](float t) { return !(at(t).spread > wantedSpread); }, lanes);
  r.at = at(r.threshold);
  if (r.at.reduction < boundLo || r.at.reduction > boundHi) {
    const float wanted = r.at.reduction < boundLo ? boundLo : boundHi;
    r.threshold = bisectThreshold([&](float t) { return at(t).reduction > wanted; }, lanes);
    r.at = at(r.threshold);
    r.bounded = true;
  }
  return r;
}

struct BreathTrim {
  float trim = 0.0f;     // dB
  float landing = 0.0f;  // where the louder breaths end up against the voice (dB)
  int trials = 0;
};

// The smallest breath trim (0..14 dB) that puts the louder breaths `wanted` dB under the voice.
// measured: their distance now (dB, -99 or less when nothing counts). trial(t): the measure
// the stage input gives with a trim of t, whose change from trial(0) is added to measured.
// Nine trials at most, one after another; a bisected trim is a multiple of 14/128 dB.
template <typename Trial>
BreathTrim searchBreathTrim(float measured, float wanted, Trial&& trial) {
  BreathTrim r;
  r.landing = measured;
  if (!(measured > -98.0f && measured > 1.0f - wanted)) return r;
  const float base = trial(0.0f);
  ++r.trials;
  if (base <= -98.0f) {
    r.trim = std::clamp(measured + wanted, 0.0f, 14.0f);
    return r;
  }
  const auto out = [&](float raw) { return raw - base + measured; };
  const float full = trial(14.0f);
  ++r.trials;
  const float atMost = out(full);
  if (atMost > -wanted) {
    r.trim = 14.0f;
    r.landing = atMost;
    return r;
  }
  // Seven halvings of 0..14 dB: a trim that leaves the breaths too loud moves the lower end
  // up. The last one tries the middle of the last interval: the upper end then is the trim.
  float lo = 0.0f;
  float hi = 14.0f;
  float hiOut = atMost;
  bisectAhead<float>(
      lo, hi, 7, 1, [&](float t, int) { return trial(t); },
      [&](float raw) { return out(raw) > -wanted; },
      [&](float, float raw, bool up) {
        ++r.trials;
        if (!up) hiOut = out(raw);
      });
  r.trim = hi;
  r.landing = hiOut;
  return r;
}

}  // namespace zd::fit
