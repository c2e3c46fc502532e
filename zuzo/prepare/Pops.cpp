// Plosive pops: a burst of low band (under 130 Hz) that stands out of both the voice's own
// low-to-mid balance and the voice level. In voiced frames the thresholds come from the
// take's own 95th percentiles; outside them (and for 80 ms after, while the low band stays
// near its floor) a fixed, stricter rule holds. The cut works below 170 Hz only.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zuzo/prepare/PrepareCleanup.hpp"
#include "zuzo/prepare/PrepareStageTable.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/measure/BandEnvelope.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/Percentile.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

// A run of cut points makes a pop once its cut passes this, and the take is cut only where
// it has one.
constexpr float kCountedPopDb = 3.0f;
constexpr std::int64_t kPointBlock = 1 << 16;  // grid points the walk takes at a time
constexpr std::int64_t kPointChunk = 4096;     // grid points a chunk of their weights and levels

bool judgeable(const PrepareState& state) noexcept {
  const std::int64_t frames = state.frameCount();
  return frames > 0 && state.track().voiced.size() >= static_cast<std::size_t>(frames);
}

// The low band and the 1 kHz band the pops are judged on; they read the mono mix alone.
void measurePopBands(const PrepareState& state, std::vector<float>& low, std::vector<float>& high) {
  if (!judgeable(state)) return;
  bandEnvelopes(state.monoMix(), state.grid, state.fs, {kEnvelopeLow, 2, 130.0, 0.7071, 4.0f}, low,
                {kEnvelopeBand, 1, 1000.0, 0.45, 4.0f}, high);
}

// The pop cut of every grid point before the level amount scales it, 0 where no pop stands
// out; empty when the take gives too little to judge. It reads the clicked working copy
// (through its bands) and its voice level alone, so it belongs to the cached clean-up result.
void measurePopStrengths(const PrepareState& state, const std::vector<float>& low, const std::vector<float>& high,
                         std::vector<float>& strengths) {
  strengths.clear();
  const VoiceTrack& track = state.track();
  const CurveGrid& grid = state.grid;
  const std::int64_t frames = state.frameCount();
  if (!judgeable(state)) return;
  if (low.size() < static_cast<std::size_t>(grid.points) || high.size() < static_cast<std::size_t>(grid.points)) return;

  std::vector<float> lowOverHigh;
  std::vector<float> lowOverVoice;
  std::vector<float> marks(static_cast<std::size_t>(frames), 0.0f);
  for (std::int64_t t = 0; t < frames; ++t) {
    if (track.voiced[static_cast<std::size_t>(t)] == 0) continue;
    const auto p = static_cast<std::size_t>(state.pointOfFrame(t));
    lowOverHigh.push_back(low[p] - high[p]);
    lowOverVoice.push_back(low[p] - state.voiceCurve[static_cast<std::size_t>(t)]);
    marks[static_cast<std::size_t>(t)] = 1.0f;
  }
  smoothLevels(marks, nullptr, 1.0f);
  if (lowOverHigh.size() < 20) return;
  const float tA = percentileRounded(std::move(lowOverHigh), 95.0f) + 4.0f;
  const float tB = lowOverVoice.empty() ? 2.0f : percentileRounded(std::move(lowOverVoice), 95.0f) + 2.0f;

  const double pointSeconds = 1.0 / grid.rate;
  strengths.assign(static_cast<std::size_t>(grid.points), 0.0f);
  double timer = 1.0;
  float floor = 0.0f;
  // Point j with its voiced weight w and the voice level v at its centre; the timer and the
  // floor run on from point to point.
  const auto walkPoint = [&](std::int64_t j, float w, float v) {
    const auto ju = static_cast<std::size_t>(j);
    const std::int64_t k = std::min(state.pointCentre(j) / state.hop(), frames - 1);
    if (track.voiced[static_cast<std::size_t>(k)] != 0) {
      timer = 0.0;
      floor = low[ju];
    } else {
      timer += pointSeconds;
      if (timer < 0.08 && low[ju] <= floor + 4.0f) w = 1.0f;
      floor = std::min(floor, low[ju]);
    }
    const float e1 = low[ju] - v;
    const float e2 = low[ju] - high[ju];
    const float voicedExcess = std::min(e2 - tA, e1 - tB);
    const float unvoicedExcess = std::min(e2 - 6.0f, e1 + 8.0f);
    const float x = std::min(unvoicedExcess + (voicedExcess - unvoicedExcess) * w, e1 + 22.0f);
    // At least 2 dB where x > 0, so 0 marks the points without a pop.
    if (!(x <= 0.0f)) strengths[ju] = std::min(0.9f * x + 2.0f, 14.0f);
  };
  // The weights and levels stand alone, so each block of points has them worked out in
  // fixed chunks side by side before the walk goes over it.
  std::vector<float> weights(static_cast<std::size_t>(std::min(grid.points, kPointBlock)));
  std::vector<float> levels(weights.size());
  for (std::int64_t first = 0; first < grid.points; first += kPointBlock) {
    const std::int64_t last = std::min(grid.points, first + kPointBlock);
    forEachChunk(last - first, kPointChunk, [&](std::int64_t begin, std::int64_t end) {
      for (std::int64_t i = begin; i < end; ++i) {
        const double u = state.framePosition(state.pointCentre(first + i));
        weights[static_cast<std::size_t>(i)] = interpolateAt(marks, u);
        levels[static_cast<std::size_t>(i)] = interpolateAt(state.voiceCurve, u);
      }
    });
    for (std::int64_t j = first; j < last; ++j) {
      const auto i = static_cast<std::size_t>(j - first);
      walkPoint(j, weights[i], levels[i]);
    }
  }
}

}  // namespace

void cutPops(PrepareState& state) {
  SparseFigure& kept = state.session.cleanupFigures.popStrengths;
  const bool cuts = state.level > 0.0f && state.voiceFound;
  const bool measured = cuts && !cleanupFigureHolds(state, kept.takenFor);
  std::vector<float> low;
  std::vector<float> high;
  // The bands do not wait for the voice level: both only read the mono mix.
  sideBySide([&] { refreshCleanVoiceLevel(state); },
             [&] {
               if (measured) measurePopBands(state, low, high);
             });
  // The voice level just refreshed is the one this row's input gives, so from here the
  // state is still the row's input as the walk keeps it.
  if (!state.voiceFound) {
    state.rowReads &= ~readsOf(Control::level);  // no cut at any level
    return;
  }
  if (!cuts) {
    state.keepInput();  // a level above 0 may cut
    return;
  }
  std::vector<float> strengths;
  if (measured) {
    measurePopStrengths(state, low, high, strengths);
    kept.keep(strengths, cleanupStagesHold(state) ? state.cleanup : -1.0f);
  } else {
    kept.expandInto(strengths);
  }
  // The bands are not needed past the strengths: out of memory before the cut is made.
  std::vector<float>().swap(low);
  std::vector<float>().swap(high);
  // The level scales the strengths by at most 1, and only a cut over kCountedPopDb makes a
  // pop, without which nothing is cut: without such a strength the row gives its input back
  // at every level, its count of pops 0 as it came.
  const auto countable = [](float s) { return s > kCountedPopDb; };
  if (state.report.pops == 0 && std::none_of(strengths.begin(), strengths.end(), countable)) {
    state.rowReads &= ~readsOf(Control::level);
    return;
  }
  state.keepInput();
  if (strengths.empty()) return;

  const float scale = std::min(state.level, 1.0f);
  std::vector<float> cut(strengths.size(), 0.0f);
  bool inPop = false;
  std::int32_t pops = 0;
  for (std::size_t j = 0; j < strengths.size(); ++j) {
    if (strengths[j] == 0.0f) {
      inPop = false;
      continue;
    }
    const float c = strengths[j] * scale;
    cut[j] = c;
    if (c > kCountedPopDb && !inPop) {
      ++pops;
      inPop = true;
    }
  }
  if (pops > 0) {
    const CurveGrid& grid = state.grid;
    smoothAttackRelease(cut, 2.0f, 40.0f, grid.rate);
    smoothCurve(cut, 1.0f, grid.rate);
    for (float& x : cut) x = -x;
    applyBandGain(state.audio, cut, grid, kBandLow, 1, 170.0, 0.7071);
    state.refreshMono();
  }
  state.report.pops = pops;
}

}  // namespace zd::prep
