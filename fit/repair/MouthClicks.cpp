// The offline click count: slice powers and peaks of the raw and 3 kHz high-passed take, then
// the chain's detector over every hop that has its context and look-ahead.
#include "fit/repair/MouthClicks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chain/repair/Repair.hpp"
#include "dsp/filters/Biquad.hpp"

namespace zd::analysis {

namespace {

// The loops below read this far back and ahead without bounds checks, relying on clickHopRange.
constexpr int kContextHops = 6;
constexpr int kAheadHops = 2;

// The small offset keeps the logarithm finite: zero power reads -200 dB.
float levelDb(double power) { return static_cast<float>(10.0 * std::log10(std::max(1e-30, power + 1e-20))); }

}  // namespace

ClickLayout clickLayout(double sampleRate) noexcept {
  ClickLayout l;
  l.frameLength = sampleRate <= 50000.0 ? 2048 : (sampleRate <= 100000.0 ? 4096 : 8192);
  l.hop = l.frameLength / 4;
  // For a frame of 2048 this gives 51 samples, so a hop of 512 holds 10 slices and its last 2
  // samples belong to none.
  l.sliceLength = static_cast<int32_t>(static_cast<int64_t>(l.frameLength) * 3277 / 131072);
  l.slices = l.hop / l.sliceLength;
  return l;
}

// Nine hops give 6..6, a single judged hop; eight give 6..5, which is empty.
ClickHopRange clickHopRange(int64_t hops) noexcept { return {kContextHops, hops - 1 - kAheadHops}; }

int countMouthClicks(const float* samples, int64_t count, double sampleRate, float ceilingDb) {
  const ClickLayout l = clickLayout(sampleRate);
  // A partial hop at the end of the take is dropped.
  const int64_t hops = count > 0 ? count / l.hop : 0;
  const ClickHopRange range = clickHopRange(hops);
  if (range.first > range.last) return 0;

  const int32_t slices = l.slices;
  const int32_t len = l.sliceLength;
  const size_t cells = static_cast<size_t>(hops) * static_cast<size_t>(slices);
  std::vector<float> rawPower(cells), hpPower(cells), hpPeak(cells);

  BiquadCoeffs c;
  // The cutoff stays below half the sample rate: at 5000 Hz it becomes 2497.5 Hz.
  designCookbookBiquad(c, BiquadType::highPass, sampleRate, std::min(3000.0, 0.4995 * sampleRate), 0.7071, 0.0);
  // Declared outside the loops so the filter runs on across slices and hops; a restart per slice
  // would add a transient to each one.
  double z1 = 0.0, z2 = 0.0;
  for (int64_t i = 0; i < hops; ++i) {
    for (int32_t s = 0; s < slices; ++s) {
      const float* x = samples + i * l.hop + s * len;
      double raw = 0.0, hp = 0.0;
      float peak = 0.0f;
      for (int32_t k = 0; k < len; ++k) {
        const double v = x[k];
        raw += v * v;
        // Transposed direct form II; the state runs on over the analysed samples only.
        const double out = c.b0 * v + z1;
        z1 = c.b1 * v - c.a1 * out + z2;
        z2 = c.b2 * v - c.a2 * out;
        const float y = static_cast<float>(out);
        hp += static_cast<double>(y) * y;
        peak = std::max(peak, std::fabs(y));
      }
      // Hops lie one after another with their slices in time order, so earlier and later hops are
      // reached by plain offsets from hopAt.
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(slices) + static_cast<size_t>(s);
      rawPower[at] = static_cast<float>(raw / len);
      hpPower[at] = static_cast<float>(hp / len);
      hpPeak[at] = peak;
    }
  }

  // Limits only the slices judged and the gains; the arrays keep a stride of the full slice count.
  const int32_t judged = std::min<int32_t>(slices, chain::Spectral::kMaxSlices);
  const int32_t contextCount = kContextHops * slices;
  // Scratch shared by the context median and the hop rank, hence the larger of the two sizes.
  std::vector<float> sorted(static_cast<size_t>(std::max(contextCount, slices)));
  std::vector<float> gains(static_cast<size_t>(judged));
  // These three outlive the loop body, so what the detector leaves in them is there for the next
  // call; hops must be visited in order.
  int32_t state = 0;
  float carry = 1.0f;
  float crest = 0.0f;
  const bool dump = std::getenv("ZD_CLICK_DUMP") != nullptr;
  int clicks = 0;
  for (int64_t i = range.first; i <= range.last; ++i) {
    const size_t hopAt = static_cast<size_t>(i) * static_cast<size_t>(slices);

    // Context: the median of the high-passed slice powers of the six hops before.
    const float* past = hpPower.data() + hopAt - static_cast<size_t>(contextCount);
    std::copy(past, past + contextCount, sorted.begin());
    // With 10 slices per hop this picks index 30 of 60 values, so brief bursts in the context
    // barely move it.
    std::nth_element(sorted.begin(), sorted.begin() + contextCount / 2, sorted.begin() + contextCount);
    const float context = sorted[static_cast<size_t>(contextCount / 2)];

    // Hop level from a low rank of the hop's raw slice powers, so one click does not lift it.
    std::copy(rawPower.begin() + static_cast<std::ptrdiff_t>(hopAt),
              rawPower.begin() + static_cast<std::ptrdiff_t>(hopAt) + slices, sorted.begin());
    // With 10 slices the rank is 3, the fourth lowest power, so a click raising up to six slices
    // leaves the hop level on an untouched one.
    const int32_t rank = 3 * slices / 10;
    std::nth_element(sorted.begin(), sorted.begin() + rank, sorted.begin() + slices);
    const float hopDb = levelDb(sorted[static_cast<size_t>(rank)]);

    // Mean raw power of the two hops that follow, which range.last keeps inside the arrays.
    double ahead = 0.0;
    for (int32_t s = 0; s < 2 * slices; ++s) ahead += rawPower[hopAt + static_cast<size_t>(slices + s)];
    const float futureDb = levelDb(ahead / (2 * slices));

    // The following two hops are also passed slice by slice, after the judged ones, as look-ahead.
    const int found = chain::Spectral::detectClicks(
        hpPower.data() + hopAt, hpPeak.data() + hopAt, judged, hpPower.data() + hopAt + slices,
        hpPeak.data() + hopAt + slices, 2 * slices, context, hopDb, futureDb, ceilingDb, 18.0f, gains.data(), &state,
        &carry, &crest);
    clicks += found;

    // The dump only reads results, so the count is the same with or without it.
    if (found > 0 && dump) {
      int lowered = 0;
      double largest = 0.0;
      for (int32_t s = 0; s < judged; ++s) {
        // A gain below 0.999 marks a slice the detector lowered; the loudest of these gives the
        // printed peak.
        if (gains[static_cast<size_t>(s)] < 0.999f) {
          ++lowered;
          largest = std::max(largest, static_cast<double>(hpPower[hopAt + static_cast<size_t>(s)]));
        }
      }
      const double overContext =
          lowered > 0 ? 10.0 * std::log10(largest / std::max(1e-20, static_cast<double>(context))) : 0.0;
      std::fprintf(stderr,
                   "      click at %.2f s: %d slices, peak %.0f dB over the context (%.0f dBFS hp), crest %.1f dB, "
                   "hop %.0f dBFS, future %.0f, ceiling %.0f\n",
                   static_cast<double>(i) * l.hop / sampleRate, lowered, overContext,
                   10.0 * std::log10(largest + 1e-20),
                   static_cast<double>(crest), static_cast<double>(hopDb), static_cast<double>(futureDb),
                   static_cast<double>(ceilingDb));
    }
  }
  return clicks;
}

}  // namespace zd::analysis
