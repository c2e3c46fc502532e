#include "zuzo/measure/ShortClicks.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "zuzo/measure/LinearPrediction.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

constexpr std::int64_t kChunk = 1 << 16;

// Power ratios of the two tests over the sides (20, 16 dB), amplitude ratios over the
// pulses around (6, 3 dB), and what counts as the click's own samples: its part 10 dB over
// its sides.
constexpr double kClearOverSides = 100.0;
constexpr double kNearOverSides = 39.810717055349734;
constexpr double kClearOverPeaks = 1.9952623149688795;
constexpr double kNearOverPeaks = 1.4125375446227544;
// A click near its surroundings must stand 18 dB over them once they are whitened.
constexpr double kNearWhitened = 63.095734448019336;
// A peak around is a pulse of the sound, to be stood over, when it stands 10 dB over its
// own sides; the peaks of a noise (a fricative, breath) do not, and do not count.
constexpr double kPulseOverSides = 10.0;
constexpr double kOwnOverSides = 10.0;
// Nothing under -120 dBFS is a click, and no level counts as under -140 dB: rounding in
// near silence never makes one.
constexpr double kSmallestPeak = 1e-12;
constexpr double kSmallestLevel = 1e-14;

// The lengths of the tests in samples at one rate.
struct Reach {
  std::int64_t smooth;  // the box the high part is taken against (two passes: a triangle)
  std::int64_t core;    // a click's own half-width
  std::int64_t side;    // each side's level is measured over this much beyond the core
  std::int64_t around;  // the peaks around are looked for this far
  std::int64_t guard;   // samples a bridge takes either side of the click's own
  std::int64_t model;   // half the stretch the whitening model is fitted to
  int order;            // the whitening model's order
  std::int64_t margin;  // samples a chunk reads either side of its own

  explicit Reach(double rate) {
    const auto samples = [rate](double seconds) { return std::max<std::int64_t>(1, std::lround(seconds * rate)); };
    smooth = samples(1.0 / 4000.0);
    core = samples(0.001);
    side = samples(0.004);
    around = samples(0.015);
    guard = smooth + std::lround(0.0001 * rate);
    model = samples(0.015);
    order = static_cast<int>(std::clamp<long>(std::lround(rate / 2000.0), 8, 32));
    margin = around + core + side + model + order + 2 * smooth + 4;
  }
};

// What one chunk works on: the high part h of the samples [first, last) (the samples less
// their triangle-smoothed selves, a zero-phase high-pass whose corner sits near 2 kHz) and
// the running sum of its squares. Samples outside the take count as silence there.
// Its storage is a thread's own and kept from chunk to chunk (ChunkScratch): fresh pages
// for every chunk cost more than the work on them.
struct ChunkScratch {
  std::vector<float> padded;
  std::vector<double> innerSums;
  std::vector<float> high;
  std::vector<double> energy;
  std::vector<double> model;
  std::vector<double> modelScratch;
  std::vector<double> residual;
};

class HighPart {
 public:
  HighPart(const std::vector<float>& x, std::int64_t first, std::int64_t last, std::int64_t smooth, ChunkScratch& scratch)
      : first_(first), count_(last - first), high_(scratch.high), energy_(scratch.energy) {
    const std::int64_t n = static_cast<std::int64_t>(x.size());
    const std::int64_t m = smooth;
    // The samples first - m .. last + m - 1, silence outside the take.
    const std::int64_t base = first - m;
    std::vector<float>& padded = scratch.padded;
    padded.assign(static_cast<std::size_t>(last - first + 2 * m), 0.0f);
    const std::int64_t from = std::clamp<std::int64_t>(base, 0, n);
    const std::int64_t to = std::clamp<std::int64_t>(last + m, 0, n);
    if (to > from) std::copy(x.begin() + from, x.begin() + to, padded.begin() + (from - base));
    const float* p = padded.data() - base;
    // Two boxes of m in a row make the triangle: `inner` sums the samples s - m + 1 .. s,
    // `outer` the inner sums of s .. s + m - 1, which weighs sample s + d by m - |d|.
    double inner = 0.0;
    for (std::int64_t i = first - m; i < first; ++i) inner += p[i];
    std::vector<double>& innerSums = scratch.innerSums;  // the last m inner sums, a ring
    innerSums.assign(static_cast<std::size_t>(m), 0.0);
    double outer = 0.0;
    const std::int64_t count = last - first;
    high_.resize(static_cast<std::size_t>(count));
    energy_.resize(high_.size() + 1);
    energy_[0] = 0.0;
    const double scale = 1.0 / static_cast<double>(m * m);
    // The inner sum ending at s, for s = first .. last + m - 2; the outer sum of sample t
    // is complete once the inner sum ending at t + m - 1 is in.
    std::size_t slot = 0;
    for (std::int64_t s = first; s < last + m - 1; ++s) {
      inner += p[s] - static_cast<double>(p[s - m]);
      if (s - first >= m) outer -= innerSums[slot];
      innerSums[slot] = inner;
      slot = slot + 1 == innerSums.size() ? 0 : slot + 1;
      outer += inner;
      const std::int64_t t = s - m + 1;
      if (t < first) continue;
      const double h = p[t] - outer * scale;
      const auto k = static_cast<std::size_t>(t - first);
      high_[k] = static_cast<float>(h);
      energy_[k + 1] = energy_[k] + h * h;
    }
  }

  std::int64_t first() const noexcept { return first_; }
  std::int64_t last() const noexcept { return first_ + count_; }
  double at(std::int64_t i) const noexcept { return high_[static_cast<std::size_t>(i - first_)]; }

  // Mean square over [from, to), which the chunk holds.
  double meanSquare(std::int64_t from, std::int64_t to) const noexcept {
    const double sum = energy_[static_cast<std::size_t>(to - first_)] - energy_[static_cast<std::size_t>(from - first_)];
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
  }

  // The largest magnitude over [from, to), which the chunk holds.
  double largest(std::int64_t from, std::int64_t to) const noexcept {
    double peak = 0.0;
    for (std::int64_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(at(i)));
    return peak;
  }

  // The running sum of squares: sumOfSquares()[i - first()] sums the squares before sample i.
  const double* sumOfSquares() const noexcept { return energy_.data(); }

 private:
  std::int64_t first_;
  std::int64_t count_;
  std::vector<float>& high_;
  std::vector<double>& energy_;
};

// The level a peak at p is judged against: the louder of the two sides beyond its core.
template <class MeanSquare>
double sideLevel(std::int64_t p, const Reach& r, MeanSquare&& meanSquare) {
  const double before = meanSquare(p - r.core - r.side, p - r.core);
  const double after = meanSquare(p + r.core + 1, p + r.core + 1 + r.side);
  return std::max({before, after, kSmallestLevel});
}

// How far (power ratio) the largest whitened sample near p stands over its sides, with
// the sound around p whitened by the linear prediction fitted to it.
double whitenedStandOut(const std::vector<float>& x, std::int64_t p, const Reach& r, std::vector<double>& a,
                        std::vector<double>& scratch, std::vector<double>& residual) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  const std::int64_t from = std::max<std::int64_t>(0, p - r.model);
  const std::int64_t to = std::min(n, p + r.model);
  predictionCoefficients(x.data() + from, to - from, r.order, a, scratch);
  const std::int64_t reach = 2 * r.core + r.side + 1;
  const std::int64_t first = p - reach;
  residual.assign(static_cast<std::size_t>(2 * reach + 1), 0.0);
  for (std::int64_t i = first; i <= p + reach; ++i) {
    double e = 0.0;
    for (int k = 0; k <= r.order; ++k) {
      const std::int64_t j = i - k;
      if (j >= 0 && j < n) e += a[static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(j)];
    }
    residual[static_cast<std::size_t>(i - first)] = e;
  }
  std::int64_t q = p;
  for (std::int64_t i = p - r.core; i <= p + r.core; ++i) {
    if (std::fabs(residual[static_cast<std::size_t>(i - first)]) > std::fabs(residual[static_cast<std::size_t>(q - first)])) q = i;
  }
  const auto meanSquare = [&](std::int64_t lo, std::int64_t hi) {
    double sum = 0.0;
    for (std::int64_t i = lo; i < hi; ++i) sum += residual[static_cast<std::size_t>(i - first)] * residual[static_cast<std::size_t>(i - first)];
    return hi > lo ? sum / static_cast<double>(hi - lo) : 0.0;
  };
  const double peak = residual[static_cast<std::size_t>(q - first)];
  return peak * peak / sideLevel(q, r, meanSquare);
}

// The clicks whose peaks lie in [from, to).
void findInChunk(const std::vector<float>& x, std::int64_t from, std::int64_t to, const Reach& r,
                 std::vector<SampleSpan>& spans) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  thread_local ChunkScratch scratch;
  const HighPart h(x, from - r.margin, to + r.margin, r.smooth, scratch);
  const auto meanSquare = [&h](std::int64_t lo, std::int64_t hi) { return h.meanSquare(lo, hi); };
  // The quick test first, on sums: nearly every sample fails it.
  const double* squares = h.sumOfSquares() - h.first();
  const double side = static_cast<double>(r.side);
  const double quietest = kSmallestLevel * side;
  // A peak is judged only with both its sides inside the take: at its ends the silence
  // outside would make the first sound a click.
  const std::int64_t reach = r.core + r.side + 1;
  for (std::int64_t p = std::max(from, reach); p < std::min(to, n - reach); ++p) {
    const double v = h.at(p) * h.at(p);
    if (v < kSmallestPeak) continue;
    const double before = squares[p - r.core] - squares[p - r.core - r.side];
    const double after = squares[p + r.core + 1 + r.side] - squares[p + r.core + 1];
    if (v * side < kNearOverSides * std::max({before, after, quietest})) continue;
    const double level = sideLevel(p, r, meanSquare);
    // The largest within the core (the first of equal ones).
    const double magnitude = std::fabs(h.at(p));
    bool largest = true;
    for (std::int64_t q = p - r.core; largest && q <= p + r.core; ++q) {
      const double other = std::fabs(h.at(q));
      largest = other < magnitude || (other == magnitude && q >= p);
    }
    if (!largest) continue;
    // The peaks around that stand over their own sides as a click does: a voice's pulses.
    double around = 0.0;
    for (std::int64_t q = p - r.around; q <= p + r.around; ++q) {
      if (q >= p - r.core && q <= p + r.core) continue;
      const double w = h.at(q) * h.at(q);
      if (w <= around * around) continue;
      if (w >= kPulseOverSides * sideLevel(q, r, meanSquare)) around = std::fabs(h.at(q));
    }
    const bool clear = v >= kClearOverSides * level && magnitude >= kClearOverPeaks * around;
    if (!clear && !(magnitude >= kNearOverPeaks * around &&
                    whitenedStandOut(x, p, r, scratch.model, scratch.modelScratch, scratch.residual) >= kNearWhitened)) {
      continue;
    }
    std::int64_t begin = p;
    std::int64_t end = p;
    for (std::int64_t q = p - r.core; q < p; ++q) {
      if (h.at(q) * h.at(q) > kOwnOverSides * level) {
        begin = q;
        break;
      }
    }
    for (std::int64_t q = p + r.core; q > p; --q) {
      if (h.at(q) * h.at(q) > kOwnOverSides * level) {
        end = q;
        break;
      }
    }
    spans.push_back({std::max<std::int64_t>(0, begin - r.guard), std::min(n, end + r.guard + 1)});
  }
}

// Sorts spans by their first sample and makes overlapping or touching ones one.
void coalesce(std::vector<SampleSpan>& spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const SampleSpan& x, const SampleSpan& y) { return x.begin < y.begin; });
  std::size_t kept = 0;
  for (const SampleSpan& s : spans) {
    if (kept > 0 && s.begin <= spans[kept - 1].end) {
      spans[kept - 1].end = std::max(spans[kept - 1].end, s.end);
    } else {
      spans[kept++] = s;
    }
  }
  spans.resize(kept);
}

}  // namespace

void mergeSpans(std::vector<SampleSpan>& spans, const std::vector<SampleSpan>& more) {
  spans.insert(spans.end(), more.begin(), more.end());
  coalesce(spans);
}

void findShortClicks(const std::vector<float>& x, double rate, std::vector<SampleSpan>& spans) {
  spans.clear();
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  if (n == 0 || !(rate > 0.0)) return;
  const Reach reach(rate);
  std::vector<std::vector<SampleSpan>> found(static_cast<std::size_t>((n + kChunk - 1) / kChunk));
  forEachChunk(n, kChunk, [&](std::int64_t from, std::int64_t to) {
    findInChunk(x, from, to, reach, found[static_cast<std::size_t>(from / kChunk)]);
  });
  for (const std::vector<SampleSpan>& chunk : found) spans.insert(spans.end(), chunk.begin(), chunk.end());
  coalesce(spans);
}

void findShortClicks(const AudioBuffer& audio, std::vector<SampleSpan>& spans) {
  spans.clear();
  if (audio.channels < 1) return;
  if (audio.channels == 1) {
    findShortClicks(audio.left, audio.sampleRate, spans);
    return;
  }
  std::vector<SampleSpan> right;
  sideBySide([&] { findShortClicks(audio.left, audio.sampleRate, spans); },
             [&] { findShortClicks(audio.right, audio.sampleRate, right); });
  mergeSpans(spans, right);
}

}  // namespace zd::prep
