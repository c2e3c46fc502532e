/*
 * Times a take to a lead vocal and measures how well that worked. The take is described as a
 * profile, matched to the lead's within a band of shifts, and the resulting path is smoothed,
 * refined and smoothed again before the audio is rendered along it. A path holds one shift per
 * lead frame of 10 ms, in frames, and a mark for each frame that counts as matched. The figures
 * and the fit are taken from the finished path, before rendering.
 */
#include "zuzo/align/Align.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zuzo/align/AlignTexts.hpp"
#include "zuzo/measure/Measures.hpp"

namespace zd::prep {

namespace {

// Reads the flags without storing progress, which Progress::report would do.
bool stopRaised(const Progress& progress) noexcept {
  return (progress.cancel != nullptr && progress.cancel->load()) ||
         (progress.stop != nullptr && progress.stop->load());
}

// Works on shifts in 10 ms frames, hence the factor 10 to milliseconds. Marked shifts 3, -5, 2 and
// 4 give a largest of 50 ms, a median of 40 ms (the upper middle of an even count), 40 ms behind
// and 50 ms ahead. With no marks these all stay 0, as the caller has reset the stats.
void shiftFigures(const std::vector<float>& shift, const std::vector<std::uint8_t>& marks, AlignStats& stats) {
  std::vector<float> magnitudes;
  float behind = 0.0f, ahead = 0.0f;
  for (std::size_t i = 0; i < shift.size(); ++i) {
    if (marks[i] == 0) continue;
    magnitudes.push_back(std::fabs(shift[i]));
    behind = std::max(behind, shift[i]);
    ahead = std::max(ahead, -shift[i]);
  }
  stats.matchedFrames = static_cast<int>(magnitudes.size());
  if (!magnitudes.empty()) {
    std::sort(magnitudes.begin(), magnitudes.end());
    stats.largestShiftMs = magnitudes.back() * 10.0f;
    stats.medianShiftMs = magnitudes[magnitudes.size() / 2] * 10.0f;
  }
  stats.largestBehindMs = behind * 10.0f;
  stats.largestAheadMs = ahead * 10.0f;
  // The jump looks at unmarked frames too, and is in percent: a shift that changes by 0.25 frames
  // from one frame to the next gives 25.
  float jump = 0.0f;
  for (std::size_t i = 1; i < shift.size(); ++i) jump = std::max(jump, std::fabs(shift[i] - shift[i - 1]));
  stats.largestJump = jump * 100.0f;
}

// 0.7 of how far the path beats random pairs, 0.3 of how well the levels above the gates
// follow each other along it (weighted by the share of pairs active on both sides).
float fitOf(const AlignProfile& lead, const AlignProfile& take, const std::vector<float>& shift,
            const std::vector<std::uint8_t>& marks, float matchedCost, float randomCost) {
  const auto first = std::find(marks.begin(), marks.end(), std::uint8_t{1});
  std::vector<double> a, b;
  std::size_t both = 0;
  if (first != marks.end()) {
    const auto from = static_cast<std::size_t>(first - marks.begin());
    // One past the last marked frame; unmarked frames between the first and last marks are still
    // compared.
    const auto to = static_cast<std::size_t>(marks.rend() - std::find(marks.rbegin(), marks.rend(), std::uint8_t{1}));
    for (std::size_t i = from; i < to; ++i) {
      // Lead frame 100 with a shift of -2.6 pairs with take frame 97. The clamp comes before the
      // cast because a negative double has no defined value as size_t.
      const double at = std::round(static_cast<double>(i) + shift[i]);
      const auto j = static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(take.frames - 1)));
      const bool leadOn = lead.active[i] != 0;
      const bool takeOn = take.active[j] != 0;
      if (!leadOn && !takeOn) continue;
      a.push_back(std::max(static_cast<double>(lead.levels[i]) - lead.gate, 0.0));
      b.push_back(std::max(static_cast<double>(take.levels[j]) - take.gate, 0.0));
      if (leadOn && takeOn) ++both;
    }
  }
  const std::size_t n = a.size();
  double r = 0.0;
  // With ten pairs or fewer r stays 0, so the levels add nothing to the fit.
  if (n > 10) {
    double meanA = 0.0, meanB = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      meanA += a[k];
      meanB += b[k];
    }
    meanA /= static_cast<double>(n);
    meanB /= static_cast<double>(n);
    double varA = 0.0, varB = 0.0, cov = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      varA += (a[k] - meanA) * (a[k] - meanA);
      varB += (b[k] - meanB) * (b[k] - meanB);
      cov += (a[k] - meanA) * (b[k] - meanB);
    }
    varA /= static_cast<double>(n);
    varB /= static_cast<double>(n);
    cov /= static_cast<double>(n);
    // The floor avoids a division by zero when one side's levels are constant.
    r = cov / std::sqrt(std::max(varA * varB, 1e-12));
  }
  // Costs of 0.2 matched and 0.8 random give t = 0.75; with 80 of 100 pairs active on both sides
  // and r = 0.5, the fit is 0.525 + 0.12 = 0.645.
  const double t = randomCost > 1e-6f ? 1.0 - static_cast<double>(matchedCost) / randomCost : 0.0;
  const double levels = n > 0 ? 0.3 * (static_cast<double>(both) / static_cast<double>(n)) * std::max(r, 0.0) : 0.0;
  return static_cast<float>(std::clamp(0.7 * std::max(t, 0.0) + levels, 0.0, 1.0));
}

}  // namespace

// 0.5 s gives 50 frames; 0.05 s would give 5 and is raised to 10.
int alignBandFrames(float largestShiftSeconds) noexcept {
  const double frames = std::round(static_cast<double>(largestShiftSeconds) * 100.0);
  // NaN and negative shifts fall to the floor; the ceiling only keeps the cast defined.
  return frames > 10.0 ? static_cast<int>(std::min(frames, 1e6)) : 10;
}

bool alignTakeToLead(const AlignProfile& lead, const LeadStats& leadStats, const AudioBuffer& take,
                     AudioBuffer& aligned, AlignStats& stats, std::string& message, float largestShiftSeconds,
                     const Progress& progress) {
  stats = AlignStats{};
  message.clear();
  // `aligned` must not be the same buffer as `take`, which is still read below.
  aligned.clear();
  // An empty message with false tells the caller that the job was cancelled, not that it failed.
  const auto fail = [&](const char* sentence) {
    if (!stopRaised(progress)) message = sentence;
    return false;
  };
  // fitOf indexes both arrays by lead frame, so their sizes must match the frame count.
  if (!lead.valid() || lead.active.size() != static_cast<std::size_t>(lead.frames) ||
      lead.levels.size() != static_cast<std::size_t>(lead.frames)) {
    return fail(zuzo::texts::kAlignLeadUnreadable);
  }
  if (usableChannels(take) == 0) return fail(zuzo::texts::kAlignNothingToAlign);
  stats.leadSeconds = static_cast<float>(lead.frames * 0.01);
  stats.takeSeconds = static_cast<float>(static_cast<double>(take.frames()) / take.sampleRate);

  AlignProfile profile;
  if (!describeTake(take, leadStats, profile, progress.narrowed(0.0f, 0.25f))) {
    return fail(zuzo::texts::kAlignTakeNotDescribed);
  }

  const int band = alignBandFrames(largestShiftSeconds);
  std::vector<float> shift;
  std::vector<std::uint8_t> marks;
  float matchedCost = 0.0f, randomCost = 0.0f;
  if (!matchProfiles(lead, profile, band, shift, marks, matchedCost, randomCost, progress.narrowed(0.25f, 0.40f))) {
    return fail(zuzo::texts::kAlignNoMatch);
  }

  const auto limit = static_cast<float>(band);
  smoothWarpPath(shift, marks, 7, 7, limit);
  refineWarpPath(lead, profile, shift, marks);
  smoothWarpPath(shift, marks, 5, 3, limit);

  shiftFigures(shift, marks, stats);
  stats.fit = fitOf(lead, profile, shift, marks, matchedCost, randomCost);

  // A failed render leaves the figures and fit filled in; only `aligned` in the stats tells that
  // there is no result.
  if (!renderAlignedTake(take, shift, aligned, progress.narrowed(0.65f, 0.35f))) {
    stats.aligned = false;
    return fail(zuzo::texts::kAlignNotRendered);
  }
  stats.aligned = true;
  return true;
}

}  // namespace zd::prep
