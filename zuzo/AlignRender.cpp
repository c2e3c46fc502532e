#include "zuzo/AlignRender.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

#include "zuzo/Measures.hpp"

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
// 1e-4 at most for windows of up to a thousand samples), so a candidate whose penalty already takes
// 1 + kSlack below the best score so far can neither beat nor tie it and is skipped.
// Skipping changes no result, only the time spent.
constexpr double kSlack = 1e-3;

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
  // An 8-sample mean (4 before to 3 after) for the coarse search, which reads only every
  // 4th sample and must not alias on the high partials.
  std::vector<float> smooth(mono.size());
  {
    const float* m = mono.data();
    const std::int64_t n = samples;
    const auto at = [&](std::int64_t k) { return k >= 0 && k < n ? m[k] : 0.0f; };
    const auto mean8 = [](float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7) {
      return (((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7))) * 0.125f;
    };
    const std::int64_t bodyFrom = std::min<std::int64_t>(4, n);
    const std::int64_t bodyTo = std::max<std::int64_t>(bodyFrom, n - 3);
    for (std::int64_t i = 0; i < bodyFrom; ++i) {
      smooth[static_cast<std::size_t>(i)] =
          mean8(at(i - 4), at(i - 3), at(i - 2), at(i - 1), at(i), at(i + 1), at(i + 2), at(i + 3));
    }
    for (std::int64_t i = bodyFrom; i < bodyTo; ++i) {
      smooth[static_cast<std::size_t>(i)] =
          mean8(m[i - 4], m[i - 3], m[i - 2], m[i - 1], m[i], m[i + 1], m[i + 2], m[i + 3]);
    }
    for (std::int64_t i = bodyTo; i < n; ++i) {
      smooth[static_cast<std::size_t>(i)] =
          mean8(at(i - 4), at(i - 3), at(i - 2), at(i - 1), at(i), at(i + 1), at(i + 2), at(i + 3));
    }
  }

  // Coarse search: offsets -S, -S + 4, ... up to S, windows of every 4th sample. They are
  // tried nearest first, so the penalty bound can end the search early; ties still go to
  // the first offset in the -S .. S order.
  const auto coarseLen = static_cast<std::size_t>((G + 3) / 4);
  const auto offsets = static_cast<std::size_t>((2 * S) / 4 + 1);
  std::vector<float> coarseA(coarseLen), coarseB(offsets + coarseLen);
  std::vector<std::size_t> nearestFirst(offsets);
  for (std::size_t q = 0; q < offsets; ++q) nearestFirst[q] = q;
  const auto offsetAt = [S](std::size_t q) { return -S + 4 * static_cast<std::int64_t>(q); };
  std::stable_sort(nearestFirst.begin(), nearestFirst.end(), [&](std::size_t x, std::size_t y) {
    return std::llabs(offsetAt(x)) < std::llabs(offsetAt(y));
  });
  // Fine search: positions chosen - 3 .. chosen + 3, whole windows.
  const auto grainLen = static_cast<std::size_t>(G);
  std::vector<float> fineA(grainLen), fineB(grainLen + 6);

  const std::int64_t grainCount = (V + H - 1) / H + 1;  // grains -1 .. ceil(V/H) - 1
  const double invS = S > 0 ? 1.0 / static_cast<double>(S) : 0.0;
  const auto penalty = [invS](std::int64_t distance) { return 0.5 * static_cast<double>(std::llabs(distance)) * invS; };
  const std::vector<const float*> sources = {take.left.data(), channels == 2 ? take.right.data() : nullptr};
  std::vector<float*> outs = {output.left.data(), channels == 2 ? output.right.data() : nullptr};
  constexpr double kNone = -std::numeric_limits<double>::infinity();

  std::int64_t previous = 0;
  for (std::int64_t g = 0; g < grainCount; ++g) {
    if ((g & 255) == 0 && !progress.report(static_cast<float>(g) / static_cast<float>(grainCount))) {
      output.clear();
      return false;
    }
    const std::int64_t i = g - 1;
    const float s = i <= 0 ? shift.front() : (i >= count - 1 ? shift.back() : shift[static_cast<std::size_t>(i)]);
    const auto target =
        static_cast<std::int64_t>(std::round((static_cast<double>(i) + static_cast<double>(s)) * static_cast<double>(H)));
    std::int64_t source = target;
    if (g > 0) {
      const std::int64_t next = previous + H;
      if (next != target) {
        const double nextScore = 1.0 - penalty(target - next);
        const bool nextAllowed = std::llabs(target - next) <= S;
        // An offset only matters when it could reach the continuation's score.
        const double mustReach = nextAllowed ? nextScore : kNone;

        gather(smooth, next, 4, coarseLen, coarseA.data());
        gather(smooth, target - S, 4, offsets + coarseLen, coarseB.data());
        const double energyA = energy(coarseA.data(), coarseLen);
        double best = kNone;
        std::size_t bestQ = offsets;
        for (std::size_t q : nearestFirst) {
          const double cost = penalty(offsetAt(q));
          if (1.0 + kSlack - cost < std::max(best, mustReach)) break;
          const double score = correlation(coarseA.data(), energyA, coarseB.data() + q, coarseLen) - cost;
          if (score > best || (score == best && q < bestQ)) {
            best = score;
            bestQ = q;
          }
        }
        const std::int64_t chosen = (nextAllowed && nextScore > best) ? next : target + offsetAt(bestQ);

        gather(mono, next, 1, grainLen, fineA.data());
        gather(mono, chosen - 3, 1, grainLen + 6, fineB.data());
        const double fineEnergyA = energy(fineA.data(), grainLen);
        double fineBest = kNone;
        for (std::size_t q = 0; q < 7; ++q) {
          const std::int64_t p = chosen - 3 + static_cast<std::int64_t>(q);
          double score;
          if (p == next) {
            score = nextScore;
          } else {
            const double cost = penalty(target - p);
            if (1.0 + kSlack - cost < fineBest) continue;
            score = correlation(fineA.data(), fineEnergyA, fineB.data() + q, grainLen) - cost;
          }
          if (score > fineBest) {
            fineBest = score;
            source = p;
          }
        }
      }
    }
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
