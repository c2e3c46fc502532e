#include "zuzo/sound/NoiseReduction.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "dsp/DenormalGuard.hpp"
#include "dsp/fft/RealFft.hpp"
#include "zuzo/measure/Measures.hpp"

namespace zd::prep {
namespace {

constexpr std::int64_t kChunkFrames = 512;
constexpr std::int64_t kMarginFrames = 24;  // each chunk's recursions run in over this many frames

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

  RealFft fft(n);
  const std::size_t rows = static_cast<std::size_t>(kChunkFrames + 2 * kMarginFrames);
  const auto row = static_cast<std::size_t>(bins);
  std::vector<float> gamma(rows * row);
  std::vector<float> gain(rows * row);
  std::vector<float> re[2];
  std::vector<float> im[2];
  for (int c = 0; c < channels; ++c) {
    re[c].resize(rows * row);
    im[c].resize(rows * row);
  }
  std::vector<float> carried(row);
  std::vector<float> pass(row);
  std::vector<float> smooth(row);
  std::vector<float> scaledRe(row);
  std::vector<float> scaledIm(row);
  std::vector<float> frame(static_cast<std::size_t>(n));
  const float perChannel = 1.0f / static_cast<float>(channels);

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

    for (std::int64_t t = e0 + kept; t < e1; ++t) {
      const std::size_t at = static_cast<std::size_t>(t - e0) * row;
      float* g = gamma.data() + at;
      for (int c = 0; c < channels; ++c) {
        const std::int64_t at0 = t * hop;
        if (at0 >= n && at0 + n <= n + samples) {
          const float* x = take[c] + (at0 - n);
          for (int i = 0; i < n; ++i) frame[static_cast<std::size_t>(i)] = x[i] * window[static_cast<std::size_t>(i)];
        } else {
          for (int i = 0; i < n; ++i) frame[static_cast<std::size_t>(i)] = paddedAt(c, at0 + i) * window[static_cast<std::size_t>(i)];
        }
        float* r = re[c].data() + at;
        float* q = im[c].data() + at;
        fft.forward(frame.data(), r, q);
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

    // Causal estimate, then the anti-causal one; each frame keeps the larger.
    recursionFirst(gamma.data(), carried.data(), gain.data(), bins);
    for (std::int64_t t = e0 + 1; t < e1; ++t) {
      const std::size_t at = static_cast<std::size_t>(t - e0) * row;
      recursionNext(gamma.data() + at, carried.data(), gain.data() + at, bins, alpha, beta);
    }
    {
      const std::size_t at = static_cast<std::size_t>(e1 - 1 - e0) * row;
      recursionFirst(gamma.data() + at, carried.data(), pass.data(), bins);
      keepLarger(gain.data() + at, pass.data(), bins);
    }
    for (std::int64_t t = e1 - 2; t >= e0; --t) {
      const std::size_t at = static_cast<std::size_t>(t - e0) * row;
      recursionNext(gamma.data() + at, carried.data(), pass.data(), bins, alpha, beta);
      keepLarger(gain.data() + at, pass.data(), bins);
    }

    for (std::int64_t t = c0; t < c1; ++t) {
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
          scaledRe[k] = r[k] * smooth[k];
          scaledIm[k] = q[k] * smooth[k];
        }
        fft.inverse(scaledRe.data(), scaledIm.data(), frame.data());
        float* y = output[c].data() + (t * hop - base);
        for (int i = 0; i < n; ++i) y[i] += frame[static_cast<std::size_t>(i)] * halfWindow[static_cast<std::size_t>(i)];
      }
    }
    // Frames after this chunk start at c1 hops, and the next chunk reads from its margin
    // on, past that.
    handBack(c1 == frames ? padded : c1 * hop);
  }
  return true;
}

}  // namespace zd::prep
