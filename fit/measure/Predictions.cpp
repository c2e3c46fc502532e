/*
 * Works out level changes from EQ records and saturator settings by formula. For the EQ,
 * designBand turns a record into zero to four biquad sections, a phasor carries the trigonometry
 * of one frequency, and the sections are read there either as dB to add or as power ratios to
 * multiply. predictEqLoudness weights those ratios with the voice's tone curve, and
 * predictBandLoudness hands it two sets that differ in one cut. The saturation estimate replaces
 * the spectrum with a level histogram and runs each level through the stage's static curve.
 */
#include "fit/measure/Predictions.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "chain/SettingsLayout.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/dynamics/Saturator.hpp"
#include "dsp/dynamics/SaturatorCurves.hpp"

namespace zd::fit {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

constexpr int kOn = chain::idx::kEqOn;
constexpr int kType = chain::idx::kEqType;
constexpr int kFrequency = chain::idx::kEqFrequency;
constexpr int kGain = chain::idx::kEqGain;
constexpr int kQ = chain::idx::kEqQ;
constexpr int kSlope = chain::idx::kEqSlope;

constexpr int kPoints = analysis::VoiceModel::kCurvePoints;

// Section Qs of a Butterworth filter of order 2n, row n - 1.
constexpr int kMaxSections = 4;
constexpr double kButterworthQ[kMaxSections][kMaxSections] = {
    {0.70710678, 0.0, 0.0, 0.0},
    {0.5411961, 1.30656296, 0.0, 0.0},
    {0.51763809, 0.70710678, 1.93185165, 0.0},
    {0.50979558, 0.60134489, 0.89997622, 2.56291545},
};

// One band as designed sections; no section means 0 dB everywhere.
struct BandSections {
  int count = 0;
  BiquadCoeffs s[kMaxSections];
};

// The voice curve's frequencies (single precision, as the voice model's) and
// the 48 kHz K-weighting read at each.
struct CurvePoints {
  float hz[kPoints];
  double kWeightDb[kPoints];
};

const CurvePoints& curvePoints() noexcept {
  static const CurvePoints points = [] {
    CurvePoints p;
    for (int i = 0; i < kPoints; ++i) {
      // Six points per octave from 50 Hz: point 6 is 100 Hz, and the last, point 51, is 50 *
      // 2^8.5, about 18.1 kHz.
      p.hz[i] = 50.0f * std::exp2(static_cast<float>(i) / 6.0f);
      p.kWeightDb[i] = kWeightingDb(static_cast<double>(p.hz[i]));
    }
    return p;
  }();
  return points;
}

// The type field truncated toward zero; values no int holds read as a bell.
int bandType(float value) noexcept {
  // Written as a negated range test so that NaN, which fails both comparisons, is caught before
  // the cast, where it would be undefined behaviour. A value of 2.9 passes and becomes 2.
  if (!(value > -1e6f && value < 1e6f)) return chain::idx::kTypeBell;
  return static_cast<int>(value);
}

// Trigonometry of one frequency, shared by every section read there.
struct Phasor {
  double c1, s1, c2, s2;
};

Phasor phasorAt(double sampleRate, double f) noexcept {
  const double w = kTwoPi * f / sampleRate;
  return {std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w)};
}

double sectionsDb(const BandSections& b, const Phasor& p) noexcept {
  double db = 0.0;
  for (int k = 0; k < b.count; ++k) db += sectionDb(b.s[k], p.c1, p.s1, p.c2, p.s2);
  return db;
}

double sectionsPower(const BandSections& b, const Phasor& p) noexcept {
  // Starts at 1, the power ratio of 0 dB, so a band without sections leaves a product unchanged.
  double g = 1.0;
  for (int k = 0; k < b.count; ++k) g *= sectionPower(b.s[k], p.c1, p.s1, p.c2, p.s2);
  return g;
}

void designSlope(BandSections& out, bool highPass, double sampleRate, double cutoff, float slope) noexcept {
  // Each section adds 12 dB/oct, and the thresholds lie midway between the steps: a slope of 24
  // gives two sections with Qs 0.541 and 1.307, a slope of 17 gives one.
  const int n = slope < 18.0f ? 1 : slope < 30.0f ? 2 : slope < 42.0f ? 3 : 4;
  // The upper limit keeps the corner just below half the sample rate, 23976 Hz at 48 kHz.
  const double corner = cutoff < 5.0 ? 5.0 : std::fmin(cutoff, 0.4995 * sampleRate);
  const unsigned kind = highPass ? BiquadType::highPass : BiquadType::lowPass;
  out.count = n;
  for (int k = 0; k < n; ++k) {
    designCookbookBiquad(out.s[k], kind, sampleRate, corner, std::fmax(kButterworthQ[n - 1][k], 0.05), 0.0);
  }
}

void designBand(BandSections& out, const float* band, double sampleRate) noexcept {
  // Cleared before any return, so a caller can reuse one BandSections for several bands without
  // keeping sections of the previous one.
  out.count = 0;
  // The negated form makes a NaN switch value read as off.
  if (!(band[kOn] >= 0.5f)) return;
  const int type = bandType(band[kType]);
  const double hz = band[kFrequency];
  // Cuts and notches are handled before the gain test below because they do not use the gain
  // field; a cut with a gain of 0 still filters.
  if (type == chain::idx::kTypeLowCut || type == chain::idx::kTypeHighCut) {
    designSlope(out, type == chain::idx::kTypeLowCut, sampleRate, hz, band[kSlope]);
    return;
  }
  if (type == chain::idx::kTypeNotch) {
    out.count = 1;
    // A notch is modelled as a bell of fixed -30 dB depth with a Q of at least 2, so the record's
    // gain has no effect on it.
    out.s[0] = designBiquad(BiquadType::bell, sampleRate, hz, std::fmax(2.0, double{band[kQ]}), -30.0);
    return;
  }
  const float gain = band[kGain];
  // A bell or shelf this close to 0 dB is left without sections, which reads as exactly 0 dB and
  // saves the design.
  if (std::fabs(gain) < 0.005f) return;
  const unsigned kind = type == chain::idx::kTypeLowShelf    ? BiquadType::lowShelf
                        : type == chain::idx::kTypeHighShelf ? BiquadType::highShelf
                                                             : BiquadType::bell;
  out.count = 1;
  out.s[0] = designBiquad(kind, sampleRate, hz, band[kQ], gain);
}

}  // namespace

// The centre 11.5 lies between the two middle bins, so a shift of 0 gives a symmetric kernel and a
// shift of 0.5 peaks on bin 12. The width is a divisor and must not be 0. Dividing by the sum
// makes the weights add up to 1 within rounding, even where a shift pushes part of the bell off
// the end.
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

double slopeResponseDb(bool highPass, double sampleRate, double cutoff, float slope, double f) noexcept {
  BandSections b;
  designSlope(b, highPass, sampleRate, cutoff, slope);
  return sectionsDb(b, phasorAt(sampleRate, f));
}

double bandResponseDb(const float* band, double sampleRate, double f) noexcept {
  BandSections b;
  designBand(b, band, sampleRate);
  return sectionsDb(b, phasorAt(sampleRate, f));
}

float predictEqLoudness(const analysis::VoiceModel& voice, const float* before, const float* after, uint32_t mask,
                        bool kWeighted, double sampleRate) {
  const CurvePoints& points = curvePoints();
  const double highest = 0.45 * sampleRate;
  // The frequencies rise with the index, so the points to keep are a leading run. At 48 kHz the
  // limit is 21600 Hz and the whole curve stays; at 16 kHz it is 7200 Hz and 44 points stay, the
  // last near 7184 Hz.
  int used = 0;
  while (used < kPoints && !(points.hz[used] > highest)) ++used;

  // Each counted band is designed once here; the points below only read the
  // sections. A band left as it was shares its design.
  BandSections designedBefore[kEqSetBands];
  BandSections designedAfter[kEqSetBands];
  int bands = 0;
  if (used > 0) {
    for (int k = 0; k < kEqSetBands; ++k) {
      if ((mask >> k & 1u) == 0) continue;
      const float* b = before + kEqBandFields * k;
      const float* a = after + kEqBandFields * k;
      designBand(designedBefore[bands], b, sampleRate);
      // Compares bytes, not values: 0 against -0 counts as a change, which costs a second design
      // but gives the same response.
      if (std::memcmp(a, b, sizeof(float) * kEqBandFields) == 0) {
        designedAfter[bands] = designedBefore[bands];
      } else {
        designBand(designedAfter[bands], a, sampleRate);
      }
      // Advances for counted bands only, so the designs are packed: with mask 5, band 2 sits in
      // slot 1. Both arrays use the same slot for a band.
      ++bands;
    }
  }

  // 10^(r / 10) of a sum of section levels is the product of the sections'
  // guarded power ratios: one product per point instead of a logarithm per
  // section and a power per point.
  double powerBefore = 0.0;
  double powerAfter = 0.0;
  for (int i = 0; i < used; ++i) {
    const float hz = points.hz[i];
    if (hz < 2000.0f && voice[analysis::VoiceModel::kVoicedMask + i] < 0.5f) continue;
    double w = voice[analysis::VoiceModel::kToneCurve + i];
    if (kWeighted) w += points.kWeightDb[i];
    const Phasor p = phasorAt(sampleRate, hz);
    double gb = 1.0;
    double ga = 1.0;
    for (int k = 0; k < bands; ++k) {
      gb *= sectionsPower(designedBefore[k], p);
      ga *= sectionsPower(designedAfter[k], p);
    }
    // The tone curve is in dB, so the K-weighting was added to it above; here the sum becomes a
    // power that scales both totals alike.
    const double voicePower = std::pow(10.0, w / 10.0);
    powerAfter += voicePower * ga;
    powerBefore += voicePower * gb;
  }
  // The small terms keep the ratio defined when no point was counted: both sums are then 0 and the
  // result is 0 dB.
  return static_cast<float>(10.0 * std::log10((powerAfter + 1e-30) / (powerBefore + 1e-30)));
}

float predictBandLoudness(const analysis::VoiceModel& voice, bool kWeighted, double sampleRate, float frequency,
                          float q, float depth) {
  if (depth <= 0.01f) return 0.0f;
  float before[kEqSetBands * kEqBandFields];
  // Both sets start with all bands switched off, and an off band designs to no sections, so the
  // cut written below is the sole difference between them.
  for (int k = 0; k < kEqSetBands; ++k) {
    float* band = before + kEqBandFields * k;
    band[0] = 0.0f;
    band[1] = 0.0f;
    band[2] = 1000.0f;
    band[3] = 0.0f;
    band[4] = 0.7f;
    band[5] = 24.0f;
    band[6] = 0.0f;
    band[7] = 0.0f;
  }
  float after[kEqSetBands * kEqBandFields];
  for (int i = 0; i < kEqSetBands * kEqBandFields; ++i) after[i] = before[i];
  // The slot is arbitrary, since the mask counts all eight bands and the bands' ratios multiply in
  // any order.
  float* cut = after + kEqBandFields * 3;
  cut[kOn] = 1.0f;
  cut[kType] = static_cast<float>(chain::idx::kTypeBell);
  cut[kFrequency] = frequency;
  // Depth is given as a positive number of dB and stored as a negative gain: 3 becomes -3.
  cut[kGain] = -depth;
  cut[kQ] = q;
  return predictEqLoudness(voice, before, after, 255u, kWeighted, sampleRate);
}

float eqSetDifferenceDb(const float* a, const float* b, double sampleRate, double f) {
  // One phasor serves all sixteen bands because they are read at the same frequency.
  const Phasor p = phasorAt(sampleRate, f);
  double ra = 0.0;
  double rb = 0.0;
  BandSections designed;
  for (int k = 0; k < kEqSetBands; ++k) {
    designBand(designed, b + kEqBandFields * k, sampleRate);
    rb += sectionsDb(designed, p);
  }
  for (int k = 0; k < kEqSetBands; ++k) {
    designBand(designed, a + kEqBandFields * k, sampleRate);
    ra += sectionsDb(designed, p);
  }
  return static_cast<float>(rb - ra);
}

float predictSaturationGain(const chain::Settings& block, int32_t type, float drive, float mix) {
  if (mix <= 0.0f) return 0.0f;
  // This saturator processes no audio. It is configured so that the drive, bias, offset and
  // normaliser it derives can be read back, which ties the estimate to the stage's own settings;
  // they must be read after configure.
  Saturator saturator;
  saturator.prepare(1, 48000.0);
  saturator.type = type < 0 ? 0 : (type > 2 ? 2 : type);
  saturator.configure(drive);
  const bool grit = saturator.type == 2;
  const float k = saturator.effectiveDrive;
  const float bias = saturator.bias;
  const float rest = saturator.curveOffset;
  const float wet = mix * (0.4f * saturator.normaliser);
  const float dry = 1.0f - mix;
  // The stage's output for a steady sample: the shaped difference at full
  // level plus the dry part, as the saturator's process forms it.
  const auto output = [&](float x) {
    const float u = k * (bias + 2.5f * x);
    const float curve = grit ? saturateGrit(u) : saturateTube(u);
    return wet * (curve - rest) + dry * x;
  };

  double powerOut = 0.0;
  double powerIn = 0.0;
  double weights = 0.0;
  for (int i = 0; i < chain::idx::kVoiceHistogramBins; ++i) {
    const double h = block[chain::idx::kVoiceHistogram + i];
    // Skips empty bins and, being negated, NaN ones, so neither can spoil the sums.
    if (!(h > 0.0)) continue;
    // Bin i stands for its centre, 2.5 i - 92.75 dBFS.
    const float a = static_cast<float>(std::pow(10.0, 0.125 * i - 4.6375));
    // The bias shifts the curve's working point, so a positive and a negative sample of equal size
    // can come out at different levels; the bin uses the mean of the two powers.
    const double up = output(a);
    const double down = output(-a);
    powerOut += h * 0.5 * (up * up + down * down);
    powerIn += h * static_cast<double>(a) * a;
    weights += h;
  }
  // A chain fitted on silence has no histogram: a fixed estimate stands in.
  if (weights <= 0.0 || powerIn <= 0.0) return -0.6f * drive * mix;
  // Both sums carry the same bin weights, so the histogram's scale cancels and it need not be
  // normalised.
  return static_cast<float>(10.0 * std::log10(powerOut / powerIn));
}

}  // namespace zd::fit
