/*
 * Turns a measured voice spectrum into a chain of biquad sections. For each frequency range,
 * decideToneEq has rangeStats average how far the working levels stand from a reference curve, and
 * maps that excess through a capped linear formula to a gain. addEqBand then designs the section
 * and adds its response to those same levels, which all the steps share through the context. The
 * order of the steps therefore matters: moving one changes what the later ones measure.
 */
#include "zuzo/sound/ToneEq.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

#include "dsp/filters/ThirdOctaveCurve.hpp"

namespace zd::prep {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Mean of L - reference over the band frequencies within [lo, hi] and within
// [lowF0, E], and the weighted log centre of the positive part.
struct RangeStats {
  int count = 0;
  float meanExcess = 0.0f;  // 0 without bands
  double centreHz = 0.0;    // the fallback when nothing stands above the reference
};

// The mean counts bands below the reference as negative, while the centre is weighted by positive
// excess only. With 6 dB of excess at 200 Hz and 2 dB at 400 Hz, the centre lies a quarter octave
// above 200 Hz, near 238 Hz.
RangeStats rangeStats(const ToneEqContext& c, double lo, double hi, double upper, const float* reference,
                      double fallbackHz) {
  const auto& freqs = c.profile.bandFreqs;
  const double lowF0 = c.profile.lowF0;
  double sum = 0.0, weightedLog = 0.0, weights = 0.0;
  RangeStats s;
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const double f = freqs[i];
    // Written as a negated conjunction so that a NaN frequency or limit also skips the band.
    if (!(f >= lo && f <= hi && f >= lowF0 && f <= upper)) continue;
    const double excess = static_cast<double>(c.levels[i]) - thirdOctaveCurveAt(reference, freqs[i]);
    sum += excess;
    ++s.count;
    const double w = std::max(excess, 0.0);
    weightedLog += std::log2(f) * w;
    weights += w;
  }
  if (s.count > 0) s.meanExcess = static_cast<float>(sum / s.count);
  s.centreHz = weights > 1e-6 ? std::exp2(weightedLog / weights) : fallbackHz;
  return s;
}

// 10 log10 |H(e^jw)|^2 of one section.
double responseDb(const BiquadCoeffs& s, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  // std::norm is the squared magnitude, hence 10 and not 20 times the logarithm below. The tiny
  // constants there keep a zero numerator or denominator from giving an infinite result.
  const double num = std::norm(s.b0 + s.b1 * z1 + s.b2 * z2);
  const double den = std::norm(1.0 + s.a1 * z1 + s.a2 * z2);
  return 10.0 * std::log10(num / std::max(den, 1e-300) + 1e-300);
}

}  // namespace

void addEqBand(const char* name, int kind, float frequencyHz, float gainDb, float q, ToneEqContext& context) {
  Report& report = context.report;
  // The negated test also drops a NaN gain. Returning here leaves filters, levels and report
  // untouched, so the three stay in step.
  if (!(std::fabs(gainDb) >= Report::kMinEqGainDb) || report.eqCount >= Report::kMaxEqItems) return;
  const BiquadCoeffs section =
      designBiquad(static_cast<unsigned>(kind), context.sampleRate, frequencyHz, q, gainDb);
  context.filters.push_back(section);
  const auto& freqs = context.profile.bandFreqs;
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const double w = 2.0 * kPi * freqs[i] / context.sampleRate;
    // Sections in series multiply their magnitudes, so their dB responses add.
    context.levels[i] = static_cast<float>(context.levels[i] + responseDb(section, w));
  }
  report.addEqItem(name, kind, frequencyHz, gainDb, q);
}

void decideToneEq(const LowEndProfile& profile, Report& report, std::vector<BiquadCoeffs>& filters, float& mudHz,
                  float m, double sampleRate) {
  ToneEqContext c(profile, report, filters, sampleRate);
  const double upper = std::min(0.45 * sampleRate, static_cast<double>(profile.upperLimit));
  const float lift = std::min(m, 1.0f);
  const float bandLow = profile.bandLoHz;
  const float bandHigh = profile.bandHiHz;

  if (profile.f0 < 200.0f) {
    const float top = std::min(250.0f, bandLow);
    const RangeStats s = rangeStats(c, profile.lowF0, top, upper, kToneTarget, top);
    if (s.count > 0 && s.meanExcess > 2.5f) {
      // The cap applies before m: at m = 1.5 the cut can reach 7.5 dB. Just above the 2.5 dB
      // threshold the formula gives about 0.3 dB at m = 1, which addEqBand drops as too small.
      addEqBand("Low", BiquadType::lowShelf, 1.1f * top, -m * std::min(0.6f * s.meanExcess - 1.2f, 5.0f), 0.7f, c);
    }
  }

  if (profile.bandFound) {
    const RangeStats s =
        rangeStats(c, bandLow, bandHigh, upper, kToneTarget, std::sqrt(static_cast<double>(bandLow) * bandHigh));
    mudHz = std::clamp(static_cast<float>(s.centreHz), bandLow, bandHigh);
    if (s.meanExcess > -0.5f) {
      // A narrow band gets the sharper bell: 200 to 350 Hz is a ratio of 1.75 and takes 1.2, 200
      // to 400 Hz takes 0.9.
      const float q = bandHigh / bandLow <= 1.8f ? 1.2f : 0.9f;
      addEqBand("Mud", BiquadType::bell, mudHz, -m * std::min(0.8f * s.meanExcess + 0.8f, 7.0f), q, c);
    }
  }

  const float boxLow = std::max({2.5f * profile.f0, 650.0f, bandHigh});
  // Starting at bandHigh or above keeps this range from reaching down into the low-mid band. The
  // limit of 900 also keeps the lower clamp bound below 1150, as std::clamp requires.
  if (boxLow < 900.0f) {
    const RangeStats s = rangeStats(c, boxLow, 1150.0, upper, kToneTarget, std::sqrt(1150.0 * boxLow));
    if (s.meanExcess > 2.5f) {
      addEqBand("Box", BiquadType::bell, std::clamp(static_cast<float>(s.centreHz), boxLow, 1150.0f),
                -m * std::min(0.6f * s.meanExcess - 0.9f, 4.0f), 1.4f, c);
    }
  }

  if (upper > 4000.0) {
    const RangeStats overCeiling = rangeStats(c, 2500.0, 5000.0, upper, kToneCeiling, std::sqrt(2500.0 * 5000.0));
    // Both means are taken before either band is added. A spectrum neither well over the ceiling
    // nor well under the target is left alone, and the cut is tested first. The fallback centre of
    // 0 is never used, since the lift sits at a fixed 3500 Hz.
    const RangeStats overTarget = rangeStats(c, 2500.0, 5000.0, upper, kToneTarget, 0.0);
    if (overCeiling.meanExcess > 2.5f) {
      addEqBand("Harsh", BiquadType::bell, std::clamp(static_cast<float>(overCeiling.centreHz), 2500.0f, 5000.0f),
                -m * std::min(0.6f * overCeiling.meanExcess - 0.9f, 4.0f), 1.0f, c);
    } else if (overTarget.count > 0 && overTarget.meanExcess < -3.0f) {
      // A mean 6 dB under the target gives 0.5 * 6 - 1 = 2 dB of lift, before scaling; the cap of
      // 3 dB is reached at 8 dB under.
      addEqBand("Presence", BiquadType::bell, 3500.0f, lift * std::min(-0.5f * overTarget.meanExcess - 1.0f, 3.0f),
                0.8f, c);
    }
  }

  if (upper > 9000.0) {
    const double top = std::min(14000.0, upper);
    const RangeStats overCeiling = rangeStats(c, 7000.0, top, upper, kToneCeiling, 0.0);
    const RangeStats overTarget = rangeStats(c, 7000.0, top, upper, kToneTarget, 0.0);
    // An empty range reports a mean of 0, which passes neither this threshold nor the one for the
    // lift.
    if (overCeiling.count > 0 && overCeiling.meanExcess > 3.0f) {
      addEqBand("Top", BiquadType::highShelf, 7000.0f, -m * std::min(0.5f * overCeiling.meanExcess - 1.0f, 4.0f),
                0.7f, c);
    } else if (overTarget.count > 0 && overTarget.meanExcess < -4.0f) {
      addEqBand("Air", BiquadType::highShelf, 8000.0f, lift * std::min(-0.4f * overTarget.meanExcess - 1.2f, 3.0f),
                0.7f, c);
    }
  }
}

}  // namespace zd::prep
