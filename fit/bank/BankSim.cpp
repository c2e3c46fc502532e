/*
 * Reduces a take to per-group detector levels, sibilance activity and energies in one pass, then
 * replays a band's gain computer on them as often as the fit asks. The constructor designs the
 * filters and sizes the buffers before it starts the filter chains. simulateBandGain reads only
 * the stored levels and activity, so a trial costs one loop over the groups. It needs a simulation
 * built with the detectors, since energiesOnly leaves the levels at -100 and the activity at 0.
 */
#include "fit/bank/BankSim.hpp"

#include <algorithm>
#include <cmath>

#include "chain/SettingsLayout.hpp"
#include "dsp/filters/Biquad.hpp"
#include "dsp/filters/BiquadSection.hpp"
#include "dsp/FastMath.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

constexpr double kBroadLowHz = 200.0;
constexpr double kBroadHighHz = 5000.0;

BiquadCoeffs design(unsigned type, double rate, double hz, double q) {
  BiquadCoeffs c;
  designCookbookBiquad(c, type, rate, hz, q, 0.0);  // holds hz to 5 Hz .. 0.4995 rate and q to 0.05
  return c;
}

// The band's energy filter: two identical constant-peak band-pass sections in cascade.
struct EnergyFilter {
  BiquadSection first, second;
  double process(double x) noexcept { return second.process(first.process(x)); }
};

// The gain computer's smoothing coefficient for a time in ms at the group rate.
float groupCoef(float ms, double groupRate) {
  // One-pole step per group: 10 ms at 12000 groups a second is 120 groups, so the coefficient is 1
  // - exp(-1/120), about 0.0083. A time of 0 or less gives 1, which reaches the target at once and
  // avoids dividing by zero.
  return ms <= 0.0f ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / (ms * 0.001 * groupRate)));
}

// One rule set of a band: the cut asked for at level h, held to the range.
float sideCut(float h, float threshold, float range, float slope, float knee) noexcept {
  return std::min(range, chain::bankKneeCut(h - threshold, knee, slope));
}

}  // namespace

BankSim::BankSim(const std::vector<float>& samples, const float* bands, int32_t count,
                 const chain::BankTiming& timing, bool energiesOnly, double sampleRate)
    : bandCount(std::clamp(count, 0, kMaxBands)),
      groupCount(samples.size() / 4),
      groupRate(sampleRate * 0.25) {
  const std::size_t cells = static_cast<std::size_t>(bandCount) * groupCount;
  bandLevels.assign(cells, -100.0f);
  bandEnergy.assign(cells, 0.0f);
  activity.assign(groupCount, 0.0f);
  broadEnergy.assign(groupCount, 0.0f);
  if (groupCount == 0) return;

  // A bank that detects but never cuts: both amounts 0, no threshold offset.
  chain::BandBank bank;
  bank.prepare(1, timing, sampleRate);
  // Zero amounts do not matter to the detector levels used here; the cuts are worked out later
  // from each trial record.
  bank.setBands(bands, bandCount, 0.0f, 0.0f, 0.0f);

  EnergyFilter energyFilters[kMaxBands];
  const double q = std::max(static_cast<double>(timing.fitQ), 0.05);
  for (int32_t b = 0; b < bandCount; ++b) {
    // Keeps the centre below the Nyquist frequency: at a 16 kHz rate a band set to 9 kHz is
    // measured at 7.2 kHz.
    const double f = std::min(static_cast<double>(bands[b * chain::idx::kRecordStride + chain::idx::kBankFrequency]),
                              0.45 * sampleRate);
    const BiquadCoeffs c = design(BiquadType::bandPass, sampleRate, f, q);
    energyFilters[b].first.coeffs = c;
    energyFilters[b].second.coeffs = c;
  }
  BiquadSection broadHighPass{design(BiquadType::highPass, sampleRate, kBroadLowHz, 0.7071)};
  BiquadSection broadLowPass{design(BiquadType::lowPass, sampleRate, std::min(kBroadHighHz, 0.45 * sampleRate), 0.7071)};

  // The broadband filter with the detectors, and each band's energy filter: chains that do not
  // wait on each other, run side by side, each writing only its own cells.
  const float* in = samples.data();
  // Filters and detectors carry state from sample to sample, so this chain must run through the
  // take in order and cannot be split by time.
  const auto detectAndBroad = [&] {
    float levels[kMaxBands];
    for (std::uint64_t g = 0; g < groupCount; ++g) {
      const float* x = in + 4 * g;
      double broad = 0.0;
      double weightSum = 0.0;
      float peak[kMaxBands];
      std::fill(peak, peak + kMaxBands, -100.0f);
      for (int i = 0; i < 4; ++i) {
        const double y = broadLowPass.process(broadHighPass.process(x[i]));
        broad += y * y;
        if (!energiesOnly) {
          float weight = 0.0f;
          bank.detect(levels, weight, nullptr, x[i]);
          for (int32_t b = 0; b < bandCount; ++b) peak[b] = std::max(peak[b], levels[b]);
          weightSum += weight;
        }
      }
      broadEnergy[g] = static_cast<float>(broad);
      if (!energiesOnly) {
        // The group keeps the largest of its four levels rather than their mean, so a short peak
        // still counts against the threshold.
        for (int32_t b = 0; b < bandCount; ++b) bandLevels[b * groupCount + g] = peak[b];
        activity[g] = static_cast<float>(weightSum / 4.0);
      }
    }
  };
  const auto bandEnergyOf = [&](int32_t b) {
    EnergyFilter& filter = energyFilters[b];
    float* out = bandEnergy.data() + b * groupCount;
    for (std::uint64_t g = 0; g < groupCount; ++g) {
      const float* x = in + 4 * g;
      double energy = 0.0;
      for (int i = 0; i < 4; ++i) {
        const double e = filter.process(x[i]);
        energy += e * e;
      }
      out[g] = static_cast<float>(energy);
    }
  };
  // Index 0 is the detector chain and index k is band k - 1, hence bandCount + 1 items. No two
  // items share a filter or an output cell, and the vectors are not resized while they run.
  prep::forEachChunk(bandCount + 1, 1, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t k = first; k < last; ++k) {
      if (k == 0) {
        detectAndBroad();
      } else {
        bandEnergyOf(static_cast<int32_t>(k - 1));
      }
    }
  });
}

void simulateBandGain(const BankSim& sim, int32_t band, const float* record, const chain::BankTiming& timing,
                      std::vector<float>& gains) {
  namespace idx = chain::idx;
  gains.assign(sim.groupCount, 1.0f);
  if (band < 0 || band >= sim.bandCount) return;
  const float attack = groupCoef(timing.attack, sim.groupRate);
  const float release = groupCoef(timing.release, sim.groupRate);
  const float knee = timing.knee;
  const float vowelThreshold = record[idx::kBankVowelThreshold];
  const float vowelRange = record[idx::kBankVowelRange];
  const float vowelSlope = record[idx::kBankVowelSlope];
  const float essThreshold = record[idx::kBankSibilanceThreshold];
  const float essRange = record[idx::kBankSibilanceRange];
  const float essSlope = record[idx::kBankSibilanceSlope];
  const float* levels = sim.bandLevels.data() + band * sim.groupCount;
  float s = 0.0f;
  for (std::uint64_t g = 0; g < sim.groupCount; ++g) {
    const float h = levels[g];
    const float k = sim.activity[g];
    // The vowel rules are skipped at full activity and the sibilance rules at none, where the
    // blend below would give them no weight. A range of 0 turns a side off.
    const float t = k < 1.0f && vowelRange > 0.0f ? sideCut(h, vowelThreshold, vowelRange, vowelSlope, knee) : 0.0f;
    const float u = k > 0.0f && essRange > 0.0f ? sideCut(h, essThreshold, essRange, essSlope, knee) : 0.0f;
    // Blends the two cuts by activity: a vowel cut of 2 dB and a sibilance cut of 6 dB at activity
    // 0.25 give 3 dB.
    const float target = t + (u - t) * k;
    // The smoothing works on the cut in dB, with the attack while the cut grows and the release
    // while it shrinks. As s depends on the group before, the groups must be taken in order.
    s += (target > s ? attack : release) * (target - s);
    // Turns dB of cut into a linear gain: about 6 dB becomes 0.5, and no cut becomes 1.
    gains[g] = fastPow2(-kDbToLog2 * s);
  }
}

}  // namespace zd::fit
