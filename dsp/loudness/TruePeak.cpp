#include "dsp/loudness/TruePeak.hpp"

#include <cmath>

#include "dsp/filters/BesselI0.hpp"
#include <cstring>

// Eight-lane vectors pass between inline helpers of this file only, so the
// note that their calling convention differs with and without AVX is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace zd {
namespace {

// Kaiser-windowed sinc at x steps of 1/steps of a sample; the window spans
// +-halfWidth steps. x is never 0 for the phases built here.
double windowedSinc(double x, double steps, double halfWidth, double beta) {
  const double u = 3.14159265358979323846 * x / steps;
  const double r = x / halfWidth;
  const double w = besselI0(beta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / besselI0(beta);
  return std::sin(u) / u * w;
}

template <int Taps>
void buildPhase(float (&out)[Taps], int phase, int steps, double beta) {
  const int halfWidth = steps * Taps / 2;
  double taps[Taps];
  double sum = 0.0;
  for (int n = 0; n < Taps; ++n) {
    taps[n] = windowedSinc(phase - halfWidth + steps * n, steps, halfWidth, beta);
    sum += taps[n];
  }
  for (int n = 0; n < Taps; ++n) out[n] = static_cast<float>(taps[n] / sum);
}

template <int Taps>
double absoluteSum(const float (&taps)[Taps]) {
  double sum = 0.0;
  for (float t : taps) sum += std::fabs(static_cast<double>(t));
  return sum;
}

// Vectors of four and eight floats through the compiler's vector extension
// (SSE, AVX or NEON as the target allows; eight lanes become two fours where
// need be). Lane-wise multiply, add and compare are the scalar IEEE
// operations, so every lane rounds exactly as scalar code would.
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));

template <typename F>
inline F loadLanes(const float* p) noexcept {
  F v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename F>
inline F splatLanes(float x) noexcept {
  return F{} + x;
}

template <typename F>
inline F maxLanes(const F& a, const F& b) noexcept {
  return a > b ? a : b;
}

// |v| for every lane (the larger of v and -v).
template <typename F>
inline F absLanes(const F& v) noexcept {
  return maxLanes(v, -v);
}

inline float largestLane(F4 v, int lanes) noexcept {
  float m = v[0];
  for (int i = 1; i < lanes; ++i) m = v[i] > m ? v[i] : m;
  return m;
}

// The table plus the same taps laid out for the vector passes: by tap for the
// frame-by-frame estimate (one lane per phase), and repeated eight times for
// the block estimate (one lane per frame). Each phase still sums its taps in
// order, so every layout gives the table's results.
struct Tables {
  TruePeakTable table;
  alignas(32) float fineByTap[24][8] = {};    // [delay m][phase - 1], lane 7 unused
  alignas(32) float coarseByTap[12][4] = {};  // [delay - 6][phase - 1], lane 3 unused
  alignas(32) float fineSplat[24][7][8] = {};
  alignas(32) float coarseSplat[12][3][8] = {};

  Tables() noexcept {
    buildTruePeakTable(table);
    for (int p = 0; p < 7; ++p) {
      for (int m = 0; m < 24; ++m) {
        fineByTap[m][p] = table.fine[p][m];
        for (float& x : fineSplat[m][p]) x = table.fine[p][m];
      }
    }
    for (int p = 0; p < 3; ++p) {
      for (int n = 0; n < 12; ++n) {
        coarseByTap[n][p] = table.coarse[p][n];
        for (float& x : coarseSplat[n][p]) x = table.coarse[p][n];
      }
    }
  }
};

const Tables& tables() noexcept {
  static const Tables instance;  // one-time initialisation, thread-safe
  return instance;
}

constexpr int kHistory = 32;
constexpr int kChunk = 64;
constexpr int kLanes = 8;

// Largest |point| of the quarter phases of eight consecutive frames of one
// channel; x - d holds the samples at delay d of the eight frames.
inline F8 coarsePeak(const Tables& t, const float* x) noexcept {
  F8 a0 = splatLanes<F8>(0.0f), a1 = a0, a2 = a0;
  for (int tap = 0; tap < 12; ++tap) {
    const F8 v = loadLanes<F8>(x - (6 + tap));
    a0 += loadLanes<F8>(t.coarseSplat[tap][0]) * v;
    a1 += loadLanes<F8>(t.coarseSplat[tap][1]) * v;
    a2 += loadLanes<F8>(t.coarseSplat[tap][2]) * v;
  }
  return maxLanes(absLanes(a0), maxLanes(absLanes(a1), absLanes(a2)));
}

// Largest |point| of the eighth phases of eight consecutive frames of one channel.
inline F8 finePeak(const Tables& t, const float* x) noexcept {
  F8 a0 = splatLanes<F8>(0.0f), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0;
  for (int tap = 0; tap < 24; ++tap) {
    const F8 v = loadLanes<F8>(x - tap);
    const auto& taps = t.fineSplat[tap];
    a0 += loadLanes<F8>(taps[0]) * v;
    a1 += loadLanes<F8>(taps[1]) * v;
    a2 += loadLanes<F8>(taps[2]) * v;
    a3 += loadLanes<F8>(taps[3]) * v;
    a4 += loadLanes<F8>(taps[4]) * v;
    a5 += loadLanes<F8>(taps[5]) * v;
    a6 += loadLanes<F8>(taps[6]) * v;
  }
  const F8 m0 = maxLanes(absLanes(a0), absLanes(a1));
  const F8 m1 = maxLanes(absLanes(a2), absLanes(a3));
  const F8 m2 = maxLanes(absLanes(a4), maxLanes(absLanes(a5), absLanes(a6)));
  return maxLanes(m0, maxLanes(m1, m2));
}

// True when every lane that holds a frame (first + lane < frames) is set.
template <typename Mask>
inline bool allSet(const Mask& mask, int first, int frames) noexcept {
  for (int j = 0; j < kLanes && first + j < frames; ++j) {
    if (!mask[j]) return false;
  }
  return true;
}

// Eight consecutive frames at once, one frame per lane, with the skips of
// estimateTruePeak taken lane by lane: the results are bit for bit those of
// calling it frame by frame. thresholds == nullptr means `threshold` for all.
// One channel (right == left) is read once: the larger of two equal values is
// either, so the peaks and the history are those of the two equal channels.
template <bool OneChannel>
inline void estimateBlockOf(TruePeakState& state, const float* left, const float* right, const float* thresholds,
                            float threshold, float* peaks, int frames) noexcept {
  const Tables& t = tables();
  const F8 maxGain = splatLanes<F8>(t.table.maxGain);
  const F8 zero = splatLanes<F8>(0.0f);
  const F8 margin = splatLanes<F8>(1.26f);
  float lb[kHistory + kChunk + kLanes];
  float rb[kHistory + kChunk + kLanes];
  for (int start = 0; start < frames; start += kChunk) {
    const int n = frames - start < kChunk ? frames - start : kChunk;
    // The history in time order (oldest first), then this chunk.
    std::memcpy(lb, state.left + state.index, kHistory * sizeof(float));
    std::memcpy(lb + kHistory, left + start, static_cast<std::size_t>(n) * sizeof(float));
    for (int k = n; k < n + kLanes; ++k) lb[kHistory + k] = 0.0f;
    if constexpr (!OneChannel) {
      std::memcpy(rb, state.right + state.index, kHistory * sizeof(float));
      std::memcpy(rb + kHistory, right + start, static_cast<std::size_t>(n) * sizeof(float));
      for (int k = n; k < n + kLanes; ++k) rb[kHistory + k] = 0.0f;
    }

    for (int k = 0; k < n; k += kLanes) {
      const float* L = lb + kHistory + k;
      const float* R = OneChannel ? L : rb + kHistory + k;
      F8 level = zero;
      for (int j = 0; j < kLanes && k + j < n; ++j) level[j] = thresholds ? thresholds[start + k + j] : threshold;
      const auto limited = level > zero;

      const F8 s = OneChannel ? absLanes(loadLanes<F8>(L - 12))
                              : maxLanes(absLanes(loadLanes<F8>(L - 12)), absLanes(loadLanes<F8>(R - 12)));
      F8 m = zero;
      for (int d = 0; d < 24; ++d) {
        const F8 a = OneChannel ? absLanes(loadLanes<F8>(L - d))
                                : maxLanes(absLanes(loadLanes<F8>(L - d)), absLanes(loadLanes<F8>(R - d)));
        m = maxLanes(m, a);
      }
      const auto skip = limited & (m * maxGain < level);

      F8 result = s;
      if (!allSet(skip, k, n)) {
        const F8 c = maxLanes(s, OneChannel ? coarsePeak(t, L) : maxLanes(coarsePeak(t, L), coarsePeak(t, R)));
        const auto done = skip | (limited & (level > c * margin));
        result = skip ? s : c;
        if (!allSet(done, k, n)) {
          const F8 f = maxLanes(c, OneChannel ? finePeak(t, L) : maxLanes(finePeak(t, L), finePeak(t, R)));
          result = done ? result : f;
        }
      }
      for (int j = 0; j < kLanes && k + j < n; ++j) peaks[start + k + j] = result[j];
    }

    // Leave the history as frame-by-frame pushes would: only the last 32 count.
    const int first = n > kHistory ? n - kHistory : 0;
    state.index = (state.index + first) & 31;
    for (int k = first; k < n; ++k) {
      const int w = state.index;
      state.left[w] = state.left[w + 32] = lb[kHistory + k];
      state.right[w] = state.right[w + 32] = OneChannel ? lb[kHistory + k] : rb[kHistory + k];
      state.index = (w + 1) & 31;
    }
  }
}

inline void estimateBlock(TruePeakState& state, const float* left, const float* right, const float* thresholds,
                          float threshold, float* peaks, int frames) noexcept {
  // The shortcut holds while both histories are equal too (a state fed one channel so far).
  if (left == right && std::memcmp(state.left, state.right, sizeof state.left) == 0)
    estimateBlockOf<true>(state, left, right, thresholds, threshold, peaks, frames);
  else estimateBlockOf<false>(state, left, right, thresholds, threshold, peaks, frames);
}

void estimateBlockPortable(TruePeakState& state, const float* left, const float* right, const float* thresholds,
                           float threshold, float* peaks, int frames) noexcept {
  estimateBlock(state, left, right, thresholds, threshold, peaks, frames);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same code in AVX2 registers where the processor has them. Only
// lane-wise multiply, add and compare are used (no fused multiply-add), so the
// results are the portable path's bits on every machine.
__attribute__((target("avx2"), flatten)) void estimateBlockWide(TruePeakState& state, const float* left,
                                                                const float* right, const float* thresholds,
                                                                float threshold, float* peaks, int frames) noexcept {
  estimateBlock(state, left, right, thresholds, threshold, peaks, frames);
}

bool haveWideLanes() noexcept {
  static const bool wide = __builtin_cpu_supports("avx2");
  return wide;
}
#endif

void estimateBlockBest(TruePeakState& state, const float* left, const float* right, const float* thresholds,
                       float threshold, float* peaks, int frames) noexcept {
#if defined(__x86_64__) && defined(__GNUC__)
  if (haveWideLanes()) {
    estimateBlockWide(state, left, right, thresholds, threshold, peaks, frames);
    return;
  }
#endif
  estimateBlockPortable(state, left, right, thresholds, threshold, peaks, frames);
}

}  // namespace

void buildTruePeakTable(TruePeakTable& table) noexcept {
  table.maxGain = 1.0f;
  for (int p = 1; p <= 7; ++p) buildPhase(table.fine[p - 1], p, 8, 8.0);
  for (int p = 1; p <= 3; ++p) buildPhase(table.coarse[p - 1], p, 4, 7.0);
  double largest = 1.0;
  for (const auto& phase : table.fine) largest = std::fmax(largest, absoluteSum(phase));
  for (const auto& phase : table.coarse) largest = std::fmax(largest, absoluteSum(phase));
  table.maxGain = static_cast<float>(1.01 * largest);
}

const TruePeakTable& truePeakTable() noexcept { return tables().table; }

float estimateTruePeak(TruePeakState& state, float left, float right, float threshold) noexcept {
  const Tables& t = tables();
  const int w = state.index;
  state.left[w] = left;
  state.left[w + 32] = left;
  state.right[w] = right;
  state.right[w + 32] = right;
  state.index = (w + 1) & 31;

  // Delay d lies at newest - d; the 24 newest samples are contiguous.
  const float* l = state.left + w + 32;
  const float* r = state.right + w + 32;
  const float sl = std::fabs(l[-12]);
  const float sr = std::fabs(r[-12]);
  const float s = sr > sl ? sr : sl;

  if (threshold > 0.0f) {
    F4 m = splatLanes<F4>(0.0f);
    for (int k = 0; k < 24; k += 4) {
      m = maxLanes(m, maxLanes(absLanes(loadLanes<F4>(l - 23 + k)), absLanes(loadLanes<F4>(r - 23 + k))));
    }
    if (largestLane(m, 4) * t.table.maxGain < threshold) return s;
  }

  F4 coarseLeft = splatLanes<F4>(0.0f);
  F4 coarseRight = coarseLeft;
  for (int n = 0; n < 12; ++n) {
    const F4 taps = loadLanes<F4>(t.coarseByTap[n]);
    coarseLeft += taps * splatLanes<F4>(l[-(6 + n)]);
    coarseRight += taps * splatLanes<F4>(r[-(6 + n)]);
  }
  const float coarse = largestLane(maxLanes(absLanes(coarseLeft), absLanes(coarseRight)), 3);
  const float c = coarse > s ? coarse : s;
  if (threshold > 0.0f && threshold > c * 1.26f) return c;

  F4 fineLeftLow = splatLanes<F4>(0.0f), fineLeftHigh = fineLeftLow;
  F4 fineRightLow = fineLeftLow, fineRightHigh = fineLeftLow;
  for (int m = 0; m < 24; ++m) {
    const F4 low = loadLanes<F4>(t.fineByTap[m]);
    const F4 high = loadLanes<F4>(t.fineByTap[m] + 4);
    const F4 xl = splatLanes<F4>(l[-m]);
    const F4 xr = splatLanes<F4>(r[-m]);
    fineLeftLow += low * xl;
    fineLeftHigh += high * xl;
    fineRightLow += low * xr;
    fineRightHigh += high * xr;
  }
  const float low = largestLane(maxLanes(absLanes(fineLeftLow), absLanes(fineRightLow)), 4);
  const float high = largestLane(maxLanes(absLanes(fineLeftHigh), absLanes(fineRightHigh)), 3);
  const float fine = high > low ? high : low;
  return fine > c ? fine : c;
}

void estimateTruePeaks(TruePeakState& state, const float* left, const float* right, const float* thresholds,
                       float* peaks, int frames) noexcept {
  estimateBlockBest(state, left, right, thresholds, 0.0f, peaks, frames);
}

void estimateTruePeaks(TruePeakState& state, const float* left, const float* right, float threshold, float* peaks,
                       int frames) noexcept {
  estimateBlockBest(state, left, right, nullptr, threshold, peaks, frames);
}

namespace detail {

void estimateTruePeaksPortable(TruePeakState& state, const float* left, const float* right,
                               const float* thresholds, float* peaks, int frames) noexcept {
  estimateBlockPortable(state, left, right, thresholds, 0.0f, peaks, frames);
}

}  // namespace detail
}  // namespace zd
