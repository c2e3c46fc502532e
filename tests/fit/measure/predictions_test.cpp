#include <ebur128.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/filters/Biquad.hpp"
#include "fit/measure/KWeightingCurve.hpp"
#include "fit/measure/Predictions.hpp"

namespace {

using zd::analysis::VoiceModel;
using zd::fit::bandResponseDb;
using zd::fit::eqSetDifferenceDb;
using zd::fit::kWeightingDb;
using zd::fit::predictBandLoudness;
using zd::fit::predictEqLoudness;
using zd::fit::slopeResponseDb;

constexpr double kPi = std::numbers::pi;
constexpr int kPoints = VoiceModel::kCurvePoints;

using Band = std::array<float, 8>;
using EqSet = std::array<float, 64>;

// Eight off bands, as the chain leaves unused records.
EqSet offSet() {
  EqSet s{};
  for (int k = 0; k < 8; ++k) {
    const Band b = {0.0f, 0.0f, 1000.0f, 0.0f, 0.7f, 24.0f, 0.0f, 0.0f};
    for (int j = 0; j < 8; ++j) s[8 * k + j] = b[j];
  }
  return s;
}

void putBand(EqSet& s, int k, const Band& b) {
  for (int j = 0; j < 8; ++j) s[8 * k + j] = b[j];
}

Band bell(float hz, float gain, float q) { return {1.0f, 0.0f, hz, gain, q, 24.0f, 0.0f, 0.0f}; }
Band shelf(int type, float hz, float gain, float q) {
  return {1.0f, static_cast<float>(type), hz, gain, q, 24.0f, 0.0f, 0.0f};
}
Band cut(int type, float hz, float slope) {
  return {1.0f, static_cast<float>(type), hz, 0.0f, 0.7071f, slope, 0.0f, 0.0f};
}
Band notch(float hz, float q) { return {1.0f, 5.0f, hz, 0.0f, q, 24.0f, 0.0f, 0.0f}; }

float pointHz(int i) { return 50.0f * std::exp2(static_cast<float>(i) / 6.0f); }

VoiceModel flatVoice(float maskValue = 1.0f) {
  VoiceModel v;
  v[VoiceModel::kValid] = 1.0f;
  for (int i = 0; i < kPoints; ++i) {
    v[VoiceModel::kToneCurve + i] = 0.0f;
    v[VoiceModel::kVoicedMask + i] = maskValue;
  }
  return v;
}

// A voice-like tone curve: rolled off under 150 Hz, falling 3 dB/oct above 500 Hz.
VoiceModel shapedVoice() {
  VoiceModel v = flatVoice();
  for (int i = 0; i < kPoints; ++i) {
    const double o = std::log2(pointHz(i));
    double db = 0.0;
    if (o < std::log2(150.0)) db -= 6.0 * (std::log2(150.0) - o);
    if (o > std::log2(500.0)) db -= 3.0 * (o - std::log2(500.0));
    v[VoiceModel::kToneCurve + i] = static_cast<float>(db);
  }
  return v;
}

// ---------------------------------------------------------------------------
// K-weighting curve

TEST(FitPredictionsKWeighting, HandWorkedValues) {
  // Worked out in double from the bilinear formulas at 48 kHz (numerator
  // {1, -2, 1} for the high-pass); 1e-4 covers the rounding of that sum.
  struct Row {
    double hz, db;
  };
  for (const Row r : {Row{100.0, -1.13350}, Row{1000.0, 0.69770}, Row{10000.0, 4.04188}}) {
    EXPECT_NEAR(kWeightingDb(r.hz), r.db, 1e-4) << r.hz << " Hz";
  }
}

// A steady sine of amplitude a measures -0.691 + 10 log10(a^2 / 2) + K(f) in
// libebur128, so the meter gives the curve at f independently.
TEST(FitPredictionsKWeighting, MatchesLibebur128OnSines) {
  constexpr unsigned kRate = 48000;
  const double amplitude = 0.25;
  for (const double hz : {40.0, 100.0, 500.0, 1000.0, 3000.0, 10000.0, 16000.0}) {
    std::vector<float> x(kRate * 5);
    for (size_t n = 0; n < x.size(); ++n) {
      x[n] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(n) / kRate));
    }
    ebur128_state* st = ebur128_init(1, kRate, EBUR128_MODE_I);
    ASSERT_NE(st, nullptr);
    ebur128_add_frames_float(st, x.data(), x.size());
    double lufs = 0.0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    const double measured = lufs + 0.691 - 10.0 * std::log10(amplitude * amplitude / 2.0);
    // 0.01 dB: float samples and the filters' start-up transient.
    EXPECT_NEAR(kWeightingDb(hz), measured, 0.01) << hz << " Hz";
  }
}

TEST(FitPredictionsKWeighting, AboveHalfOf48kReadsTheMirror) {
  for (const double hz : {25000.0, 30000.0, 40000.0}) {
    EXPECT_NEAR(kWeightingDb(hz), kWeightingDb(48000.0 - hz), 1e-9) << hz << " Hz";
  }
}

// ---------------------------------------------------------------------------
// Band and slope responses

// The cookbook sections with the Butterworth Qs are the bilinear transform of
// a Butterworth filter of order 2n warped at the corner, whose power response
// is 1 / (1 + (t / t0)^(2N)) for the low-pass and 1 / (1 + (t0 / t)^(2N)) for
// the high-pass, t = tan(w / 2).
double butterworthDb(bool highPass, int order, double fs, double corner, double f) {
  const double t0 = std::tan(kPi * corner / fs);
  const double t = std::tan(kPi * f / fs);
  const double ratio = highPass ? t0 / t : t / t0;
  return -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order));
}

TEST(FitPredictionsBandResponse, SlopesAreButterworthOfTheirSectionCount) {
  struct Row {
    float slope;
    int sections;
  };
  const Row rows[] = {{6.0f, 1}, {12.0f, 1}, {17.9f, 1}, {18.0f, 2}, {24.0f, 2}, {29.9f, 2},
                      {30.0f, 3}, {36.0f, 3}, {42.0f, 4}, {48.0f, 4}, {96.0f, 4}};
  for (const double fs : {44100.0, 48000.0, 96000.0}) {
    for (const Row& r : rows) {
      for (const bool hp : {true, false}) {
        const double corner = hp ? 120.0 : 9000.0;
        for (const double ratio : {0.25, 0.5, 0.8, 1.0, 1.25, 2.0}) {
          const double f = corner * ratio;
          const double expected = butterworthDb(hp, 2 * r.sections, fs, corner, f);
          // 1e-5 relative: the Q table carries eight digits.
          EXPECT_NEAR(slopeResponseDb(hp, fs, corner, r.slope, f), expected, 1e-5 * std::fabs(expected) + 1e-6)
              << "fs " << fs << " slope " << r.slope << (hp ? " high-pass " : " low-pass ") << f << " Hz";
        }
      }
    }
  }
}

TEST(FitPredictionsBandResponse, CutBandsUseTheSlopeAndHeldCorners) {
  const double fs = 48000.0;
  const Band lowCut = cut(3, 150.0f, 36.0f);
  const Band highCut = cut(4, 7000.0f, 12.0f);
  for (const double f : {40.0, 150.0, 1000.0, 7000.0, 15000.0}) {
    EXPECT_EQ(bandResponseDb(lowCut.data(), fs, f), slopeResponseDb(true, fs, 150.0, 36.0f, f));
    EXPECT_EQ(bandResponseDb(highCut.data(), fs, f), slopeResponseDb(false, fs, 7000.0, 12.0f, f));
  }
  // A corner under 5 Hz is taken at 5 Hz; one above 0.4995 fs is held there.
  EXPECT_EQ(slopeResponseDb(true, fs, 3.0, 24.0f, 20.0), slopeResponseDb(true, fs, 5.0, 24.0f, 20.0));
  EXPECT_NEAR(slopeResponseDb(true, fs, 3.0, 24.0f, 5.0), -3.0103, 1e-3);
  EXPECT_EQ(slopeResponseDb(false, fs, 30000.0, 24.0f, 20000.0),
            slopeResponseDb(false, fs, 0.4995 * fs, 24.0f, 20000.0));
}

TEST(FitPredictionsBandResponse, GainBandsFollowTheirShapes) {
  struct Row {
    Band band;
    double hz;
    double db;
    double tolerance;  // why: see each row
  };
  const Row rows[] = {
      // A bell reaches its gain at the centre, the match and the cookbook alike.
      {bell(1000.0f, 6.0f, 1.0f), 1000.0, 6.0, 0.02},
      {bell(250.0f, -9.0f, 3.0f), 250.0, -9.0, 0.02},
      {bell(1000.0f, 6.0f, 1.0f), 20.0, 0.0, 0.02},
      // Shelves reach their gain far inside the shelf and 0 dB far outside.
      {shelf(1, 200.0f, 6.0f, 0.7071f), 20.0, 6.0, 0.05},
      {shelf(1, 200.0f, 6.0f, 0.7071f), 10000.0, 0.0, 0.05},
      {shelf(2, 6000.0f, -4.0f, 0.7071f), 100.0, 0.0, 0.05},
      {shelf(2, 2000.0f, -4.0f, 0.7071f), 20000.0, -4.0, 0.1},
      // A notch is a -30 dB bell with Q at least 2, whatever its gain and Q say.
      {notch(3000.0f, 0.7f), 3000.0, -30.0, 0.05},
      // A type is truncated: 6.7 is no type, hence a bell; 2.9 is the high shelf.
      {{1.0f, 6.7f, 1000.0f, 6.0f, 1.0f, 24.0f, 0.0f, 0.0f}, 1000.0, 6.0, 0.02},
      {{1.0f, 2.9f, 2000.0f, -4.0f, 0.7071f, 24.0f, 0.0f, 0.0f}, 20000.0, -4.0, 0.1},
      // Off bands and gains under 0.005 dB are flat; 0.5 counts as on.
      {{0.4999f, 0.0f, 1000.0f, 6.0f, 1.0f, 24.0f, 0.0f, 0.0f}, 1000.0, 0.0, 0.0},
      {{0.5f, 0.0f, 1000.0f, 6.0f, 1.0f, 24.0f, 0.0f, 0.0f}, 1000.0, 6.0, 0.02},
      {bell(1000.0f, 0.004f, 1.0f), 1000.0, 0.0, 0.0},
      {bell(1000.0f, 0.006f, 1.0f), 1000.0, 0.006, 1e-4},
  };
  for (const Row& r : rows) {
    EXPECT_NEAR(bandResponseDb(r.band.data(), 48000.0, r.hz), r.db, r.tolerance)
        << "on " << r.band[0] << " type " << r.band[1] << " at " << r.hz << " Hz";
  }
  // The notch's Q rises to 2 and no further; its gain field plays no part.
  const Band minusThirty = bell(3000.0f, -30.0f, 2.0f);
  const Band sharper = bell(3000.0f, -30.0f, 4.0f);
  for (const double f : {1500.0, 2500.0, 3000.0, 4000.0}) {
    EXPECT_EQ(bandResponseDb(notch(3000.0f, 0.7f).data(), 48000.0, f), bandResponseDb(minusThirty.data(), 48000.0, f));
    EXPECT_EQ(bandResponseDb(notch(3000.0f, 4.0f).data(), 48000.0, f), bandResponseDb(sharper.data(), 48000.0, f));
  }
}

TEST(FitPredictionsBandResponse, SetDifferenceCountsEveryBand) {
  EqSet a = offSet();
  putBand(a, 1, shelf(1, 200.0f, 3.0f, 0.7071f));
  EqSet b = a;
  EXPECT_EQ(eqSetDifferenceDb(a.data(), b.data(), 48000.0, 150.0), 0.0f);
  putBand(b, 5, bell(3000.0f, 4.0f, 1.0f));
  putBand(b, 7, cut(4, 8000.0f, 12.0f));
  const double f = 3000.0;
  const double expected = bandResponseDb(b.data() + 40, 48000.0, f) + bandResponseDb(b.data() + 56, 48000.0, f);
  EXPECT_NEAR(eqSetDifferenceDb(a.data(), b.data(), 48000.0, f), expected, 1e-5);
  EXPECT_NEAR(eqSetDifferenceDb(b.data(), a.data(), 48000.0, f), -expected, 1e-5);
  EXPECT_NEAR(expected, 4.0, 0.1);
}

// ---------------------------------------------------------------------------
// EQ loudness

TEST(FitPredictionsEqLoudness, IdenticalSetsAndEmptyMasksPredictExactlyZero) {
  EqSet s = offSet();
  putBand(s, 0, cut(3, 90.0f, 24.0f));
  putBand(s, 2, bell(250.0f, -3.0f, 1.2f));
  putBand(s, 4, notch(4300.0f, 6.0f));
  putBand(s, 6, shelf(2, 9000.0f, 4.0f, 0.7071f));
  putBand(s, 7, cut(4, 16000.0f, 12.0f));
  EqSet other = offSet();
  putBand(other, 3, bell(1000.0f, 6.0f, 1.0f));
  const VoiceModel v = shapedVoice();
  for (const double fs : {32000.0, 44100.0, 48000.0, 96000.0}) {
    for (const bool kw : {false, true}) {
      EXPECT_EQ(predictEqLoudness(v, s.data(), s.data(), 255u, kw, fs), 0.0f) << fs;
      EXPECT_EQ(predictEqLoudness(v, s.data(), other.data(), 0u, kw, fs), 0.0f) << fs;
      // Bits above the eight bands select nothing.
      EXPECT_EQ(predictEqLoudness(v, s.data(), other.data(), ~255u, kw, fs), 0.0f) << fs;
    }
  }
}

TEST(FitPredictionsEqLoudness, BellBoostGrowsWithItsWidth) {
  const VoiceModel v = flatVoice();
  const EqSet before = offSet();
  float previous = 0.0f;
  for (const float q : {8.0f, 4.0f, 2.0f, 1.0f, 0.5f, 0.25f}) {
    EqSet after = offSet();
    putBand(after, 3, bell(1000.0f, 6.0f, q));
    const float gain = predictEqLoudness(v, before.data(), after.data(), 255u, false, 48000.0);
    EXPECT_GT(gain, previous) << "Q " << q;
    EXPECT_LT(gain, 6.0f) << "Q " << q;
    previous = gain;
  }
}

TEST(FitPredictionsEqLoudness, MaskSelectsBands) {
  const VoiceModel v = shapedVoice();
  const EqSet before = offSet();
  EqSet both = offSet();
  putBand(both, 2, bell(300.0f, 6.0f, 1.0f));
  putBand(both, 5, shelf(2, 5000.0f, -6.0f, 0.7071f));
  EqSet onlyBand2 = offSet();
  putBand(onlyBand2, 2, bell(300.0f, 6.0f, 1.0f));
  EXPECT_EQ(predictEqLoudness(v, before.data(), both.data(), 1u << 2, true, 48000.0),
            predictEqLoudness(v, before.data(), onlyBand2.data(), 255u, true, 48000.0));
  EXPECT_GT(predictEqLoudness(v, before.data(), both.data(), 1u << 2, true, 48000.0), 0.5f);
  EXPECT_LT(predictEqLoudness(v, before.data(), both.data(), 1u << 5, true, 48000.0), -0.1f);
}

TEST(FitPredictionsEqLoudness, UnvoicedPointsUnder2kHzAreSkipped) {
  const EqSet before = offSet();
  EqSet lowCutDown = offSet();
  putBand(lowCutDown, 1, bell(200.0f, -12.0f, 1.0f));
  EqSet highCutDown = offSet();
  putBand(highCutDown, 5, bell(4000.0f, -12.0f, 1.0f));
  const VoiceModel unvoiced = flatVoice(0.0f);
  const VoiceModel voiced = flatVoice(1.0f);
  // The 200 Hz bell reaches past 2 kHz only by its far skirt.
  EXPECT_GT(predictEqLoudness(unvoiced, before.data(), lowCutDown.data(), 255u, false, 48000.0), -0.05f);
  EXPECT_LT(predictEqLoudness(voiced, before.data(), lowCutDown.data(), 255u, false, 48000.0), -0.5f);
  EXPECT_LT(predictEqLoudness(unvoiced, before.data(), highCutDown.data(), 255u, false, 48000.0), -1.0f);
}

TEST(FitPredictionsEqLoudness, PointsAbove045fsAreLeftOut) {
  // A voice whose power sits in its top two points (16.1 and 18.1 kHz).
  VoiceModel v = flatVoice();
  v[VoiceModel::kToneCurve + 50] = 40.0f;
  v[VoiceModel::kToneCurve + 51] = 40.0f;
  const EqSet before = offSet();
  EqSet after = offSet();
  putBand(after, 7, cut(4, 15000.0f, 48.0f));
  // At 44.1 kHz and above all 52 points count, so cutting the top is heard.
  EXPECT_LT(predictEqLoudness(v, before.data(), after.data(), 255u, false, 44100.0), -6.0f);
  EXPECT_LT(predictEqLoudness(v, before.data(), after.data(), 255u, false, 48000.0), -6.0f);
  // At 32 kHz the points above 14.4 kHz are gone; the cut, held at 0.4995 fs,
  // only touches the 14.4 kHz point.
  const float at32k = predictEqLoudness(v, before.data(), after.data(), 255u, false, 32000.0);
  EXPECT_LT(at32k, 0.0f);
  EXPECT_GT(at32k, -0.5f);
}

TEST(FitPredictionsEqLoudness, BandLoudnessIsABellCut) {
  const VoiceModel v = shapedVoice();
  EXPECT_EQ(predictBandLoudness(v, true, 48000.0, 1000.0f, 1.0f, 0.01f), 0.0f);
  EXPECT_EQ(predictBandLoudness(v, true, 48000.0, 1000.0f, 1.0f, -3.0f), 0.0f);
  const float cutLoudness = predictBandLoudness(v, true, 48000.0, 1000.0f, 1.0f, 6.0f);
  EXPECT_LT(cutLoudness, 0.0f);
  EXPECT_GT(cutLoudness, -6.0f);
  EXPECT_LT(predictBandLoudness(v, true, 48000.0, 1000.0f, 1.0f, 12.0f), cutLoudness);
}

// --- Against loudness measured on rendered noise ---------------------------

// In-place radix-2 complex FFT, sign -1 forward, +1 inverse (unscaled).
void fft(std::vector<std::complex<double>>& a, int sign) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = sign * 2.0 * kPi / static_cast<double>(len);
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, ang * static_cast<double>(k));
        const std::complex<double> u = a[i + k];
        const std::complex<double> t = a[i + k + len / 2] * w;
        a[i + k] = u + t;
        a[i + k + len / 2] = u - t;
      }
    }
  }
}

// One period of noise whose power in every sixth of an octave follows the
// voice's tone curve (read between its points in log frequency), spanning the
// sixth-octave bands of the 52 points.
std::vector<float> voiceNoisePeriod(const VoiceModel& v, double fs, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * kPi);
  std::vector<std::complex<double>> spectrum(n);
  const double lo = pointHz(0) * std::exp2(-1.0 / 12.0);
  const double hi = pointHz(kPoints - 1) * std::exp2(1.0 / 12.0);
  for (size_t k = 1; k < n / 2; ++k) {
    const double f = static_cast<double>(k) * fs / static_cast<double>(n);
    const double ph = phase(rng);
    if (f < lo || f > hi) continue;
    const double pos = std::clamp(6.0 * std::log2(f / 50.0), 0.0, kPoints - 1.0);
    const int i = std::min(static_cast<int>(pos), kPoints - 2);
    const double t = pos - i;
    const double db = (1.0 - t) * v[VoiceModel::kToneCurve + i] + t * v[VoiceModel::kToneCurve + i + 1];
    // Equal power per log-frequency band: density falls as 1/f.
    const double magnitude = std::sqrt(std::pow(10.0, db / 10.0) / f);
    spectrum[k] = std::polar(magnitude, ph);
    spectrum[n - k] = std::conj(spectrum[k]);
  }
  fft(spectrum, +1);
  double power = 0.0;
  for (const auto& c : spectrum) power += c.real() * c.real();
  const double scale = std::pow(10.0, -20.0 / 20.0) / std::sqrt(power / static_cast<double>(n));
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(spectrum[i].real() * scale);
  return x;
}

// The sections a band record runs as in the chain: bells and shelves from the
// shared designer, a notch as a -30 dB bell of Q at least 2, cuts as
// Butterworth cascades of cookbook sections (Qs from the pole angles).
std::vector<zd::BiquadCoeffs> renderSections(const Band& b, double fs) {
  std::vector<zd::BiquadCoeffs> out;
  if (b[0] < 0.5f) return out;
  const int type = static_cast<int>(b[1]);
  if (type == 3 || type == 4) {
    const int sections = b[5] < 18.0f ? 1 : b[5] < 30.0f ? 2 : b[5] < 42.0f ? 3 : 4;
    const int order = 2 * sections;
    for (int k = 1; k <= sections; ++k) {
      zd::BiquadCoeffs c;
      const double q = 1.0 / (2.0 * std::cos((2.0 * k - 1.0) * kPi / (2.0 * order)));
      zd::designCookbookBiquad(c, type == 3 ? zd::BiquadType::highPass : zd::BiquadType::lowPass, fs, b[2], q, 0.0);
      out.push_back(c);
    }
  } else if (type == 5) {
    out.push_back(zd::designBiquad(zd::BiquadType::bell, fs, b[2], std::max(2.0f, b[4]), -30.0));
  } else if (std::fabs(b[3]) >= 0.005f) {
    const unsigned kind = type == 1 ? zd::BiquadType::lowShelf : type == 2 ? zd::BiquadType::highShelf : 0u;
    out.push_back(zd::designBiquad(kind, fs, b[2], b[4], b[3]));
  }
  return out;
}

// Integrated loudness (libebur128) of the periodic noise through the set, the
// first period left out so the filters have settled.
double renderedLoudness(const std::vector<float>& period, const EqSet& set, double fs) {
  std::vector<zd::BiquadCoeffs> sections;
  for (int k = 0; k < 8; ++k) {
    Band b;
    for (int j = 0; j < 8; ++j) b[j] = set[8 * k + j];
    for (const auto& c : renderSections(b, fs)) sections.push_back(c);
  }
  std::vector<double> z1(sections.size()), z2(sections.size());
  ebur128_state* st = ebur128_init(1, static_cast<unsigned>(fs), EBUR128_MODE_I);
  std::vector<float> out(period.size());
  constexpr int kPeriods = 6;
  for (int p = 0; p < kPeriods; ++p) {
    for (size_t n = 0; n < period.size(); ++n) {
      double x = period[n];
      for (size_t s = 0; s < sections.size(); ++s) {
        const zd::BiquadCoeffs& c = sections[s];
        const double y = c.b0 * x + z1[s];
        z1[s] = c.b1 * x - c.a1 * y + z2[s];
        z2[s] = c.b2 * x - c.a2 * y;
        x = y;
      }
      out[n] = static_cast<float>(x);
    }
    if (p > 0) ebur128_add_frames_float(st, out.data(), out.size());
  }
  double lufs = -100.0;
  ebur128_loudness_global(st, &lufs);
  ebur128_destroy(&st);
  return lufs;
}

TEST(FitPredictionsEqLoudness, MatchesLoudnessOfRenderedVoiceNoise) {
  const VoiceModel v = shapedVoice();
  const EqSet off = offSet();

  EqSet boost = offSet();
  putBand(boost, 3, bell(1000.0f, 6.0f, 1.0f));

  EqSet toneBefore = offSet();
  putBand(toneBefore, 0, cut(3, 80.0f, 12.0f));
  putBand(toneBefore, 2, bell(300.0f, -3.0f, 1.2f));
  putBand(toneBefore, 6, shelf(2, 8000.0f, 2.0f, 0.7071f));
  EqSet toneAfter = offSet();
  putBand(toneAfter, 0, cut(3, 150.0f, 24.0f));
  putBand(toneAfter, 1, shelf(1, 120.0f, 3.0f, 0.7071f));
  putBand(toneAfter, 2, bell(300.0f, -6.0f, 1.5f));
  putBand(toneAfter, 4, notch(5200.0f, 3.0f));
  putBand(toneAfter, 5, bell(3000.0f, 4.0f, 0.8f));
  putBand(toneAfter, 6, shelf(2, 10000.0f, 5.0f, 0.7071f));
  putBand(toneAfter, 7, cut(4, 14000.0f, 12.0f));

  EqSet air = offSet();
  putBand(air, 6, shelf(2, 4000.0f, 6.0f, 0.7071f));

  EqSet dip = offSet();
  putBand(dip, 3, bell(2500.0f, -8.0f, 2.0f));

  struct Case {
    const char* name;
    const EqSet* before;
    const EqSet* after;
    double fs;
  };
  const Case cases[] = {
      {"bell +6 dB at 1 kHz", &off, &boost, 48000.0},
      {"tone set change", &toneBefore, &toneAfter, 48000.0},
      {"tone set change at 44.1 kHz", &toneBefore, &toneAfter, 44100.0},
      {"bell -8 dB at 2.5 kHz", &off, &dip, 48000.0},
      {"high shelf +6 dB at 4 kHz", &off, &air, 48000.0},
  };
  constexpr size_t kPeriod = 1 << 16;
  const uint32_t seed = 20240611;
  for (const Case& c : cases) {
    const std::vector<float> noise = voiceNoisePeriod(v, c.fs, kPeriod, seed);
    const double measured = renderedLoudness(noise, *c.after, c.fs) - renderedLoudness(noise, *c.before, c.fs);
    const float predicted = predictEqLoudness(v, c.before->data(), c.after->data(), 255u, true, c.fs);
    // 0.05 dB: the prediction reads smooth responses at sixth-octave points
    // only and the 48 kHz K-weighting at every rate; leaving the K-weighting
    // out moves these cases by 0.1 to 0.5 dB.
    EXPECT_NEAR(predicted, measured, 0.05) << c.name << " (seed " << seed << ")";
  }
  // The single-band form predicts the same cut.
  const std::vector<float> noise = voiceNoisePeriod(v, 48000.0, kPeriod, seed);
  const double measured = renderedLoudness(noise, dip, 48000.0) - renderedLoudness(noise, off, 48000.0);
  EXPECT_NEAR(predictBandLoudness(v, true, 48000.0, 2500.0f, 2.0f, 8.0f), measured, 0.05);
}

// ---------------------------------------------------------------------------
// Saturation

using zd::fit::predictSaturationGain;

double binAmplitude(int i) { return std::pow(10.0, (2.5 * i - 92.75) / 20.0); }

zd::chain::Settings withHistogram(std::initializer_list<std::pair<int, float>> bins) {
  zd::chain::Settings s;
  for (int i = 0; i < zd::chain::idx::kVoiceHistogramBins; ++i) s[zd::chain::idx::kVoiceHistogram + i] = 0.0f;
  for (const auto& [bin, weight] : bins) s[zd::chain::idx::kVoiceHistogram + bin] = weight;
  return s;
}

TEST(FitPredictionsSaturation, EmptyHistogramAndNoMix) {
  const zd::chain::Settings silent = withHistogram({});
  // Negative weights are no histogram either.
  const zd::chain::Settings negative = withHistogram({{20, -1.0f}, {30, -0.5f}});
  struct Row {
    int type;
    float drive, mix;
  };
  for (const Row r : {Row{0, 1.0f, 1.0f}, Row{1, 4.0f, 0.5f}, Row{2, 2.5f, 0.3f}, Row{7, 10.0f, 1.0f}}) {
    EXPECT_FLOAT_EQ(predictSaturationGain(silent, r.type, r.drive, r.mix), -0.6f * r.drive * r.mix);
    EXPECT_FLOAT_EQ(predictSaturationGain(negative, r.type, r.drive, r.mix), -0.6f * r.drive * r.mix);
  }
  const zd::chain::Settings loud = withHistogram({{36, 1.0f}});
  for (const float mix : {0.0f, -0.2f}) {
    EXPECT_EQ(predictSaturationGain(silent, 0, 3.0f, mix), 0.0f);
    EXPECT_EQ(predictSaturationGain(loud, 2, 3.0f, mix), 0.0f);
  }
}

// The shaped path is normalised to unity slope at its rest point, so a quiet
// voice keeps its level whatever the type, drive and mix.
TEST(FitPredictionsSaturation, QuietVoicePassesAtUnity) {
  const zd::chain::Settings quiet = withHistogram({{10, 2.0f}, {12, 5.0f}, {14, 1.0f}});
  for (const int type : {0, 1, 2}) {
    for (const float drive : {0.5f, 1.0f, 3.0f}) {
      for (const float mix : {0.25f, 1.0f}) {
        // 0.005 dB: the rest point's curvature over -67 dBFS and the float
        // difference against the rest value.
        EXPECT_NEAR(predictSaturationGain(quiet, type, drive, mix), 0.0f, 0.005)
            << "type " << type << " drive " << drive << " mix " << mix;
      }
    }
  }
}

// Tape (no bias) driven into its limits: the curve reads exactly +-1, and its
// normaliser is the inverse of the drive's slope, 1 / (0.85 drive), so a
// steady level a comes out at mix 0.4 / (0.85 drive) + (1 - mix) a.
TEST(FitPredictionsSaturation, TapeDrivenFlatMatchesClosedForm) {
  const int bin = 39;
  const double a = binAmplitude(bin);
  const zd::chain::Settings loud = withHistogram({{bin, 3.0f}});
  for (const float drive : {2.0f, 4.0f, 6.0f}) {
    for (const float mix : {0.3f, 0.5f, 1.0f}) {
      const double c = 0.85 * drive;
      const double out = mix * 0.4 / c + (1.0 - mix) * a;
      // 0.002 dB: the normaliser comes from a finite difference of the curve.
      EXPECT_NEAR(predictSaturationGain(loud, 1, drive, mix), 20.0 * std::log10(out / a), 0.002)
          << "drive " << drive << " mix " << mix;
    }
  }
}

// Grit against its curve in double with the exact slope at the rest point:
// G(x) = x / (1 + x^4)^(1/4), G'(x) = (1 + x^4)^(-5/4), drive x 1.7, bias 0.05.
TEST(FitPredictionsSaturation, GritMatchesItsCurveInDouble) {
  const auto g = [](double x) { return x / std::pow(1.0 + x * x * x * x, 0.25); };
  const zd::chain::Settings voice = withHistogram({{24, 1.0f}, {28, 3.0f}, {32, 4.0f}, {35, 1.0f}});
  for (const float drive : {1.0f, 2.0f}) {
    for (const float mix : {0.5f, 1.0f}) {
      const double k = 1.7 * drive;
      const double b = 0.05;
      const double slope = k * std::pow(1.0 + std::pow(k * b, 4.0), -1.25);
      const auto y = [&](double x) { return mix * 0.4 / slope * (g(k * (b + 2.5 * x)) - g(k * b)) + (1.0 - mix) * x; };
      double pOut = 0.0;
      double pIn = 0.0;
      for (const auto& [bin, w] : {std::pair{24, 1.0}, {28, 3.0}, {32, 4.0}, {35, 1.0}}) {
        const double a = binAmplitude(bin);
        pOut += w * 0.5 * (y(a) * y(a) + y(-a) * y(-a));
        pIn += w * a * a;
      }
      // 0.01 dB: single precision and the finite-difference slope.
      EXPECT_NEAR(predictSaturationGain(voice, 2, drive, mix), 10.0 * std::log10(pOut / pIn), 0.01)
          << "drive " << drive << " mix " << mix;
    }
  }
}

TEST(FitPredictionsSaturation, TypesOutsideTheRangeAreClamped) {
  const zd::chain::Settings voice = withHistogram({{26, 1.0f}, {30, 2.0f}, {34, 1.0f}});
  EXPECT_EQ(predictSaturationGain(voice, 7, 3.0f, 0.8f), predictSaturationGain(voice, 2, 3.0f, 0.8f));
  EXPECT_EQ(predictSaturationGain(voice, -1, 3.0f, 0.8f), predictSaturationGain(voice, 0, 3.0f, 0.8f));
  // Tube's bias makes it differ from Tape at the same drive.
  EXPECT_NE(predictSaturationGain(voice, 0, 3.0f, 0.8f), predictSaturationGain(voice, 1, 3.0f, 0.8f));
}

}  // namespace
