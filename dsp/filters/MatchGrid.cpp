/*
 * Keeps up to four log-spaced frequency grids per thread, keyed by exact sample rate. matchGridFor
 * readies the cache on first use, then returns the matching slot or builds one, replacing slots in
 * rotation however recently they were used. The returned pointer leads into the slot itself, so
 * its values change once that slot is rebuilt.
 */
#include "dsp/filters/MatchGrid.hpp"

#include <cmath>
#include <numbers>

#include "dsp/filters/Biquad.hpp"

namespace zd {
namespace {

constexpr int kSlots = 4;

struct GridSlot {
  double sampleRate;  // 0 = empty
  detail::MatchGridPoint points[detail::kMatchGridPoints];
};

// Trivially constructible so that the thread-local needs no constructor guard;
// a thread's cache is zero (uninitialised flag false) until its first use.
struct GridCache {
  GridSlot slots[kSlots];
  int replaceIndex;
  bool initialised;
};

thread_local GridCache tCache;

void buildSlot(GridSlot& slot, double fs) noexcept {
  constexpr double pi = std::numbers::pi;
  const double lo = 2.0 * pi * 20.0 / fs;
  // The cap takes over below about 42.6 kHz: at 32 kHz the grid ends at 0.94 pi, or 15040 Hz,
  // instead of passing Nyquist.
  const double hi = std::fmin(2.0 * pi * 20000.0 / fs, 0.94 * pi);
  for (int k = 0; k < detail::kMatchGridPoints; ++k) {
    const double w = lo * std::pow(hi / lo, static_cast<double>(k) / 31.0);
    const double s = std::sin(w * 0.5);
    auto& p = slot.points[k];
    p.w2 = w * w;
    p.phi1 = s * s;
    p.phi0 = 1.0 - p.phi1;
    p.phi2 = 4.0 * p.phi0 * p.phi1;
  }
  slot.sampleRate = fs;
}

}  // namespace

void initMatchGridCache() noexcept {
  for (auto& slot : tCache.slots) slot.sampleRate = 0.0;
  tCache.replaceIndex = 0;
  tCache.initialised = true;
}

double matchGridSlotRate(int slot) noexcept {
  return slot >= 0 && slot < kSlots ? tCache.slots[slot].sampleRate : 0.0;
}

int matchGridReplaceIndex() noexcept { return tCache.replaceIndex; }

const detail::MatchGridPoint* detail::matchGridFor(double sampleRate) noexcept {
  if (!tCache.initialised) initMatchGridCache();
  for (auto& slot : tCache.slots) {
    if (slot.sampleRate == sampleRate) return slot.points;
  }
  GridSlot& slot = tCache.slots[tCache.replaceIndex];
  buildSlot(slot, sampleRate);
  // A fifth distinct rate overwrites slot 0, even if that slot was the last one hit.
  tCache.replaceIndex = (tCache.replaceIndex + 1) % kSlots;
  return slot.points;
}

}  // namespace zd
