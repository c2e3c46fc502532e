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

  // Half a raised cosine from the quiet side: k samples into the sound.
  const auto weight = [ramp](std::size_t k) {
    if (k >= ramp) return 1.0f;
    const double t = static_cast<double>(k + 1) / static_cast<double>(ramp + 1);
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * t));
  };
  // Each quiet stretch loses its own mean (digital silence keeps its zeros; a converter's offset
  // that runs under the pauses too goes there as well), and the sound beside it ramps from that
  // to the sounding part's offset. Each stretch is read before anything in it is changed.
  const std::size_t n = samples.size();
  float before = 0.0f;  // the offset taken off the quiet stretch before the current part
  std::size_t at = 0;
  while (at < n) {
    const Stretch quiet = nextQuiet(samples, at, shortest);
    double quietSum = 0.0;
    for (std::size_t i = quiet.begin; i < quiet.end; ++i) quietSum += static_cast<double>(samples[i]);
    const float after =
        quiet.end > quiet.begin ? static_cast<float>(quietSum / static_cast<double>(quiet.end - quiet.begin)) : 0.0f;
    const bool quietBefore = at > 0, quietAfter = quiet.begin < n;
    for (std::size_t i = at; i < quiet.begin; ++i) {
      const float wb = quietBefore ? weight(i - at) : 1.0f;
      const float we = quietAfter ? weight(quiet.begin - 1 - i) : 1.0f;
      // The nearer quiet side sets the ramp; with zeros there this is the offset times the weight.
      const float w = std::min(wb, we);
      const float side = wb <= we ? before : after;
      samples[i] -= w == 1.0f ? offset : side + (offset - side) * w;
    }
    for (std::size_t i = quiet.begin; i < quiet.end; ++i) samples[i] -= after;
    before = after;
    at = quiet.end;
  }
  return mean;
}

}  // namespace zd::master
