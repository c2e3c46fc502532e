#include "dsp/dynamics/Saturator.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/dynamics/SaturatorCurves.hpp"

namespace zd {
namespace {

struct TypeRow {
  float driveMultiplier;
  float bias;
};
constexpr TypeRow kTypes[3] = {
    {1.0f, 0.12f},  // Tube
    {0.85f, 0.0f},  // Tape
    {1.7f, 0.05f},  // Grit
};

// The stages below run over a whole slice. They read from a straight history
// buffer (the ring's older values, then the slice's inputs), and the ring
// then takes the slice's values in order, so its state is the same as after
// per-sample writes.
inline void pushAll(Saturator::MirrorRing& r, const float* in, int n) noexcept {
  int i = r.index;
  for (int k = 0; k < n; ++k) {
    i = (i + 1) & 31;
    r.values[i] = in[k];
    r.values[i + 32] = in[k];
  }
  r.index = i;
}

// Interpolate n values (n <= 128) by two: for each input, the value at delay
// Taps / 2, then the point half a step after it from the odd taps.
template <int Taps>
inline void interpolate(Saturator::MirrorRing& r, const double* reversed, const float* in, float* out, int n) noexcept {
  double window[Taps - 1 + 128];
  double dots[128];
  const float* newest = r.values + r.index + 32;
  for (int j = 0; j < Taps - 1; ++j) window[j] = newest[-(Taps - 2 - j)];
  for (int k = 0; k < n; ++k) window[Taps - 1 + k] = in[k];
  halfbandDots<Taps>(reversed, window, n, dots);
  for (int k = 0; k < n; ++k) {
    out[2 * k] = static_cast<float>(window[Taps - 1 + k - Taps / 2]);  // this input at delay Taps / 2
    out[2 * k + 1] = static_cast<float>(2.0 * dots[k]);
  }
  pushAll(r, in, n);
}

// Decimate n pairs (n <= 128) by two: the centre tap on the first values at
// delay Taps / 2, the odd taps on the second values of the Taps pairs before.
template <int Taps>
inline void decimate(Saturator::MirrorRingPair& r, double centre, const double* reversed, const float* in, float* out,
                     int n) noexcept {
  float first[Taps / 2 + 128];
  double second[Taps + 128];
  double dots[128];
  const float* oldFirst = r.first + r.index + 32;
  const float* oldSecond = r.second + r.index + 32;
  for (int j = 0; j < Taps / 2; ++j) first[j] = oldFirst[-(Taps / 2 - 1 - j)];
  for (int j = 0; j < Taps; ++j) second[j] = oldSecond[-(Taps - 1 - j)];
  for (int k = 0; k < n; ++k) {
    first[Taps / 2 + k] = in[2 * k];
    second[Taps + k] = in[2 * k + 1];
  }
  // Output k's odd taps end on second[Taps - 1 + k], so its window starts at second[k].
  halfbandDots<Taps>(reversed, second, n, dots);
  for (int k = 0; k < n; ++k) out[k] = static_cast<float>(centre * first[k] + dots[k]);
  int i = r.index;
  for (int k = 0; k < n; ++k) {
    i = (i + 1) & 31;
    r.first[i] = r.first[i + 32] = in[2 * k];
    r.second[i] = r.second[i + 32] = in[2 * k + 1];
  }
  r.index = i;
}

// The saturator's loops in AVX2 registers where the processor has them: the body is the
// portable code inlined whole, and only lane-wise multiply, add, divide and compare are used
// (no fused multiply-add), so the bits are the portable path's on every machine.
#if defined(__x86_64__) && defined(__GNUC__)
template <class Body>
__attribute__((target("avx2"), flatten)) void inWideLanes(const Body& body) noexcept {
  body();
}
#endif

template <class Body>
void inBestLanes(const Body& body) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  if (wide) {
    inWideLanes(body);
    return;
  }
#endif
  body();
}

void glide(float& value, float target, float coef) noexcept {
  if (std::fabs(target - value) <= 1e-4f) {
    value = target;
  } else {
    value += (target - value) * coef;
  }
}

}  // namespace

void Saturator::prepare(int channelCount, double fs) noexcept {
  (void)halfbandTables();
  channels = channelCount < 1 ? 1 : (channelCount > kMaxChannels ? kMaxChannels : channelCount);
  sampleRate = fs;
  const double f1 = std::fmin(0.35 * fs, 3200.0);
  const double f2 = std::fmin(0.45 * fs, 1.7 * f1);
  clearState();
  for (int c = 0; c < kMaxChannels; ++c) {
    designCookbookBiquad(airFilters[c][0].c, BiquadType::highPass, 8.0 * fs, f1, 0.7071, 0.0);
    designCookbookBiquad(airFilters[c][1].c, BiquadType::highPass, 8.0 * fs, f2, 0.7071, 0.0);
  }
  mix = mixTarget = air = airTarget = 0.0f;
  dcCoef = static_cast<float>(std::exp(-2.0 * std::numbers::pi * 8.0 / fs));
  glideCoef = static_cast<float>(1.0 - std::exp(-640.0 / fs));
  type = 0;
  configure(1.0f);
}

void Saturator::clearState() noexcept {
  for (int c = 0; c < kMaxChannels; ++c) {
    up1[c].reset();
    up2[c] = {};
    up3[c] = {};
    down3[c] = {};
    down2[c] = {};
    down1[c].reset();
    for (float& v : dry[c]) v = 0.0f;
    dryIndex[c] = 0;
    dc[c] = {};
    for (AirSection& a : airFilters[c]) a.z1 = a.z2 = 0.0;
  }
}

void Saturator::configure(float newDrive) noexcept {
  const TypeRow row = type >= 0 && type < 3 ? kTypes[type] : TypeRow{1.0f, 0.0f};
  drive = newDrive;
  bias = row.bias;
  const float raw = row.driveMultiplier * newDrive;
  const float c = raw < 0.2f ? 0.2f : (raw > 6.0f ? 6.0f : raw);
  effectiveDrive = c;
  float slope;
  if (type == 2) {
    curveOffset = saturateGrit(c * 0.05f);
    slope = (saturateGrit(0.051f * c) - saturateGrit(0.049f * c)) * 499.99997f;
  } else {
    curveOffset = saturateTube(c * bias);
    slope = (saturateTube(c * (bias + 0.001f)) - saturateTube(c * (bias - 0.001f))) * 499.99997f;
  }
  normaliser = 1.0f / (slope > 0.001f ? slope : 0.001f);
}

// A slice of at most 32 frames runs stage by stage: oversample and shape each
// channel, the air path of all channels side by side (its filters are
// recursive, so two independent channels keep the processor busy), then
// decimate each channel. Channels are independent and the amounts fixed
// within a slice, so this gives the same samples as running every stage
// frame by frame.
struct Saturator::SliceScratch {
  float y[kMaxChannels][256];
  float e[kMaxChannels][256];
};

void Saturator::shapeSlice(int ch, const float* x, int n, SliceScratch& s) noexcept {
  const HalfbandTables& t = halfbandTables();
  float x2[64], x4[128];
  float* y = s.y[ch];
  float* e = s.e[ch];
  up1[ch].process(x, x2, n);
  interpolate<12>(up2[ch], t.reversedUp25, x2, x4, 2 * n);
  interpolate<8>(up3[ch], t.reversedUp17, x4, y, 4 * n);

  const int m = 8 * n;  // a multiple of 8: whole groups of four lanes
  if (mix > 0.0f) {
    const float drv = effectiveDrive, b = bias, off = curveOffset, gain = 0.4f * normaliser, amount = mix;
    if (type == 2) {
      for (int k = 0; k < m; ++k) e[k] = (gain * (saturateGrit((2.5f * y[k] + b) * drv) - off) - y[k]) * amount;
    } else {
      for (int k = 0; k < m; k += 4) {
        Float4 v;
        std::memcpy(&v, y + k, sizeof v);
        const Float4 w = (gain * (saturateTube4((2.5f * v + b) * drv) - off) - v) * amount;
        std::memcpy(e + k, &w, sizeof w);
      }
    }
  } else {
    for (int k = 0; k < m; ++k) e[k] = 0.0f;
  }
}

// Lane c of each vector is channel c (a mono saturator runs its channel in
// both lanes and keeps lane 0). Both channels share the coefficients.
template <int Channels>
void Saturator::airSlice(int m, SliceScratch& s) noexcept {
  typedef double Double2 __attribute__((vector_size(16)));
  const int right = Channels == 2 ? 1 : 0;
  const BiquadCoeffs& c1 = airFilters[0][0].c;
  const BiquadCoeffs& c2 = airFilters[0][1].c;
  Double2 z11 = {airFilters[0][0].z1, airFilters[right][0].z1};
  Double2 z12 = {airFilters[0][0].z2, airFilters[right][0].z2};
  Double2 z21 = {airFilters[0][1].z1, airFilters[right][1].z1};
  Double2 z22 = {airFilters[0][1].z2, airFilters[right][1].z2};
  const float amount = air;
  for (int k = 0; k < m; ++k) {
    const Double2 x1 = {s.y[0][k], s.y[right][k]};
    const Double2 y1 = c1.b0 * x1 + z11;
    z11 = c1.b1 * x1 - c1.a1 * y1 + z12;
    z12 = c1.b2 * x1 - c1.a2 * y1;
    const Float4 a1 = {static_cast<float>(y1[0]), static_cast<float>(y1[1]), 0.0f, 0.0f};
    // T(0.24)/6 and T'(0.24) take off the offset and the linear term: only
    // the curvature of the shaped high band is left.
    const Float4 d = saturateTube4(6.0f * a1 + 0.24f) / 6.0f - 0.0392493f - 0.944541f * a1;
    const Double2 x2 = {d[0], d[1]};
    const Double2 y2 = c2.b0 * x2 + z21;
    z21 = c2.b1 * x2 - c2.a1 * y2 + z22;
    z22 = c2.b2 * x2 - c2.a2 * y2;
    s.e[0][k] += static_cast<float>(y2[0]) * 2.5f * amount;
    if (Channels == 2) s.e[1][k] += static_cast<float>(y2[1]) * 2.5f * amount;
  }
  for (int c = 0; c < Channels; ++c) {
    airFilters[c][0].z1 = z11[c];
    airFilters[c][0].z2 = z12[c];
    airFilters[c][1].z1 = z21[c];
    airFilters[c][1].z2 = z22[c];
  }
}

void Saturator::decimateSlice(int ch, float* x, int n, const float* shaped) noexcept {
  // The dry path is delayed here, beside the decimation it is summed with, so that the shaping
  // half never reads the ring the output half keeps.
  float dryOut[32];
  float* delay = dry[ch];
  int di = dryIndex[ch];
  for (int i = 0; i < n; ++i) {
    delay[di] = x[i];
    dryOut[i] = delay[(di - kLatency) & 63];
    di = (di + 1) & 63;
  }
  dryIndex[ch] = di;

  const HalfbandTables& t = halfbandTables();
  float d4[128], d2[64], d1[32];
  decimate<8>(down3[ch], t.down17[8], t.reversedDown17, shaped, d4, 4 * n);
  decimate<12>(down2[ch], t.down25[12], t.reversedDown25, d4, d2, 2 * n);
  down1[ch].process(d2, d1, n);
  DcBlocker& blocker = dc[ch];
  for (int i = 0; i < n; ++i) {
    const float v = d1[i];
    const float out = dcCoef * blocker.previousOut + (v - blocker.previousIn);
    blocker.previousOut = out;
    blocker.previousIn = v;
    x[i] = out + dryOut[i];
  }
}

void Saturator::process(float* const* block, std::int64_t frames) noexcept {
  inBestLanes([&] { processSlices(block, frames); });
}

void Saturator::shapeOversampled(const float* x, std::int64_t frames, float* shaped) noexcept {
  inBestLanes([&] { shapeSlices(x, frames, shaped); });
}

void Saturator::decimateShaped(float* x, std::int64_t frames, const float* shaped) noexcept {
  inBestLanes([&] { decimateSlices(x, frames, shaped); });
}

inline void Saturator::processSlices(float* const* block, std::int64_t frames) noexcept {
  SliceScratch scratch;
  for (std::int64_t start = 0; start < frames; start += 32) {
    glide(mix, mixTarget, glideCoef);
    glide(air, airTarget, glideCoef);
    const int n = static_cast<int>(frames - start < 32 ? frames - start : 32);
    for (int c = 0; c < channels; ++c) shapeSlice(c, block[c] + start, n, scratch);
    if (air > 0.0f) {
      if (channels == 2) {
        airSlice<2>(8 * n, scratch);
      } else {
        airSlice<1>(8 * n, scratch);
      }
    }
    for (int c = 0; c < channels; ++c) decimateSlice(c, block[c] + start, n, scratch.e[c]);
  }
}

inline void Saturator::shapeSlices(const float* x, std::int64_t frames, float* shaped) noexcept {
  SliceScratch scratch;
  for (std::int64_t start = 0; start < frames; start += 32) {
    glide(mix, mixTarget, glideCoef);
    glide(air, airTarget, glideCoef);
    const int n = static_cast<int>(frames - start < 32 ? frames - start : 32);
    shapeSlice(0, x + start, n, scratch);
    if (air > 0.0f) airSlice<1>(8 * n, scratch);
    std::memcpy(shaped + 8 * start, scratch.e[0], sizeof(float) * static_cast<std::size_t>(8 * n));
  }
}

inline void Saturator::decimateSlices(float* x, std::int64_t frames, const float* shaped) noexcept {
  for (std::int64_t start = 0; start < frames; start += 32) {
    const int n = static_cast<int>(frames - start < 32 ? frames - start : 32);
    decimateSlice(0, x + start, n, shaped + 8 * start);
  }
}

}  // namespace zd
