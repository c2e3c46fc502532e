#include "master/engine/TruePeakGuard.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <numbers>

#include "dsp/loudness/TruePeak.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::master {
namespace {

// The estimate for frame i covers the stretch from the sample 12 frames back to the next.
constexpr std::size_t kDelay = 12;
constexpr int kPasses = 4;

// The fine interpolator: Kaiser-windowed sincs over kHalf samples either side for the seven
// points between two samples. The limiter's shorter one (dsp/loudness/TruePeak) rolls off
// near Nyquist and reads bright, limited material a few tenths of a dB under what a long
// resampler (an 8x meter) finds there; this one is only run where that can matter.
constexpr int kHalf = 64;
constexpr int kTaps = 2 * kHalf;
constexpr double kBeta = 9.0;
// Its pass band, as a share of Nyquist, like a resampler's: what lies right under Nyquist in a
// master is mostly the limiter's and the saturator's products, and a meter that resamples
// drops it (and reads the peak that is left the higher for it).
constexpr double kBand = 0.95;
// Where the short estimate lies this far under the limit, the long one cannot pass it.
constexpr float kRefineBelowDb = 1.5f;

struct FineTable {
  float taps[7][kTaps];
};

double besselI0(double z) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (z * z) / (4.0 * k * k);
    sum += term;
  }
  return sum;
}

const FineTable& fineTable() {
  static const FineTable table = [] {
    FineTable t{};
    for (int p = 1; p <= 7; ++p) {
      double sum = 0.0;
      double h[kTaps];
      for (int j = 0; j < kTaps; ++j) {
        const double x = static_cast<double>(j - (kHalf - 1)) - p / 8.0;  // taps at k - kHalf + 1 .. k + kHalf
        const double w = std::fabs(x) / (kHalf + 0.5);
        const double window = w < 1.0 ? besselI0(kBeta * std::sqrt(1.0 - w * w)) / besselI0(kBeta) : 0.0;
        const double sinc = x == 0.0 ? kBand : std::sin(std::numbers::pi * kBand * x) / (std::numbers::pi * x);
        h[j] = sinc * window;
        sum += h[j];
      }
      for (int j = 0; j < kTaps; ++j) t.taps[p - 1][j] = static_cast<float>(h[j] / sum);
    }
    return t;
  }();
  return table;
}

// The largest |point| of the fine interpolation between samples k and k + 1 of x (silence
// outside it).
float finePeak(const std::vector<float>& x, std::size_t k, const FineTable& t) {
  float window[kTaps];
  const auto first = static_cast<std::ptrdiff_t>(k) - (kHalf - 1);
  const auto n = static_cast<std::ptrdiff_t>(x.size());
  for (int j = 0; j < kTaps; ++j) {
    const std::ptrdiff_t at = first + j;
    window[j] = at >= 0 && at < n ? x[static_cast<std::size_t>(at)] : 0.0f;
  }
  float largest = 0.0f;
  for (const auto& phase : t.taps) {
    float sum = 0.0f;
    for (int j = 0; j < kTaps; ++j) sum += phase[j] * window[j];
    largest = std::max(largest, std::abs(sum));
  }
  return largest;
}

// Frames of the song one estimate chunk takes: a multiple of the estimator's history, so a
// chunk whose history is filled with the samples before it starts in the very state the
// estimator reaches there when it runs through the whole song (the same bits).
constexpr std::size_t kPeakChunk = 65536;
constexpr std::size_t kHistory = 32;
static_assert(kPeakChunk % kHistory == 0);

// body(begin, end) over [0, n) in the fixed chunks, side by side.
template <class Body>
void inChunks(std::size_t n, Body&& body) {
  prep::forEachChunk(static_cast<std::int64_t>(n), static_cast<std::int64_t>(kPeakChunk),
                     [&](std::int64_t b, std::int64_t e) { body(static_cast<std::size_t>(b), static_cast<std::size_t>(e)); });
}

// peaks[k]: the 8x peak from sample k to sample k + 1 (the song padded with silence both
// ends), exact wherever it can come near `limit`. Worked out in fixed chunks side by side.
void peaksOf(const std::vector<float>& left, const std::vector<float>& right, float limit,
             std::vector<float>& peaks) {
  const std::size_t n = left.size();
  const bool mono = right.empty();
  const float* other = mono ? left.data() : right.data();
  peaks.assign(n + kDelay, 0.0f);
  const auto refine = static_cast<float>(static_cast<double>(limit) * std::pow(10.0, -kRefineBelowDb / 20.0));
  const FineTable& t = fineTable();
  // The estimator runs over the song and then kDelay frames of silence; estimate j lands in
  // peaks[j] and is the peak of frame j - kDelay.
  const std::size_t all = n + kDelay;
  const float silence[kHistory] = {};
  const auto feed = [&](TruePeakState& state, std::size_t from, std::size_t to, float* out) {
    const std::size_t songEnd = std::min(to, n);
    if (from < songEnd)
      estimateTruePeaks(state, left.data() + from, other + from, refine, out, static_cast<int>(songEnd - from));
    const std::size_t quiet = std::max(from, n);
    if (quiet < to)
      estimateTruePeaks(state, silence, silence, refine, out + (quiet - from), static_cast<int>(to - quiet));
  };
  inChunks(all, [&](std::size_t begin, std::size_t end) {
    TruePeakState state;
    float primed[kHistory];
    if (begin >= kHistory) feed(state, begin - kHistory, begin, primed);
    feed(state, begin, end, peaks.data() + begin);
  });
  peaks.erase(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(kDelay));
  inChunks(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      if (peaks[k] < refine) continue;
      peaks[k] = mono ? std::max(peaks[k], finePeak(left, k, t))
                      : std::max({peaks[k], finePeak(left, k, t), finePeak(right, k, t)});
    }
  });
}

// The largest value of x from 0 (with smallest, the smallest from 1), chunk by chunk side by side.
float extremeOf(const std::vector<float>& x, bool smallest) {
  const std::size_t chunks = (x.size() + kPeakChunk - 1) / kPeakChunk;
  std::vector<float> each(chunks, smallest ? 1.0f : 0.0f);
  inChunks(x.size(), [&](std::size_t b, std::size_t e) {
    float v = each[b / kPeakChunk];
    for (std::size_t k = b; k < e; ++k) v = smallest ? std::min(v, x[k]) : std::max(v, x[k]);
    each[b / kPeakChunk] = v;
  });
  float v = smallest ? 1.0f : 0.0f;
  for (const float c : each) v = smallest ? std::min(v, c) : std::max(v, c);
  return v;
}
float largestOf(const std::vector<float>& x) { return extremeOf(x, false); }
float smallestOf(const std::vector<float>& x) { return extremeOf(x, true); }

// out[i] = min of in[i - r .. i + r] (inside the buffer), by a monotonic queue over each of
// the fixed chunks side by side (a chunk's queue starts r before it).
void slidingMin(const std::vector<float>& in, std::size_t r, std::vector<float>& out) {
  const std::size_t n = in.size();
  out.assign(n, 1.0f);
  if (n == 0) return;
  inChunks(n, [&](std::size_t begin, std::size_t end) {
    std::deque<std::size_t> q;
    std::size_t next = begin > r ? begin - r : 0;
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t last = std::min(n - 1, i + r);
      for (; next <= last; ++next) {
        while (!q.empty() && in[q.back()] >= in[next]) q.pop_back();
        q.push_back(next);
      }
      while (q.front() + r < i) q.pop_front();
      out[i] = in[q.front()];
    }
  });
}

// x[i] := mean of x[i - r .. i + r] as it was, the ends padded with 1 (no reduction beyond the
// song), in place: the values that leave the window behind are kept in a ring of r + 1. The
// running sum goes through the buffer in order, so the means are those of a separate output.
void slidingMeanInPlace(std::vector<float>& x, std::size_t r) {
  const std::size_t n = x.size();
  const double span = static_cast<double>(2 * r + 1);
  std::vector<float> ring(r + 1, 1.0f);  // x[k] as it was, at k % (r + 1)
  const auto at = [&](std::size_t k) { return k < n ? static_cast<double>(x[k]) : 1.0; };
  double sum = static_cast<double>(r);  // the window at 0: r samples of padding, then x[0 .. r]
  for (std::size_t k = 0; k <= r; ++k) sum += at(k);
  for (std::size_t i = 0; i < n; ++i) {
    const float was = x[i];
    x[i] = static_cast<float>(sum / span);
    const std::size_t add = i + r + 1;
    const double leaving = i < r ? 1.0 : static_cast<double>(r == 0 ? was : ring[(i - r) % (r + 1)]);
    ring[i % (r + 1)] = was;
    sum += at(add) - leaving;
  }
}

}  // namespace

float guardTruePeak(std::vector<float>& left, std::vector<float>& right, float ceilingDb, int reach) {
  const auto limit = static_cast<float>(std::pow(10.0, static_cast<double>(ceilingDb - kTruePeakMarginDb) / 20.0));
  const auto r = static_cast<std::size_t>(std::max(reach, static_cast<int>(2 * kDelay)));
  // Two envelopes of the song's length: the peaks, turned into the gain each needs in place,
  // and that gain held and then smoothed in place.
  std::vector<float> peaks, gain;
  float deepest = 1.0f;
  for (int pass = 0; pass <= kPasses; ++pass) {
    peaksOf(left, right, limit, peaks);
    const float largest = largestOf(peaks);
    if (largest <= limit) break;
    if (pass == kPasses) {  // a last plain trim; the passes before leave little or nothing here
      const float trim = limit / largest;
      for (float& x : left) x *= trim;
      for (float& x : right) x *= trim;
      deepest = std::min(deepest, trim);
      break;
    }
    inChunks(peaks.size(), [&](std::size_t b, std::size_t e) {
      for (std::size_t k = b; k < e; ++k) peaks[k] = peaks[k] > limit ? limit / peaks[k] : 1.0f;
    });
    slidingMin(peaks, r, gain);
    slidingMeanInPlace(gain, r);
    inChunks(gain.size(), [&](std::size_t b, std::size_t e) {
      for (std::size_t k = b; k < e; ++k) {
        left[k] *= gain[k];
        if (!right.empty()) right[k] *= gain[k];
      }
    });
    deepest = std::min(deepest, smallestOf(gain));
  }
  return deepest < 1.0f ? -static_cast<float>(20.0 * std::log10(static_cast<double>(deepest))) : 0.0f;
}

}  // namespace zd::master
