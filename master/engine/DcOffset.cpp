#include "master/engine/DcOffset.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace zd::master {
namespace {

struct Stretch {
  std::size_t begin;
  std::size_t end;
};

// The first quiet stretch at or after `from`, or {n, n} when there is none.
Stretch nextQuiet(const std::vector<float>& x, std::size_t from, std::size_t shortest) noexcept {
  const std::size_t n = x.size();
  std::size_t run = from;
  for (std::size_t i = from; i < n; ++i) {
    if (std::fabs(x[i]) < kQuietLevel) continue;
    if (i - run >= shortest) return {run, i};
    run = i + 1;
  }
  if (n - run >= shortest) return {run, n};
  return {n, n};
}

// Over each sounding part between quiet stretches (the file's ends count as sound going on):
// call(begin, end, quietBefore, quietAfter).
template <typename Call>
void forEachSoundingPart(const std::vector<float>& x, std::size_t shortest, Call&& call) {
  const std::size_t n = x.size();
  std::size_t at = 0;
  while (at < n) {
    const Stretch quiet = nextQuiet(x, at, shortest);
    if (quiet.begin > at) call(at, quiet.begin, at > 0, quiet.begin < n);
    at = quiet.end;
  }
}

}  // namespace

double removeDc(std::vector<float>& samples, double sampleRate) noexcept {
  if (samples.empty()) return 0.0;
  const auto shortest = static_cast<std::size_t>(std::max(1.0, std::round(kQuietSeconds * sampleRate)));
  const auto ramp = static_cast<std::size_t>(std::max(1.0, std::round(kRampSeconds * sampleRate)));

  // In order, part after part: with no quiet stretch this is the sum over the whole channel.
  double sum = 0.0;
  std::size_t counted = 0;
  forEachSoundingPart(samples, shortest, [&](std::size_t b, std::size_t e, bool, bool) {
    for (std::size_t i = b; i < e; ++i) sum += static_cast<double>(samples[i]);
    counted += e - b;
  });
  if (counted == 0) return 0.0;
  const double mean = sum / static_cast<double>(counted);
  const auto offset = static_cast<float>(mean);
  if (offset == 0.0f) return mean;

  // Half a raised cosine from the quiet side: k samples into the sound.
  const auto weight = [ramp](std::size_t k) {
    if (k >= ramp) return 1.0f;
    const double t = static_cast<double>(k + 1) / static_cast<double>(ramp + 1);
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
  };
  forEachSoundingPart(samples, shortest, [&](std::size_t b, std::size_t e, bool quietBefore, bool quietAfter) {
    for (std::size_t i = b; i < e; ++i) {
      float w = 1.0f;
      if (quietBefore) w = std::min(w, weight(i - b));
      if (quietAfter) w = std::min(w, weight(e - 1 - i));
      samples[i] -= w == 1.0f ? offset : offset * w;
    }
  });
  return mean;
}

}  // namespace zd::master
