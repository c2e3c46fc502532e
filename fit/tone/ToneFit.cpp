/*
 * Works out the whole tone plan before the first write, so planning sees the genre and intent
 * values as the caller left them. The writers then pass the finished plan into the same settings
 * block.
 */
#include "fit/tone/ToneFit.hpp"

#include "chain/SettingsLayout.hpp"
#include "fit/tone/ToneFitPlan.hpp"
#include "fit/tone/TonePlanWriter.hpp"

namespace zd::fit {

void fitTone(const analysis::TakeAnalysis& take, const GenreProfile& genre, const ReferenceProfile* reference,
             chain::Settings& settings, const float* toneOffsets) {
  const ToneFitPlan plan = planToneFit(take, genre, reference, settings, toneOffsets);
  settings[chain::idx::kToneFitTop] = static_cast<float>(plan.anchors.top);
  resetTonePlan(settings, plan.anchors);
  writeToneBands(settings, plan);
  resetFurtherBands(settings);
  writeRingNotches(settings, take.resonances, plan.toneAmount, plan.row, plan.sampleRate);
}

}  // namespace zd::fit
