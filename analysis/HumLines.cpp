/*
 * Measures lines in a power spectrum and turns them into notches. Everything rests on one line
 * measurement: the family test uses it to choose 50 or 60 Hz, the refinement uses it to correct
 * that base, and the harmonic loop uses it again at multiples of the corrected base. Each stage
 * needs the result of the one before. The caller's scratch vector is overwritten by every
 * measurement, so it carries nothing between them.
 */
#include "analysis/HumLines.hpp"

#include <algorithm>
#include <cmath>

namespace zd::analysis {
namespace {

constexpr int kFamily50[6] = {50, 100, 150, 200, 250, 300};
constexpr int kFamily60[6] = {60, 120, 180, 240, 300, 360};

double lineLog10(double x, LineFloor floor) noexcept {
  return floor == LineFloor::Offset ? std::log10(x + 1e-300) : std::log10(std::max(x, 1e-30));
}

int strongMembers(const LineSpectrum& spectrum, const int (&family)[6], std::vector<float>& scratch) {
  int count = 0;
  for (const int f : family) {
    // 300 Hz is in both families, so one line there adds to both counts.
    if (measureLine(spectrum, f, scratch).db > kMainsMemberDb) ++count;
  }
  return count;
}

// A sine delta bins from the peak bin gives, under a Hann window, amplitudes in the ratio
// r = (1 + |delta|) / (2 - |delta|) between its nearer neighbour and the peak, so
// |delta| = (2 r - 1) / (r + 1). Noise can push r under a half: then the sine sits on the bin.
double hannRatioOffset(double below, double peak, double above) noexcept {
  const bool up = above > below;
  // The bins hold powers, so the root gives the amplitude ratio. Powers of 1 at the peak and 0.64
  // above give r = 0.8 and an offset of 0.6 / 1.8, a third of a bin up.
  const double r = std::sqrt((up ? above : below) / peak);
  const double delta = std::clamp((2.0 * r - 1.0) / (r + 1.0), 0.0, 0.5);
  return up ? delta : -delta;
}

}  // namespace

LineStrength measureLine(const LineSpectrum& spectrum, double frequency, std::vector<float>& scratch) {
  LineStrength out;
  const double* s = spectrum.power;
  const long b = spectrum.bins;
  const double delta = spectrum.binHz;

  // Clamped so that frequencies far beyond the spectrum cannot overflow the index.
  const long c = static_cast<long>(std::clamp(std::round(frequency / delta), -1.0, static_cast<double>(b) + 1.0));
  const long d = std::max(1L, static_cast<long>(std::ceil(0.012 * frequency / delta)));
  const long lo = std::max(1L, c - d);
  const long hi = std::min(c + d, b - 2);
  // Stays at the clamped centre when no bin in reach has power. That may lie outside the spectrum,
  // so each later read around p checks its bounds first.
  long p = c;
  double peak = 0.0;
  for (long k = lo; k <= hi; ++k) {
    if (s[k] > peak) {
      peak = s[k];
      p = k;
    }
  }

  double offset = 0.0;
  if (spectrum.peak == LinePeak::HannRatio && p > 1 && p < b - 2 && peak > 0.0) {
    offset = hannRatioOffset(s[p - 1], peak, s[p + 1]);
  } else if (p > 1 && p < b - 2 && peak > 0.0) {
    const double a = std::log(s[p - 1] + 1e-300);
    const double m = spectrum.floor == LineFloor::Offset ? std::log(s[p]) : std::log(s[p] + 1e-300);
    const double e = std::log(s[p + 1] + 1e-300);
    const double den = a - 2.0 * m + e;
    // Only a downward curve has a peak to refine. Logs of 0, 2, 1 give den = -3 and an offset of
    // +0.17 bin, towards the stronger neighbour.
    if (den < -1e-12) offset = std::clamp(0.5 * (a - e) / den, -0.5, 0.5);
  }
  out.frequency = (static_cast<double>(p) + offset) * delta;
  out.sharp = p >= 3 && p < b - 3 && s[p - 2] < 0.25 * peak && s[p + 2] < 0.25 * peak;

  const long near = static_cast<long>(std::ceil(6.0 / delta));
  const long far = static_cast<long>(std::ceil(22.0 / delta));
  scratch.clear();
  for (long j = -far; j <= far; ++j) {
    // Leaves out the line's own bins, which would raise the floor it is measured against. With 3
    // Hz bins, offsets 2 to 8 on either side remain.
    if (j > -near && j < near) continue;
    const long k = p + j;
    if (k > 0 && k < b - 1) scratch.push_back(static_cast<float>(s[k]));
  }
  if (scratch.empty()) return out;
  const auto mid = scratch.begin() + static_cast<long>(scratch.size() / 2);
  std::nth_element(scratch.begin(), mid, scratch.end());
  out.db = static_cast<float>(10.0 * (lineLog10(peak, spectrum.floor) - lineLog10(*mid, spectrum.floor)));
  return out;
}

int mainsSeries(const LineSpectrum& spectrum, std::vector<float>& scratch) {
  const int c50 = strongMembers(spectrum, kFamily50, scratch);
  const int c60 = strongMembers(spectrum, kFamily60, scratch);
  // A tie goes to 50 Hz.
  const int base = c60 > c50 ? 60 : 50;
  return std::max(c50, c60) >= 2 ? base : 0;
}

double mainsLimitHz(double sampleRate) noexcept { return std::min(0.45 * sampleRate, 1200.0); }

double refineFundamental(const LineSpectrum& spectrum, int base, double limitHz, std::vector<float>& scratch) {
  double sum = 0.0;
  int weight = 0;
  for (int k = 1; k <= 8; ++k) {
    const double f = static_cast<double>(k) * base;
    if (!(f < limitHz)) break;
    const LineStrength line = measureLine(spectrum, f, scratch);
    if (line.db > kMainsMemberDb) {
      // Harmonic k lies at k times the fundamental, so the sum of frequencies over the sum of
      // orders gives the base: 50.1 and 150.3 Hz give 200.4 / 4 = 50.1.
      sum += line.frequency;
      weight += k;
    }
  }
  if (weight == 0) return base;
  return std::clamp(sum / weight, 0.99 * base, 1.01 * base);
}

float notchQ(double nominalHz, float frequency, float depthDb, NotchWidth width) noexcept {
  const double hz = std::clamp(width.share * nominalHz, width.leastHz, 12.0);
  // At 50 Hz with the default width, 2 % is 1 Hz and is raised to 3 Hz; a 20 dB depth scales that
  // by 0.316, for a q of about 53.
  return static_cast<float>(frequency / (hz * std::pow(10.0, -depthDb / 40.0)));
}

HumNotch lineNotch(double nominalHz, float strengthDb, double measuredHz) noexcept {
  HumNotch n;
  const bool clear = strengthDb >= 15.0f && std::fabs(measuredHz - nominalHz) < 0.005 * nominalHz;
  n.frequency = static_cast<float>(clear ? measuredHz : nominalHz);
  // The cap takes hold from a strength of 27 dB.
  n.depth = std::min(strengthDb + 3.0f, 30.0f);
  n.q = notchQ(nominalHz, n.frequency, n.depth);
  return n;
}

int mainsNotches(const LineSpectrum& spectrum, double sampleRate, HumNotch* out, int room, float& baseFrequency,
                 std::vector<float>& scratch) {
  baseFrequency = 0.0f;
  if (room < 1) return 0;
  const int base = mainsSeries(spectrum, scratch);
  if (base == 0) return 0;
  const double limit = mainsLimitHz(sampleRate);
  const double f0 = refineFundamental(spectrum, base, limit, scratch);
  int written = 0;
  for (int k = 1; k <= kMainsHarmonics && written < room; ++k) {
    // Steps from the refined base, since an error in it grows with the order: at 50.1 Hz the 16th
    // harmonic is 801.6 Hz, not 800.
    const double f = k * f0;
    if (f > limit) break;
    const LineStrength line = measureLine(spectrum, f, scratch);
    if (line.db > kMainsNotchDb) out[written++] = lineNotch(f, line.db, line.frequency);
  }
  // Reports the nominal 50 or 60, not the refined value, and stays 0 if the family was found but
  // no harmonic passed.
  if (written > 0) baseFrequency = static_cast<float>(base);
  return written;
}

}  // namespace zd::analysis
