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
  ring[index + 64] = x;
  // Delay m sits at index + 64 - m.
  const float* newest = ring + index + 64;
  first = static_cast<float>(2.0 * halfbandDot<32>(taps, newest));
  second = newest[-15];
}

// The block forms read from a straight history buffer (the ring's older
// values, then the block); the ring takes the block's values afterwards, so
// its state is the same as after per-sample calls.
void Upsampler2x::process(const float* in, float* out, int n) noexcept {
  const double* taps = halfbandTables().reversed63;
  float hist[31 + 256];
  const float* newest = ring + index + 64;
  for (int j = 0; j < 31; ++j) hist[j] = newest[-(30 - j)];
  for (int done = 0; done < n; done += 256) {
    const int count = n - done < 256 ? n - done : 256;
    std::memcpy(hist + 31, in + done, sizeof(float) * static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      const float* at = hist + 31 + k;
      out[2 * (done + k)] = static_cast<float>(2.0 * halfbandDot<32>(taps, at));
      out[2 * (done + k) + 1] = at[-15];
    }
    std::memmove(hist, hist + count, sizeof(float) * 31);
  }
  int i = index;
  for (int k = 0; k < n; ++k) {
    i = (i + 1) & 63;
    ring[i] = ring[i + 64] = in[k];
  }
  index = i;
}

void Downsampler2x::process(const float* in, float* out, int n) noexcept {
  const double* taps = halfbandTables().reversed63;
  float first[31 + 256], second[16 + 256];
  const float* oldFirst = ringFirst + index + 64;
  const float* oldSecond = ringSecond + index + 64;
  for (int j = 0; j < 31; ++j) first[j] = oldFirst[-(30 - j)];
  for (int j = 0; j < 16; ++j) second[j] = oldSecond[-(15 - j)];
  for (int done = 0; done < n; done += 256) {
    const int count = n - done < 256 ? n - done : 256;
    for (int k = 0; k < count; ++k) {
      first[31 + k] = in[2 * (done + k)];
      second[16 + k] = in[2 * (done + k) + 1];
    }
    for (int k = 0; k < count; ++k) {
      out[done + k] = static_cast<float>(halfbandDot<32>(taps, first + 31 + k) + 0.5 * second[k]);
    }
    std::memmove(first, first + count, sizeof(float) * 31);
    std::memmove(second, second + count, sizeof(float) * 16);
  }
  int i = index;
  for (int k = 0; k < n; ++k) {
    i = (i + 1) & 63;
    ringFirst[i] = ringFirst[i + 64] = in[2 * k];
    ringSecond[i] = ringSecond[i + 64] = in[2 * k + 1];
  }
  index = i;
}

float Downsampler2x::process(float first, float second) noexcept {
  const double* taps = halfbandTables().reversed63;
  index = (index + 1) & 63;
  ringFirst[index] = first;
  ringFirst[index + 64] = first;
  ringSecond[index] = second;
  ringSecond[index + 64] = second;
  const float* a = ringFirst + index + 64;
  return static_cast<float>(halfbandDot<32>(taps, a) + 0.5 * ringSecond[index + 64 - 16]);
}

}  // namespace zd
