/*
 * Finds how far the louder breaths must be turned down by rendering trial trims and measuring
 * where they land. prepareBreathSearch measures the finished output and stores the inputs of the
 * trials, runBreathSearch hands a trial function to the search, and applyBreathTrim turns the
 * result into settings. They run in that order, and the settings block held by the search is not
 * changed by the trials' set-up here. Levels are breath minus voice in dB, so a more negative
 * figure means quieter breaths.
 */
#include "fit/BreathSearch.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "chain/SettingsLayout.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/output/BreathTrial.hpp"
#include "fit/repair/RepairGenreLimits.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;

// Renders eight trials of its own, one at trim 0 and seven at 2 to 14 dB, and prints each as a
// change from the first; the search result does not depend on them.
void traceTrials(const BreathTrialContext& trial, const BreathSearch& b) {
  const chain::Settings& s = b.settings;
  const analysis::TakeAnalysis& take = *b.take;
  const float makeup = s[idx::kComp1Makeup] + s[idx::kComp2Makeup];
  const float base = breathTrial(trial, 0.0f);
  std::fprintf(stderr,
               "    breaths (trial): exp thr %.1f ratio %.1f range %.1f (base %.1f, make-up %.1f); trim %+.1f; "
               "louder breaths at the stage input %.1f dBFS -> %.1f after the trim; rider gate %.1f target %.1f "
               "range %.1f\n",
               static_cast<double>(s[idx::kCleanupThreshold]), static_cast<double>(s[idx::kCleanupRatio]),
               static_cast<double>(trial.expanderRange), static_cast<double>(s[idx::kCleanupRange]),
               static_cast<double>(makeup), static_cast<double>(s[idx::kInputTrim]),
               static_cast<double>(take.breathLevelHigh), static_cast<double>(take.breathLevelHigh + s[idx::kInputTrim]),
               static_cast<double>(s[idx::kRiderGate]), static_cast<double>(s[idx::kRiderTarget]),
               static_cast<double>(s[idx::kRiderRange]));
  std::fprintf(stderr, "    breaths (trial): dynamics alone at 0 reads %.1f (output %.1f); ", static_cast<double>(base),
               static_cast<double>(b.measured));
  for (int t = 2; t <= 14; t += 2) {
    std::fprintf(stderr, "%.0f -> %+.1f  ", static_cast<double>(t),
                 static_cast<double>(breathTrial(trial, static_cast<float>(t)) - base));
  }
  std::fprintf(stderr, "\n");
}

void traceFound(const BreathSearch& b, const BreathTrim& found, float depth) {
  const analysis::TakeAnalysis& take = *b.take;
  std::fprintf(stderr,
               "    breaths: %d events; came in at %.1f dBFS (louder ones %.1f, voice %.1f); as the chain leaves "
               "them the louder ones (%zu frames) sit at %.1f against the voice's %.1f (%.1f under), wanted %.0f "
               "under -> %.1f dB down at the stage (lands them %.1f under)\n",
               static_cast<int>(take.breathEvents), static_cast<double>(take.breathLevel),
               static_cast<double>(take.breathLevelHigh), static_cast<double>(take.voiceLevel), b.frames,
               static_cast<double>(b.breath), static_cast<double>(b.voice), static_cast<double>(-b.measured),
               static_cast<double>(b.wanted), static_cast<double>(depth), static_cast<double>(-found.landing));
}

// A trim under 1 dB counts as none: 0.9 gives depth 0, while 1.0 is kept as it is.
float depthOf(const BreathTrim& found) noexcept { return found.trim >= 1.0f ? found.trim : 0.0f; }

}  // namespace

void prepareBreathSearch(BreathSearch& search, const analysis::TakeAnalysis& take, const chain::Settings& settings,
                         const std::vector<float>& output, std::vector<float>& stageInput, int genre,
                         double sampleRate, int block) {
  search.take = &take;
  search.settings = settings;
  search.sampleRate = sampleRate;
  search.block = block;
  // A genre outside the table takes the nearest row instead of reading past its ends.
  search.wanted = kSpectralGenreLimits[std::clamp(genre, 0, kSpectralGenreRows - 1)].breathMaxDb;
  // Cleared first so that marks from an earlier preparation do not remain in the list.
  search.marks.clear();
  search.measured = measureBreaths(take, output, search.voice, search.breath, search.frames, &search.marks);
  search.stageInput = std::move(stageInput);
  // A moved-from vector is only promised to be valid, so the clear is what guarantees the caller
  // an empty one.
  stageInput.clear();
}

BreathTrim runBreathSearch(BreathSearch& b, const std::atomic<bool>* stop, const std::atomic<bool>* drop) {
  const chain::Settings& s = b.settings;
  // The context points at b.marks, so the search object must stay in place until the trials are
  // over.
  BreathTrialContext trial{b.stageInput, *b.take, b.sampleRate, s, {}, 0.0f, b.block, &b.marks};
  std::copy(&s[idx::kEqBands], &s[idx::kEqBands] + idx::kRecordStride, trial.lowCutBand.begin());
  const float makeup = s[idx::kComp1Makeup] + s[idx::kComp2Makeup];
  // Make-up gain after the expander widens the range the trial uses: a range of 10 dB with 4 dB of
  // make-up gives 10 + 0.85 * 4 = 13.4 dB. Negative make-up adds nothing, and the result stays
  // within 0 to 24 dB.
  trial.expanderRange = std::clamp(s[idx::kCleanupRange] + 0.85f * std::max(makeup, 0.0f), 0.0f, 24.0f);

  if constexpr (kDebugSwitch) {
    // Traces only when there is a usable measure and the breaths miss the wanted distance by more
    // than 1 dB: with 12 dB wanted, a measure of -10 is traced and -11.5 is not.
    if (b.measured > -98.0f && b.measured > 1.0f - b.wanted) traceTrials(trial, b);
  }
  // One trial at a time: three breath renders at once in each of three fits lift the build's
  // peak memory past its budget.
  const auto raised = [](const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); };
  const BreathTrim found = searchBreathTrim(b.measured, b.wanted, [&](float trim) {
    // The flags are read before each trial, so a render already under way is finished; later
    // trials return 0 without rendering.
    return raised(stop) || raised(drop) ? 0.0f : breathTrial(trial, trim);
  });
  if constexpr (kDebugSwitch) traceFound(b, found, depthOf(found));
  return found;
}

void applyBreathTrim(const BreathTrim& found, chain::Settings& s) noexcept {
  s[idx::kBreathDepth] = depthOf(found);
  // The stage is switched on for a real depth but not switched off for depth 0, since the switch
  // may already be set for another reason.
  if (s[idx::kBreathDepth] > 0.0f) s[idx::kSpectralOn] = 1.0f;
}

}  // namespace zd::fit
