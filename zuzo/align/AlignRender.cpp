#include "zuzo/align/AlignRender.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "zuzo/measure/Measures.hpp"

namespace zd::prep {

namespace {

// Samples src[start + stride k], k = 0..count-1, with zeros outside the signal.
void gather(const std::vector<float>& src, std::int64_t start, std::int64_t stride, std::size_t count, float* dst) {
  const auto n = static_cast<std::int64_t>(src.size());
  const std::int64_t end = start + stride * (static_cast<std::int64_t>(count) - 1);
  if (start >= 0 && end < n) {
    const float* from = src.data() + start;
    for (std::size_t k = 0; k < count; ++k) dst[k] = from[static_cast<std::int64_t>(k) * stride];
    return;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t at = start + stride * static_cast<std::int64_t>(k);
    dst[k] = at >= 0 && at < n ? src[static_cast<std::size_t>(at)] : 0.0f;
  }
}

// Sixteen running sums keep the adds independent (four vector registers); the order is
// fixed, so the result is the same on every run.
float dot(const float* a, const float* b, std::size_t n) noexcept {
  float s[16] = {};
  std::size_t k = 0;
  for (; k + 16 <= n; k += 16) {
    for (int j = 0; j < 16; ++j) s[j] += a[k + j] * b[k + j];
  }
  for (int j = 0; k < n; ++k, ++j) s[j] += a[k] * b[k];
  float t[4];
  for (int j = 0; j < 4; ++j) t[j] = (s[j] + s[j + 8]) + (s[j + 4] + s[j + 12]);
  return (t[0] + t[2]) + (t[1] + t[3]);
}

// Every window's energy is summed afresh (never slid from a neighbour's), so a quiet
// window beside a loud one keeps its own small energy.
double energy(const float* a, std::size_t n) noexcept { return dot(a, a, n); }

// Silence is below -140 dB mean square; a silent window correlates at -2, so silence
// never attracts a grain.
bool silent(double energy, std::size_t count) noexcept { return !(energy > 1e-14 * static_cast<double>(count)); }

// Normalised correlation of a (energy given) with b over `count` samples.
double correlation(const float* a, double energyA, const float* b, std::size_t count) noexcept {
  if (silent(energyA, count)) return -2.0;
  const double energyB = energy(b, count);
  if (silent(energyB, count)) return -2.0;
  return static_cast<double>(dot(a, b, count)) / std::sqrt(energyA * energyB);
}

// A correlation never exceeds 1 by more than the rounding of its float sums (a relative
// few 1e-4 at most, even for the 7680-sample grains of 384 kHz), so a candidate whose
// penalty already takes 1 + kSlack below the best score so far can neither beat nor tie
// it and is skipped. Skipping changes no result, only the time spent.
constexpr double kSlack = 1e-3;

constexpr double kNone = -std::numeric_limits<double>::infinity();

// The mean of the 8 samples from 4 before to 3 after each one (zeros outside), for the
// coarse search, which reads only every 4th sample and must not alias on high partials.
std::vector<float> smoothedCopy(const std::vector<float>& mono) {
  std::vector<float> smooth(mono.size());
  const float* m = mono.data();
  const auto n = static_cast<std::int64_t>(mono.size());
  const auto at = [&](std::int64_t k) { return k >= 0 && k < n ? m[k] : 0.0f; };
  const auto mean8 = [](float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7) {
    return (((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7))) * 0.125f;
  };
  const std::int64_t bodyFrom = std::min<std::int64_t>(4, n);
  const std::int64_t bodyTo = std::max<std::int64_t>(bodyFrom, n - 3);
  const auto edge = [&](std::int64_t i) {
    smooth[static_cast<std::size_t>(i)] =
        mean8(at(i - 4), at(i - 3), at(i - 2), at(i - 1), at(i), at(i + 1), at(i + 2), at(i + 3));
  };
  for (std::int64_t i = 0; i < bodyFrom; ++i) edge(i);
  for (std::int64_t i = bodyFrom; i < bodyTo; ++i) {
    smooth[static_cast<std::size_t>(i)] = mean8(m[i - 4], m[i - 3], m[i - 2], m[i - 1], m[i], m[i + 1], m[i + 2], m[i + 3]);
  }
  for (std::int64_t i = bodyTo; i < n; ++i) edge(i);
  return smooth;
}

// Where a grain that should start at `target` is taken from when the natural
// continuation of the previous grain is `next` (they differ). Holds the working windows,
// sized once for the render.
class GrainSearch {
 public:
  GrainSearch(const std::vector<float>& mono, const std::vector<float>& smooth, std::int64_t grain, std::int64_t reach)
      : mono_(mono),
        smooth_(smooth),
        reach_(reach),
        invReach_(reach > 0 ? 1.0 / static_cast<double>(reach) : 0.0),
        coarseLen_(static_cast<std::size_t>((grain + 3) / 4)),
        offsets_(static_cast<std::size_t>((2 * reach) / 4 + 1)),
        grainLen_(static_cast<std::size_t>(grain)),
        coarseA_(coarseLen_),
        coarseB_(offsets_ + coarseLen_),
        fineA_(grainLen_),
        fineB_(grainLen_ + 6),
        nearestFirst_(offsets_) {
    for (std::size_t q = 0; q < offsets_; ++q) nearestFirst_[q] = q;
    std::stable_sort(nearestFirst_.begin(), nearestFirst_.end(), [this](std::size_t x, std::size_t y) {
      return std::llabs(offsetAt(x)) < std::llabs(offsetAt(y));
    });
  }

  std::int64_t find(std::int64_t next, std::int64_t target) {
    const double nextScore = 1.0 - penalty(target - next);
    const bool nextAllowed = std::llabs(target - next) <= reach_;
    const std::int64_t chosen = coarse(next, target, nextAllowed ? nextScore : kNone);
    const std::int64_t coarseChoice = nextAllowed && nextScore > bestCoarse_ ? next : chosen;
    return fine(next, target, coarseChoice, nextScore);
  }

 private:
  double penalty(std::int64_t distance) const noexcept {
    return 0.5 * static_cast<double>(std::llabs(distance)) * invReach_;
  }
  std::int64_t offsetAt(std::size_t q) const noexcept { return -reach_ + 4 * static_cast<std::int64_t>(q); }

  // Offsets -S, -S + 4, ... up to S on the smoothed copy, every 4th sample of the grain.
  // They are tried nearest first, so the penalty bound can end the search early; ties still
  // go to the first offset in the -S .. S order. An offset only matters when it could reach
  // `mustReach`, the continuation's score when the continuation may be taken.
  std::int64_t coarse(std::int64_t next, std::int64_t target, double mustReach) {
    gather(smooth_, next, 4, coarseLen_, coarseA_.data());
    gather(smooth_, target - reach_, 4, offsets_ + coarseLen_, coarseB_.data());
    const double energyA = energy(coarseA_.data(), coarseLen_);
    bestCoarse_ = kNone;
    std::size_t bestQ = offsets_;
    for (std::size_t q : nearestFirst_) {
      const double cost = penalty(offsetAt(q));
      if (1.0 + kSlack - cost < std::max(bestCoarse_, mustReach)) break;
      const double score = correlation(coarseA_.data(), energyA, coarseB_.data() + q, coarseLen_) - cost;
      if (score > bestCoarse_ || (score == bestCoarse_ && q < bestQ)) {
        bestCoarse_ = score;
        bestQ = q;
      }
    }
    return bestQ < offsets_ ? target + offsetAt(bestQ) : next;
  }

  // The 7 positions around the coarse choice on the mono mix, whole grains; the
  // continuation itself scores as it did in the coarse step. The first best wins.
  std::int64_t fine(std::int64_t next, std::int64_t target, std::int64_t chosen, double nextScore) {
    gather(mono_, next, 1, grainLen_, fineA_.data());
    gather(mono_, chosen - 3, 1, grainLen_ + 6, fineB_.data());
    const double energyA = energy(fineA_.data(), grainLen_);
    double best = kNone;
    std::int64_t source = chosen;
    for (std::size_t q = 0; q < 7; ++q) {
      const std::int64_t p = chosen - 3 + static_cast<std::int64_t>(q);
      double score = nextScore;
      if (p != next) {
        const double cost = penalty(target - p);
        if (1.0 + kSlack - cost < best) continue;
        score = correlation(fineA_.data(), energyA, fineB_.data() + q, grainLen_) - cost;
      }
      if (score > best) {
        best = score;
        source = p;
      }
    }
    return source;
  }

  const std::vector<float>& mono_;
  const std::vector<float>& smooth_;
  std::int64_t reach_;
  double invReach_;
  std::size_t coarseLen_, offsets_, grainLen_;
  std::vector<float> coarseA_, coarseB_, fineA_, fineB_;
  std::vector<std::size_t> nearestFirst_;
  double bestCoarse_ = kNone;
};

}  // namespace

bool renderAlignedTake(const AudioBuffer& take, const std::vector<float>& shift, AudioBuffer& output,
                       const Progress& progress) {
  output.clear();
  output.sampleRate = take.sampleRate;
  const int channels = usableChannels(take);
  const double rate = take.sampleRate;
  const double hop = std::round(0.01 * rate);
  if (!(hop > 7.0) || hop > 1e7 || channels == 0 || shift.empty()) return false;

  const auto H = static_cast<std::int64_t>(hop);
  const std::int64_t G = 2 * H;
  const auto S = static_cast<std::int64_t>(std::round(0.008 * rate));
  const auto samples = static_cast<std::int64_t>(take.frames());
  const auto count = static_cast<std::int64_t>(shift.size());
  const double lengthFrames =
      std::max(static_cast<double>(samples) / static_cast<double>(H) - static_cast<double>(shift.back()),
               static_cast<double>(count));
  const double length = std::ceil(lengthFrames * static_cast<double>(H));
  const double bound = 4.0 * rate + static_cast<double>(count) * static_cast<double>(H) + static_cast<double>(samples);
  if (!(length > 0.0) || length > bound) return false;
  const auto V = static_cast<std::int64_t>(length);

  std::vector<float> window(static_cast<std::size_t>(G));
  for (std::int64_t k = 0; k < G; ++k) {
    window[static_cast<std::size_t>(k)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / G));
  }
  output.channels = channels;
  output.left.assign(static_cast<std::size_t>(V + G), 0.0f);
  if (channels == 2) output.right.assign(static_cast<std::size_t>(V + G), 0.0f);

  std::vector<float> mixed;
  if (channels == 2) mixToMono(take, mixed);
  const std::vector<float>& mono = channels == 2 ? mixed : take.left;
  const std::vector<float> smooth = smoothedCopy(mono);
  GrainSearch search(mono, smooth, G, S);

  const std::int64_t grainCount = (V + H - 1) / H + 1;  // grains -1 .. ceil(V/H) - 1
  const std::vector<const float*> sources = {take.left.data(), channels == 2 ? take.right.data() : nullptr};
  std::vector<float*> outs = {output.left.data(), channels == 2 ? output.right.data() : nullptr};

  std::int64_t previous = 0;
  for (std::int64_t g = 0; g < grainCount; ++g) {
    if ((g & 255) == 0 && !progress.report(static_cast<float>(g) / static_cast<float>(grainCount))) {
      output.clear();
      return false;
    }
    // Grain i plays at output sample i H, from where lead frame i's shift points.
    const std::int64_t i = g - 1;
    const float s = i <= 0 ? shift.front() : (i >= count - 1 ? shift.back() : shift[static_cast<std::size_t>(i)]);
    const auto target = static_cast<std::int64_t>(
        std::round((static_cast<double>(i) + static_cast<double>(s)) * static_cast<double>(H)));
    const std::int64_t next = previous + H;
    const std::int64_t source = g == 0 || next == target ? target : search.find(next, target);
    previous = source;

    // Overlap-add, skipping source samples outside the take and output before 0.
    const std::int64_t at = i * H;
    const std::int64_t kFrom = std::max<std::int64_t>({0, -at, -source});
    const std::int64_t kTo = std::min<std::int64_t>(G, samples - source);
    for (int ch = 0; ch < channels; ++ch) {
      const float* src = sources[static_cast<std::size_t>(ch)];
      float* out = outs[static_cast<std::size_t>(ch)];
      for (std::int64_t k = kFrom; k < kTo; ++k) {
        out[at + k] += window[static_cast<std::size_t>(k)] * src[source + k];
      }
    }
  }
  output.left.resize(static_cast<std::size_t>(V));
  if (channels == 2) output.right.resize(static_cast<std::size_t>(V));
  return true;
}

}  // namespace zd::prep
