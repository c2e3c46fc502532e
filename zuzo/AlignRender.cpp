/*
 * Rebuilds a take so that it follows a curve of time shifts, by overlapping and adding windowed
 * grains taken from it. Output grains stand one hop of 10 ms apart, and the shift, counted in
 * hops, says where each should be read. A search around that place looks for the spot that best
 * continues the grain before, first coarsely on a smoothed mono mix, then sample by sample. Each
 * grain therefore depends on the previous one's source, and they must be made in order. Both
 * channels use the same source position, which keeps them in step.
 */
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
  // Signed positions let a start before 0 be tested instead of wrapping to a huge index.
  const auto n = static_cast<std::int64_t>(src.size());
  for (std::size_t k = 0; k < count; ++k) {
    const std::int64_t at = start + stride * static_cast<std::int64_t>(k);
    dst[k] = at >= 0 && at < n ? src[static_cast<std::size_t>(at)] : 0.0f;
  }
}

// Eight running sums keep the adds independent; the order is fixed, so the result is
// the same on every run.
float dot(const float* a, const float* b, std::size_t n) noexcept {
  float s[8] = {};
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    for (int j = 0; j < 8; ++j) s[j] += a[k + j] * b[k + j];
  }
  // Fewer than 8 samples remain here, so j stays within the sums.
  for (int j = 0; k < n; ++k, ++j) s[j] += a[k] * b[k];
  return ((s[0] + s[4]) + (s[1] + s[5])) + ((s[2] + s[6]) + (s[3] + s[7]));
}

double energy(const float* a, std::size_t n) noexcept {
  double e = 0.0;
  for (std::size_t k = 0; k < n; ++k) e += static_cast<double>(a[k]) * a[k];
  return e;
}

// Normalised correlation of two windows of `count` samples; -2 when either is silent
// (below -140 dB mean square), so silence never attracts a grain.
double correlation(double cross, double energyA, double energyB, std::size_t count) noexcept {
  // The threshold is a mean square of 1e-14 times the number of samples, as the energies are sums.
  // Real correlations lie between -1 and 1, so -2 stays below them even after the coarse search's
  // largest penalty of 0.5.
  const double floor = 1e-14 * static_cast<double>(count);
  if (!(energyA > floor) || !(energyB > floor)) return -2.0;
  return cross / std::sqrt(energyA * energyB);
}

}  // namespace

bool renderAlignedTake(const AudioBuffer& take, const std::vector<float>& shift, AudioBuffer& output,
                       const Progress& progress) {
  output.clear();
  output.sampleRate = take.sampleRate;
  const int channels = usableChannels(take);
  const double rate = take.sampleRate;
  const double hop = std::round(0.01 * rate);
  // Written as a negated comparison so that a NaN rate fails too. The upper limit keeps the casts
  // to integers below in range.
  if (!(hop > 7.0) || hop > 1e7 || channels == 0 || shift.empty()) return false;

  // At 48000 Hz the hop H is 480 samples, the grain G is 960 and the search reach S is 384.
  const auto H = static_cast<std::int64_t>(hop);
  const std::int64_t G = 2 * H;
  const auto S = static_cast<std::int64_t>(std::round(0.008 * rate));
  const auto samples = static_cast<std::int64_t>(take.frames());
  const auto count = static_cast<std::int64_t>(shift.size());
  // Output frame t reads the take at t plus the shift, so the take's end is reached at its length
  // less the last shift. A take of 100 hops with a last shift of 2 gives 98 frames, raised to the
  // curve's length if that is longer.
  const double lengthFrames =
      std::max(static_cast<double>(samples) / static_cast<double>(H) - static_cast<double>(shift.back()),
               static_cast<double>(count));
  const double length = std::ceil(lengthFrames * static_cast<double>(H));
  // Keeps a wild last shift from asking for an enormous buffer; a NaN length already fails the
  // first test below.
  const double bound = 4.0 * rate + static_cast<double>(count) * static_cast<double>(H) + static_cast<double>(samples);
  if (!(length > 0.0) || length > bound) return false;
  const auto V = static_cast<std::int64_t>(length);

  std::vector<float> window(static_cast<std::size_t>(G));
  for (std::int64_t k = 0; k < G; ++k) {
    // A Hann window divided by G, not G - 1: its values at k and k + H add up to 1, so two
    // overlapping grains keep the level.
    window[static_cast<std::size_t>(k)] =
        static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / G));
  }
  output.channels = channels;
  // One grain of spare room lets the last grains write past V without a check; it is cut off at
  // the end.
  output.left.assign(static_cast<std::size_t>(V + G), 0.0f);
  if (channels == 2) output.right.assign(static_cast<std::size_t>(V + G), 0.0f);

  std::vector<float> mono;
  mixToMono(take, mono);
  // An 8-sample mean (4 before to 3 after) for the coarse search, which reads only every
  // 4th sample and must not alias on the high partials.
  std::vector<float> smooth(mono.size());
  {
    // Starts with samples 0 to 2. Step i then adds i + 3 and drops i - 5, leaving i - 4 to i + 3.
    // Samples outside the take count as zeros.
    double run = 0.0;
    const auto n = samples;
    for (std::int64_t i = 0; i < 3 && i < n; ++i) run += mono[static_cast<std::size_t>(i)];
    for (std::int64_t i = 0; i < n; ++i) {
      if (i + 3 < n) run += mono[static_cast<std::size_t>(i + 3)];
      if (i - 5 >= 0) run -= mono[static_cast<std::size_t>(i - 5)];
      smooth[static_cast<std::size_t>(i)] = static_cast<float>(run / 8.0);
    }
  }

  // Coarse search: offsets -S, -S + 4, ... up to S, windows of every 4th sample.
  const auto coarseLen = static_cast<std::size_t>((G + 3) / 4);
  // A reach of 384 gives 193 offsets. They are read as windows into one buffer, each starting one
  // element after the last.
  const auto offsets = static_cast<std::size_t>((2 * S) / 4 + 1);
  std::vector<float> coarseA(coarseLen), coarseB(offsets + coarseLen);
  // Fine search: positions chosen - 3 .. chosen + 3, whole windows.
  const auto grainLen = static_cast<std::size_t>(G);
  std::vector<float> fineA(grainLen), fineB(grainLen + 6);

  // The extra grain at -1 starts one hop before the output, so that the first hop is also covered
  // by two windows.
  const std::int64_t grainCount = (V + H - 1) / H + 1;  // grains -1 .. ceil(V/H) - 1
  const double invS = S > 0 ? 1.0 / static_cast<double>(S) : 0.0;
  const std::vector<const float*> sources = {take.left.data(), channels == 2 ? take.right.data() : nullptr};
  std::vector<float*> outs = {output.left.data(), channels == 2 ? output.right.data() : nullptr};

  std::int64_t previous = 0;
  for (std::int64_t g = 0; g < grainCount; ++g) {
    // Progress is reported every 256 grains. A false answer stops the work and leaves no partial
    // output.
    if ((g & 255) == 0 && !progress.report(static_cast<float>(g) / static_cast<float>(grainCount))) {
      output.clear();
      return false;
    }
    const std::int64_t i = g - 1;
    // The curve is held at its first and last values beyond its ends.
    const float s = i <= 0 ? shift.front() : (i >= count - 1 ? shift.back() : shift[static_cast<std::size_t>(i)]);
    const auto target =
        static_cast<std::int64_t>(std::round((static_cast<double>(i) + static_cast<double>(s)) * static_cast<double>(H)));
    std::int64_t source = target;
    if (g > 0) {
      // Where the take would simply run on. Two neighbouring grains read one hop apart add up to
      // the take itself, so when this is also the target no search is needed.
      const std::int64_t next = previous + H;
      if (next != target) {
        // Running on matches perfectly, so it scores 1 less the penalty for its distance from the
        // target: 96 samples off with a reach of 384 gives 0.875.
        const double nextScore = 1.0 - 0.5 * static_cast<double>(std::llabs(target - next)) * invS;

        gather(smooth, next, 4, coarseLen, coarseA.data());
        gather(smooth, target - S, 4, offsets + coarseLen, coarseB.data());
        const double energyA = energy(coarseA.data(), coarseLen);
        double energyB = energy(coarseB.data(), coarseLen);
        double best = -std::numeric_limits<double>::infinity();
        std::int64_t bestOffset = -S;
        for (std::size_t q = 0; q < offsets; ++q) {
          // The energy slides with the window, one sample out and one in, instead of being summed
          // afresh. The max catches a rounding error that would take it below 0.
          if (q > 0) {
            const double gone = coarseB[q - 1];
            const double come = coarseB[q - 1 + coarseLen];
            energyB = std::max(energyB - gone * gone + come * come, 0.0);
          }
          const std::int64_t o = -S + 4 * static_cast<std::int64_t>(q);
          const double r = correlation(dot(coarseA.data(), coarseB.data() + q, coarseLen), energyA, energyB, coarseLen);
          const double score = r - 0.5 * static_cast<double>(std::llabs(o)) * invS;
          if (score > best) {
            best = score;
            bestOffset = o;
          }
        }
        // Running on is allowed only within S of the target; beyond that the grain has to jump
        // back towards it, which limits the drift.
        const std::int64_t chosen = (std::llabs(target - next) <= S && nextScore > best) ? next : target + bestOffset;

        gather(mono, next, 1, grainLen, fineA.data());
        // Covers the 3 samples either side that the coarse steps of 4 passed over, now on the
        // unsmoothed mix.
        gather(mono, chosen - 3, 1, grainLen + 6, fineB.data());
        const double fineEnergyA = energy(fineA.data(), grainLen);
        double fineEnergyB = energy(fineB.data(), grainLen);
        double fineBest = -std::numeric_limits<double>::infinity();
        for (std::size_t q = 0; q < 7; ++q) {
          if (q > 0) {
            const double gone = fineB[q - 1];
            const double come = fineB[q - 1 + grainLen];
            fineEnergyB = std::max(fineEnergyB - gone * gone + come * come, 0.0);
          }
          const std::int64_t p = chosen - 3 + static_cast<std::int64_t>(q);
          double score;
          // The score is already known here. Computing it would give -2 in silence, where running
          // on should still be able to win.
          if (p == next) {
            score = nextScore;
          } else {
            const double r = correlation(dot(fineA.data(), fineB.data() + q, grainLen), fineEnergyA, fineEnergyB,
                                         grainLen);
            score = r - 0.5 * static_cast<double>(std::llabs(target - p)) * invS;
          }
          if (score > fineBest) {
            fineBest = score;
            source = p;
          }
        }
      }
    }
    // Also set for the first grain and for those that needed no search, as the next one continues
    // from here.
    previous = source;

    // Overlap-add, skipping source samples outside the take and output before 0.
    const std::int64_t at = i * H;
    // Grain -1 starts at -H, so it skips its first H samples; a source of -100 skips 100. If
    // nothing of the grain lies inside the take, kTo is not above kFrom and nothing is added.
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
