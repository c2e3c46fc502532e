#include "zuzo/sound/NoiseReduction.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "dsp/DenormalGuard.hpp"
#include "dsp/fft/RealFft.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {
namespace {

constexpr std::int64_t kChunkFrames = 512;
constexpr std::int64_t kMarginFrames = 24;  // each chunk's recursions run in over this many frames
constexpr std::int64_t kFramesAGroup = 32;   // frames transformed one after another by one task
constexpr std::int64_t kBinsAGroup = 64;     // bins one task runs through the recursions

// One decision-directed pass over a frame: the prior SNR from this frame's
// posterior ratio and the previous frame's carried estimate.
inline void recursionFirst(const float* gamma, float* carried, float* gain, int bins) noexcept {
  for (int k = 0; k < bins; ++k) {
    const float xi = std::max(gamma[k] - 1.0f, 0.0f);
    const float g = xi / (1.0f + xi);
    carried[k] = g * g * gamma[k];
    gain[k] = g;
  }
}

inline void recursionNext(const float* gamma, float* carried, float* gain, int bins, float alpha,
                          float beta) noexcept {
  for (int k = 0; k < bins; ++k) {
    const float xi = beta * std::max(gamma[k] - 1.0f, 0.0f) + alpha * carried[k];
    const float g = xi / (1.0f + xi);
    carried[k] = g * g * gamma[k];
    gain[k] = g;
  }
}

inline void keepLarger(float* into, const float* from, int bins) noexcept {
  for (int k = 0; k < bins; ++k) into[k] = std::max(into[k], from[k]);
}

}  // namespace

bool reduceNoise(AudioBuffer& audio, const NoiseProfile& profile, const Progress& progress, float depthDb,
                 float toneAmount) {
  const int channels = usableChannels(audio);
  const std::int64_t samples = channels == 0 ? 0 : static_cast<std::int64_t>(audio.left.size());
  const int n = profile.fftSize;
  if (!(depthDb >= 0.5f)) return true;
  if (n < 4 || (n & (n - 1)) != 0) return true;
  const int bins = n / 2 + 1;
  if (profile.power.size() != static_cast<std::size_t>(bins) || samples < n) return true;

  DenormalGuard denormals;

  std::vector<float> floor(static_cast<std::size_t>(bins), static_cast<float>(std::pow(10.0, -depthDb / 20.0)));
  if (toneAmount > 0.0f) {
    std::vector<float> excess;
    findSteadyTones(profile, excess, nullptr, audio.sampleRate);
    const float share = std::min(toneAmount, 1.0f);
    for (int k = 0; k < bins && k < static_cast<int>(excess.size()); ++k) {
      if (excess[static_cast<std::size_t>(k)] > 0.0f) {
        floor[static_cast<std::size_t>(k)] *=
            static_cast<float>(std::pow(10.0, -share * excess[static_cast<std::size_t>(k)] / 20.0));
      }
    }
  }
  std::vector<float> noise(static_cast<std::size_t>(bins));
  for (int k = 0; k < bins; ++k) noise[static_cast<std::size_t>(k)] = static_cast<float>(std::max(profile.power[static_cast<std::size_t>(k)], 1e-20));

  std::vector<float> window(static_cast<std::size_t>(n));
  std::vector<float> halfWindow(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    window[static_cast<std::size_t>(i)] = static_cast<float>(std::sqrt(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n)));
    halfWindow[static_cast<std::size_t>(i)] = 0.5f * window[static_cast<std::size_t>(i)];
  }

  // N zeros before the take and at least N after it, so that every output
  // sample lies under four frames.
  const std::int64_t hop = n / 4;
  const std::int64_t m = (samples + 2 * static_cast<std::int64_t>(n) - 1) / hop;
  const std::int64_t padded = m * hop + n;
  const std::int64_t frames = m + 1;
  // The take is read where it is and the result written back over it chunk by chunk, as
  // soon as no frame still to come covers or reads it: the output is held only for the
  // chunk being made (its first sample at `base`, padded positions) and the three hops
  // after it. A cancel therefore leaves the chunks before it reduced.
  float* take[2] = {audio.left.data(), channels > 1 ? audio.right.data() : nullptr};
  const auto paddedAt = [&](int c, std::int64_t q) {
    return q >= n && q - n < samples ? take[c][q - n] : 0.0f;
  };
  const std::int64_t held = (kChunkFrames + 3) * hop;
  std::vector<float> output[2];
  for (int c = 0; c < channels; ++c) output[c].assign(static_cast<std::size_t>(held), 0.0f);
  std::int64_t base = 0;
  // The output from `base` up to `to` (padded positions) is final: over the take it goes
  // back into it, and what follows moves to the front.
  const auto handBack = [&](std::int64_t to) {
    const std::int64_t from = std::max<std::int64_t>(base, n);
    const std::int64_t end = std::min<std::int64_t>(to, n + samples);
    const std::int64_t rest = held - (to - base);
    for (int c = 0; c < channels; ++c) {
      float* o = output[c].data();
      if (end > from) std::memcpy(take[c] + (from - n), o + (from - base), static_cast<std::size_t>(end - from) * sizeof(float));
      if (rest > 0) std::memmove(o, o + (to - base), static_cast<std::size_t>(rest) * sizeof(float));
      std::fill(o + std::max<std::int64_t>(rest, 0), o + held, 0.0f);
    }
    base = to;
  };

  const float extra = 0.005f * std::clamp(depthDb / 6.0f - 3.0f, 0.0f, 1.0f);
  const float alpha = 0.98f + extra;
  const float beta = 0.02f - extra;

  const std::size_t rows = static_cast<std::size_t>(kChunkFrames + 2 * kMarginFrames);
  const auto row = static_cast<std::size_t>(bins);
  std::vector<float> gamma(rows * row);
  std::vector<float> gain(rows * row);
  std::vector<float> re[2];
  std::vector<float> im[2];
  std::vector<float> synthesis[2];  // each frame of the chunk, windowed, before it is added in
  for (int c = 0; c < channels; ++c) {
    re[c].resize(rows * row);
    im[c].resize(rows * row);
    synthesis[c].resize(static_cast<std::size_t>(kChunkFrames) * static_cast<std::size_t>(n));
  }
  std::vector<float> carried(row);
  std::vector<float> pass(row);
  const float perChannel = 1.0f / static_cast<float>(channels);

  // A chunk's frames are transformed, and its bins run through the recursions, in fixed
  // groups side by side: each frame's transforms and each bin's recursions depend on that
  // frame or bin alone. A group's place names its transform and scratch, made once.
  struct GroupScratch {
    RealFft fft;
    std::vector<float> frame;
    std::vector<float> smooth;
    std::vector<float> scaledRe;
    std::vector<float> scaledIm;
  };
  const std::size_t groups = static_cast<std::size_t>((rows + kFramesAGroup - 1) / kFramesAGroup);
  std::vector<GroupScratch> scratch(groups);
  for (GroupScratch& g : scratch) {
    g.fft.init(n);
    g.frame.resize(static_cast<std::size_t>(n));
    g.smooth.resize(row);
    g.scaledRe.resize(row);
    g.scaledIm.resize(row);
  }

  // Frames analysed by the previous chunk: its last 48 are the run-in of the next.
  std::int64_t doneFrom = 0;
  std::int64_t doneTo = 0;
  for (std::int64_t c0 = 0; c0 < frames; c0 += kChunkFrames) {
    if (!progress.report(static_cast<float>(static_cast<double>(c0) / static_cast<double>(frames)))) return false;
    const std::int64_t c1 = std::min(c0 + kChunkFrames, frames);
    const std::int64_t e0 = std::max<std::int64_t>(c0 - kMarginFrames, 0);
    const std::int64_t e1 = std::min(c1 + kMarginFrames, frames);

    const std::int64_t kept = std::max<std::int64_t>(0, doneTo - e0);
    if (kept > 0 && e0 > doneFrom) {
      const std::size_t from = static_cast<std::size_t>(e0 - doneFrom) * row;
      const std::size_t length = static_cast<std::size_t>(kept) * row;
      std::memmove(gamma.data(), gamma.data() + from, length * sizeof(float));
      for (int c = 0; c < channels; ++c) {
        std::memmove(re[c].data(), re[c].data() + from, length * sizeof(float));
        std::memmove(im[c].data(), im[c].data() + from, length * sizeof(float));
      }
    }
    doneFrom = e0;
    doneTo = e1;

    const std::int64_t fresh = e0 + kept;  // the first frame not analysed yet
    forEachChunk(e1 - fresh, kFramesAGroup, [&](std::int64_t begin, std::int64_t end) {
      GroupScratch& own = scratch[static_cast<std::size_t>(begin / kFramesAGroup)];
      float* frame = own.frame.data();
      for (std::int64_t t = fresh + begin; t < fresh + end; ++t) {
        const std::size_t at = static_cast<std::size_t>(t - e0) * row;
        float* g = gamma.data() + at;
        for (int c = 0; c < channels; ++c) {
          const std::int64_t at0 = t * hop;
          if (at0 >= n && at0 + n <= n + samples) {
            const float* x = take[c] + (at0 - n);
            for (int i = 0; i < n; ++i) frame[i] = x[i] * window[static_cast<std::size_t>(i)];
          } else {
            for (int i = 0; i < n; ++i) frame[i] = paddedAt(c, at0 + i) * window[static_cast<std::size_t>(i)];
          }
          float* r = re[c].data() + at;
          float* q = im[c].data() + at;
          own.fft.forward(frame, r, q);
          if (c == 0) {
            for (std::size_t k = 0; k < row; ++k) g[k] = r[k] * r[k] + q[k] * q[k];
          } else {
            for (std::size_t k = 0; k < row; ++k) g[k] += r[k] * r[k] + q[k] * q[k];
          }
        }
        if (channels > 1) {
          for (std::size_t k = 0; k < row; ++k) g[k] *= perChannel;
        }
        for (std::size_t k = 0; k < row; ++k) g[k] /= noise[k];
      }
    });

    // Causal estimate, then the anti-causal one; each frame keeps the larger.
    forEachChunk(static_cast<std::int64_t>(row), kBinsAGroup, [&](std::int64_t k0, std::int64_t k1) {
      const auto b0 = static_cast<std::size_t>(k0);
      const int width = static_cast<int>(k1 - k0);
      float* own = carried.data() + b0;
      float* other = pass.data() + b0;
      recursionFirst(gamma.data() + b0, own, gain.data() + b0, width);
      for (std::int64_t t = e0 + 1; t < e1; ++t) {
        const std::size_t at = static_cast<std::size_t>(t - e0) * row + b0;
        recursionNext(gamma.data() + at, own, gain.data() + at, width, alpha, beta);
      }
      {
        const std::size_t at = static_cast<std::size_t>(e1 - 1 - e0) * row + b0;
        recursionFirst(gamma.data() + at, own, other, width);
        keepLarger(gain.data() + at, other, width);
      }
      for (std::int64_t t = e1 - 2; t >= e0; --t) {
        const std::size_t at = static_cast<std::size_t>(t - e0) * row + b0;
        recursionNext(gamma.data() + at, own, other, width, alpha, beta);
        keepLarger(gain.data() + at, other, width);
      }
    });

    forEachChunk(c1 - c0, kFramesAGroup, [&](std::int64_t begin, std::int64_t end) {
      GroupScratch& own = scratch[static_cast<std::size_t>(begin / kFramesAGroup)];
      float* smooth = own.smooth.data();
      for (std::int64_t t = c0 + begin; t < c0 + end; ++t) {
        const std::size_t at = static_cast<std::size_t>(t - e0) * row;
        const float* g = gain.data() + at;
        smooth[0] = 0.5f * g[0] + 0.25f * (g[0] + g[1]);
        for (std::size_t k = 1; k + 1 < row; ++k) smooth[k] = 0.5f * g[k] + 0.25f * (g[k - 1] + g[k + 1]);
        smooth[row - 1] = 0.5f * g[row - 1] + 0.25f * (g[row - 2] + g[row - 1]);
        for (std::size_t k = 0; k < row; ++k) smooth[k] = std::max(smooth[k], floor[k]);

        for (int c = 0; c < channels; ++c) {
          const float* r = re[c].data() + at;
          const float* q = im[c].data() + at;
          for (std::size_t k = 0; k < row; ++k) {
            own.scaledRe[k] = r[k] * smooth[k];
            own.scaledIm[k] = q[k] * smooth[k];
          }
          own.fft.inverse(own.scaledRe.data(), own.scaledIm.data(), own.frame.data());
          float* windowed = synthesis[c].data() + static_cast<std::size_t>(t - c0) * static_cast<std::size_t>(n);
          for (int i = 0; i < n; ++i) windowed[i] = own.frame[static_cast<std::size_t>(i)] * halfWindow[static_cast<std::size_t>(i)];
        }
      }
    });
    // The frames are added in in frame order, as one pass over them would.
    for (int c = 0; c < channels; ++c) {
      for (std::int64_t t = c0; t < c1; ++t) {
        const float* windowed = synthesis[c].data() + static_cast<std::size_t>(t - c0) * static_cast<std::size_t>(n);
        float* y = output[c].data() + (t * hop - base);
        for (int i = 0; i < n; ++i) y[i] += windowed[i];
      }
    }
    // Frames after this chunk start at c1 hops, and the next chunk reads from its margin
    // on, past that.
    handBack(c1 == frames ? padded : c1 * hop);
  }
  return true;
}

}  // namespace zd::prep
