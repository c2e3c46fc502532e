/*
 * Designs second-order filter sections, normalised so that a0 is 1. designBiquad is the chooser:
 * for bells and shelves above a low-frequency limit it fits a digital section to the analog power
 * response, scores that fit and the closed-form cookbook design with biquadMatchError, and returns
 * the better one. Everything else, and any fit that fails, gets the cookbook design. The fit and
 * the score share one frequency grid per sample rate and write power responses in the same
 * three-term phi basis.
 */
#include "dsp/filters/Biquad.hpp"

#include <cmath>
#include <numbers>

#include "dsp/FastMath.hpp"
#include "dsp/filters/MatchGrid.hpp"

namespace zd {
namespace {

constexpr double kPi = std::numbers::pi;

// Analog prototype in the order N2, N1, N0, D2, D1, D0, with s = j at the
// design frequency w.
struct Prototype {
  double n2, n1, n0, d2, d1, d0;
};

// Analog power at digital frequency omega (omega2 = omega^2), read without
// pre-warping: Omega^2 = omega^2 / w^2.
double analogPower(const Prototype& p, double omega2, double w) noexcept {
  // At s = j Omega the s^2 term turns negative and joins the constant one, while the s term stands
  // alone as the imaginary part.
  const double o2 = omega2 / (w * w);
  const double num = p.n1 * p.n1 * o2 + (p.n0 - p.n2 * o2) * (p.n0 - p.n2 * o2);
  const double den = p.d1 * p.d1 * o2 + (p.d0 - p.d2 * o2) * (p.d0 - p.d2 * o2);
  return num / std::fmax(1e-300, den);
}

double clampDesignFrequency(double freqHz, double sampleRate) noexcept {
  // Staying just below Nyquist (23976 Hz at 48 kHz) keeps sin(w), and so alpha, above zero.
  const double hi = 0.4995 * sampleRate;
  return freqHz < 5.0 ? 5.0 : (freqHz > hi ? hi : freqHz);
}

// Relies on the numbering of BiquadType: a type that ignores gain must come after highShelf.
bool isGainType(unsigned type) noexcept { return type <= BiquadType::highShelf; }

BiquadCoeffs highPassSection(double c, double alpha) noexcept {
  const double a0 = 1.0 + alpha;
  // b1 is -2 b0 and b2 equals b0, a double zero at z = 1, so DC is blocked completely.
  const double b0 = (1.0 + c) / 2.0 / a0;
  return BiquadCoeffs{b0, -(1.0 + c) / a0, b0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

}  // namespace

void designCookbookBiquad(BiquadCoeffs& out, unsigned type, double sampleRate, double freqHz, double q,
                          double gainDb) noexcept {
  // A is the square root of the amplitude gain, so a bell peaks at A^2 and a shelf passes through
  // A at the design frequency. For +12 dB, A is about 1.995 and A^2 about 3.98.
  const double A = std::pow(10.0, gainDb / 40.0);
  const double f = clampDesignFrequency(freqHz, sampleRate);
  const double w = 2.0 * kPi * f / sampleRate;
  const double alpha = std::sin(w) / (2.0 * std::fmax(q, 0.05));
  const double c = std::cos(w);
  const double rootA = std::sqrt(A);
  double b0, b1, b2, a0, a1, a2;
  switch (type) {
    case BiquadType::bell:
      b0 = 1.0 + alpha * A;
      b1 = -2.0 * c;
      b2 = 1.0 - alpha * A;
      a0 = 1.0 + alpha / A;
      a1 = -2.0 * c;
      a2 = 1.0 - alpha / A;
      break;
    case BiquadType::lowShelf:
      b0 = A * ((A + 1.0) - (A - 1.0) * c + 2.0 * rootA * alpha);
      b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
      b2 = A * ((A + 1.0) - (A - 1.0) * c - 2.0 * rootA * alpha);
      a0 = (A + 1.0) + (A - 1.0) * c + 2.0 * rootA * alpha;
      a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
      a2 = (A + 1.0) + (A - 1.0) * c - 2.0 * rootA * alpha;
      break;
    case BiquadType::highShelf:
      b0 = A * ((A + 1.0) + (A - 1.0) * c + 2.0 * rootA * alpha);
      b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
      b2 = A * ((A + 1.0) + (A - 1.0) * c - 2.0 * rootA * alpha);
      a0 = (A + 1.0) - (A - 1.0) * c + 2.0 * rootA * alpha;
      a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
      a2 = (A + 1.0) - (A - 1.0) * c - 2.0 * rootA * alpha;
      break;
    case BiquadType::lowPass:
      b0 = (1.0 - c) / 2.0;
      b1 = 1.0 - c;
      b2 = (1.0 - c) / 2.0;
      a0 = 1.0 + alpha;
      a1 = -2.0 * c;
      a2 = 1.0 - alpha;
      break;
    case BiquadType::highPass:
      // highPassSection has already divided by a0, so this case skips the division below.
      out = highPassSection(c, alpha);
      return;
    default:  // band-pass, 0 dB peak
      b0 = alpha;
      b1 = 0.0;
      b2 = -alpha;
      a0 = 1.0 + alpha;
      a1 = -2.0 * c;
      a2 = 1.0 - alpha;
      break;
  }
  out.b0 = b0 / a0;
  out.b1 = b1 / a0;
  out.b2 = b2 / a0;
  out.a1 = a1 / a0;
  out.a2 = a2 / a0;
}

BiquadCoeffs designHighPass(double w, double dampingRatio) noexcept {
  // Replaces alpha = sin(w) / (2 Q), so dampingRatio is 1 / (2 Q): 0.5 means Q = 1. Unlike the
  // cookbook path, w is not clamped here.
  return highPassSection(std::cos(w), std::sin(w) * dampingRatio);
}

bool designMatchedBiquad(BiquadCoeffs& out, double sampleRate, double w, double n2, double n1, double n0,
                         double d2, double d1, double d0) noexcept {
  const Prototype proto{n2, n1, n0, d2, d1, d0};

  // Poles matched exactly (impulse invariance of the analog pole pair).
  const double zeta = d1 / (2.0 * std::sqrt(d0 * d2));
  // The poles need not sit at w: a low shelf has d0 / d2 = 1 / A, which puts them at w / sqrt(A).
  const double wp = w * std::sqrt(d0 / d2);
  double a1, a2, sPlus, sMinus;
  if (zeta < 1.0) {
    const double r = std::exp(-zeta * wp);
    const double theta = wp * std::sqrt(1.0 - zeta * zeta);
    const double sh = std::sin(theta * 0.5);
    a1 = -2.0 * r * std::cos(theta);
    a2 = r * r;
    // sPlus is 1 + a1 + a2 and sMinus is 1 - a1 + a2. Writing them through r and sin(theta / 2)
    // avoids the cancellation that the plain sums suffer when the poles lie close to z = 1.
    sPlus = (1.0 - r) * (1.0 - r) + 4.0 * r * sh * sh;
    sMinus = (1.0 + r) * (1.0 + r) - 4.0 * r * sh * sh;
  } else {
    const double k = std::sqrt(zeta * zeta - 1.0);
    const double p1 = std::exp((k - zeta) * wp);
    const double p2 = std::exp(-(k + zeta) * wp);
    a1 = -(p1 + p2);
    a2 = p1 * p2;
    sPlus = (1.0 - p1) * (1.0 - p2);
    sMinus = (1.0 + p1) * (1.0 + p2);
  }
  // Denominator power in the phi basis: A0 phi0 + A1 phi1 + A2 phi2.
  const double A0 = sPlus * sPlus;
  // phi1 is sin^2(omega / 2), phi0 is 1 - phi1 and phi2 is 4 phi0 phi1. A0 is thus the power at DC
  // and A1 the power at Nyquist, where phi2 vanishes.
  const double A1 = sMinus * sMinus;
  const double A2 = -4.0 * a2;

  // Exact match at the design frequency (held below Nyquist).
  const double wm = std::fmin(w, 0.9 * kPi);
  const double sm = std::sin(wm * 0.5);
  const double phi1m = sm * sm;
  const double phi0m = 1.0 - phi1m;
  const double phi2m = 4.0 * phi0m * phi1m;
  // phi2m is a divisor below and goes to zero towards DC. Every false return leaves out untouched.
  if (phi2m < 1e-9) return false;

  const double B0 = A0 * analogPower(proto, 0.0, w);
  const double Cm = (A0 * phi0m + A1 * phi1m + A2 * phi2m) * analogPower(proto, wm * wm, w);
  // B0 fixes the DC gain. Cm is the numerator power needed at wm, and solving B0 phi0m + B1 phi1m
  // + B2 phi2m = Cm gives B2 = G - E B1, which leaves B1 as the only unknown.
  const double G = (Cm - phi0m * B0) / phi2m;
  const double E = phi1m / phi2m;

  // B1 by weighted least squares of the relative power error over the grid,
  // pulled towards the Nyquist target; B2 then keeps the exact match.
  const detail::MatchGridPoint* grid = detail::matchGridFor(sampleRate);
  double sumRC = 0.0;
  double sumCC = 0.0;
  for (int k = 0; k < detail::kMatchGridPoints; ++k) {
    const auto& g = grid[k];
    const double target = (A0 * g.phi0 + A1 * g.phi1 + A2 * g.phi2) * analogPower(proto, g.w2, w);
    const double ck = g.phi1 - E * g.phi2;
    // With B2 replaced, the error at a grid point is rk + B1 ck, linear in B1, so two running sums
    // are enough for the minimum.
    const double rk = B0 * g.phi0 + G * g.phi2 - target;
    const double weight = 1.0 / std::fmax(1e-30, target * target);
    sumRC += weight * rk * ck;
    sumCC += weight * ck * ck;
  }
  const double Bn = A1 * analogPower(proto, kPi * kPi, w);
  const double wn = 1.0 / std::fmax(1e-30, Bn * Bn);
  if (sumCC + wn <= 1e-300) return false;
  // B1 stands for the square (b0 - b1 + b2)^2, so it may not be negative; its root is taken below.
  const double B1 = std::fmax(0.0, (wn * Bn - sumRC) / (sumCC + wn));
  const double B2 = G - E * B1;

  // Factor the numerator power back into b0, b1, b2.
  const double s0 = std::sqrt(std::fmax(B0, 0.0));
  const double s1 = std::sqrt(B1);
  // s0 is b0 + b1 + b2, s1 is b0 - b1 + b2, and B2 is -4 b0 b2, so b0 and b2 are the roots of x^2
  // - W x - B2 / 4. For s0 = 1.75, s1 = 0.75, B2 = -1: W = 1.25, U = 0.5625, V = 2, giving b0 = 1,
  // b1 = 0.5, b2 = 0.25.
  const double W = (s0 + s1) / 2.0;
  double U = W * W + B2;
  if (U < 0.0) {
    if (U > -5e-10 * (s0 + s1) * W) {
      U = 0.0;  // rounding just below a double root
    } else {
      return false;
    }
  }
  const double V = W + std::sqrt(U);
  // Written as a negation so that NaN is rejected too.
  if (!(V / 2.0 > 0.0)) return false;
  const double b0 = V / 2.0;
  const double b1 = (s0 - s1) / 2.0;
  // Dividing by the larger root avoids the cancellation in W - sqrt(U).
  const double b2 = -B2 / (2.0 * V);
  if (!std::isfinite(b0) || !std::isfinite(b1) || !std::isfinite(b2)) return false;
  out = BiquadCoeffs{b0, b1, b2, a1, a2};
  return true;
}

// Returns the largest |log2| of the digital to analog power ratio, so 1 means about 3 dB.
// Coefficients from any design can be scored, since only their power response is used.
double biquadMatchError(const BiquadCoeffs& c, double sampleRate, double w, double n2, double n1, double n0,
                        double d2, double d1, double d0) noexcept {
  const Prototype proto{n2, n1, n0, d2, d1, d0};
  const double B0d = (c.b0 + c.b1 + c.b2) * (c.b0 + c.b1 + c.b2);
  const double B1d = (c.b0 - c.b1 + c.b2) * (c.b0 - c.b1 + c.b2);
  const double A0d = (1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2);
  const double A1d = (1.0 - c.a1 + c.a2) * (1.0 - c.a1 + c.a2);
  const detail::MatchGridPoint* grid = detail::matchGridFor(sampleRate);
  double worst = 0.0;
  for (int k = 0; k <= detail::kMatchGridPoints; ++k) {
    // The point after the grid is Nyquist: phi = (0, 1, 0), omega^2 = pi^2.
    const bool nyquist = k == detail::kMatchGridPoints;
    const double phi0 = nyquist ? 0.0 : grid[k].phi0;
    const double phi1 = nyquist ? 1.0 : grid[k].phi1;
    const double phi2 = nyquist ? 0.0 : grid[k].phi2;
    const double w2 = nyquist ? kPi * kPi : grid[k].w2;
    const double hd = (B0d * phi0 + B1d * phi1 - 4.0 * c.b0 * c.b2 * phi2) /
                      std::fmax(1e-300, A0d * phi0 + A1d * phi1 - 4.0 * c.a2 * phi2);
    const double ha = analogPower(proto, w2, w);
    // A zero, negative or NaN power has no usable logarithm; the huge score makes such a design
    // lose to one with a finite error.
    if (!(hd > 0.0) || !(ha > 0.0)) return 1e9;
    const double e = std::fabs(static_cast<double>(fastLog2(static_cast<float>(hd / ha))));
    if (e > worst) worst = e;
  }
  return worst;
}

BiquadCoeffs designBiquad(unsigned type, double sampleRate, double freqHz, double q, double gainDb) noexcept {
  if (isGainType(type) && std::fabs(gainDb) < 1e-4) return BiquadCoeffs{};
  const double f = clampDesignFrequency(freqHz, sampleRate);
  const double w = 2.0 * kPi * f / sampleRate;
  BiquadCoeffs cookbook;
  // The limit is in radians per sample, about 764 Hz at 48 kHz; at or below it the cookbook design
  // is used directly.
  if (isGainType(type) && w > 0.1) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const double qq = std::fmax(q, 0.05);
    Prototype p{};
    if (type == BiquadType::bell) {
      // At s = j only the middle terms remain, and their ratio is the peak gain A^2. The shelves
      // reach A^2 at DC (low) or at infinite frequency (high) and 1 at the other end.
      p = {1.0, A / qq, 1.0, 1.0, 1.0 / (A * qq), 1.0};
    } else if (type == BiquadType::lowShelf) {
      p = {A, std::pow(A, 1.5) / qq, A * A, A, std::sqrt(A) / qq, 1.0};
    } else {
      p = {A * A, std::pow(A, 1.5) / qq, A, 1.0, std::sqrt(A) / qq, A};
    }
    BiquadCoeffs matched;
    if (designMatchedBiquad(matched, sampleRate, w, p.n2, p.n1, p.n0, p.d2, p.d1, p.d0)) {
      designCookbookBiquad(cookbook, type, sampleRate, freqHz, q, gainDb);
      const double matchedError = biquadMatchError(matched, sampleRate, w, p.n2, p.n1, p.n0, p.d2, p.d1, p.d0);
      const double cookbookError = biquadMatchError(cookbook, sampleRate, w, p.n2, p.n1, p.n0, p.d2, p.d1, p.d0);
      // The margin of 0.01, about 0.03 dB, lets the matched design win near ties.
      return matchedError <= cookbookError + 0.01 ? matched : cookbook;
    }
  }
  designCookbookBiquad(cookbook, type, sampleRate, freqHz, q, gainDb);
  return cookbook;
}

}  // namespace zd
