/*
 * Computes windowed-sinc half-band taps and runs the per-sample forms of the 2x stages on them.
 * The first call to halfbandTables designs the filters, then their reversed copies, and both
 * stages read reversed63 from it. Each stage writes its input to a doubled ring before reading, so
 * the new sample counts at delay 0.
 */
#include "dsp/filters/Halfband.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/filters/BesselI0.hpp"

namespace zd {
namespace {

constexpr double kPi = std::numbers::pi;

// Half-band sinc at offset k from the centre (1/2 at the centre).
double halfbandSinc(int k) noexcept { return k == 0 ? 0.5 : std::sin(k * kPi / 2.0) / (k * kPi); }

// Taps i = 0 .. 2 centre of a short half-band, window I0(beta sqrt(1 - (i/centre - 1)^2)) / I0(beta),
// stored as the odd taps then the centre.
void designShort(double* table, int centre, double beta) noexcept {
  const int length = 2 * centre + 1;
  // Room for 25 taps, so centre is at most 12; it must also be even, or the odd i kept below would
  // land on the sinc's zeros.
  double h[25];
  double sum = 0.0;
  for (int i = 0; i < length; ++i) {
    const double r = static_cast<double>(i) / centre - 1.0;
    h[i] = halfbandSinc(i - centre) * besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
    sum += h[i];
  }
  int o = 0;
  for (int i = 1; i < length; i += 2) table[o++] = h[i] / sum;
  table[o] = h[centre] / sum;
}

}  // namespace

void designHalfband63(double* table) noexcept {
  double h[63];
  double sum = 0.0;
  for (int b = -31; b <= 31; ++b) {
    const double r = b / 31.0;
    // Left undivided by I0(8), since dividing by sum cancels any constant factor.
    h[b + 31] = halfbandSinc(b) * besselI0(8.0 * std::sqrt(1.0 - r * r));
    sum += h[b + 31];
  }
  for (int m = 0; m < 32; ++m) table[m] = h[2 * m] / sum;  // b = -31 + 2m
}

void designHalfband25(double* table, double beta) noexcept { designShort(table, 12, beta); }
void designHalfband17(double* table, double beta) noexcept { designShort(table, 8, beta); }

// The function-local static is the one-time, thread-safe initialisation.
const HalfbandTables& halfbandTables() noexcept {
  static const HalfbandTables tables = [] {
    HalfbandTables t;
    designHalfband63(t.taps63);
    designHalfband25(t.up25, 8.0);
    designHalfband25(t.down25, 8.0);
    designHalfband17(t.up17, 8.0);
    designHalfband17(t.down17, 8.0);
    for (int k = 0; k < 32; ++k) t.reversed63[k] = t.taps63[31 - k];
    for (int k = 0; k < 12; ++k) t.reversedUp25[k] = t.up25[11 - k];
    for (int k = 0; k < 12; ++k) t.reversedDown25[k] = t.down25[11 - k];
    for (int k = 0; k < 8; ++k) t.reversedUp17[k] = t.up17[7 - k];
    for (int k = 0; k < 8; ++k) t.reversedDown17[k] = t.down17[7 - k];
    return t;
  }();
  return tables;
}

void Upsampler2x::process(float x, float& first, float& second) noexcept {
  const double* taps = halfbandTables().reversed63;
  index = (index + 1) & 63;
  ring[index] = x;
  // The second copy keeps the history contiguous: at index 0 the newest sample is ring[64] and
  // delay 31 is ring[33].
  ring[index + 64] = x;
  // Delay m sits at index + 64 - m.
  const float* newest = ring + index + 64;
  // The odd taps sum to about 1/2, so doubling gives unity gain at DC.
  first = static_cast<float>(2.0 * halfbandDot<32>(taps, newest));
  second = newest[-15];
}

float Downsampler2x::process(float first, float second) noexcept {
  const double* taps = halfbandTables().reversed63;
  index = (index + 1) & 63;
  ringFirst[index] = first;
  ringFirst[index + 64] = first;
  ringSecond[index] = second;
  ringSecond[index + 64] = second;
  const float* a = ringFirst + index + 64;
  // The centre tap is taken as exactly 0.5. Its delay of 16 after the upsampler's 15 makes 31,
  // matching 15.5 + 15.5 through the odd taps.
  return static_cast<float>(halfbandDot<32>(taps, a) + 0.5 * ringSecond[index + 64 - 16]);
}

}  // namespace zd
