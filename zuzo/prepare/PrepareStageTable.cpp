#include "zuzo/prepare/PrepareStageTable.hpp"

#include <iterator>

#include "zuzo/prepare/PrepareCleanup.hpp"
#include "zuzo/prepare/PrepareStages.hpp"

namespace zd::prep {

namespace {

// A stage with no point inside it where the job could give up.
template <void (*stage)(PrepareState&)>
bool runsToEnd(PrepareState& state) {
  stage(state);
  return true;
}

void handOverResult(PrepareState& state) { fillDisplay(state, state.result); }

constexpr StageCache kCached = StageCache::Cleanup;
constexpr StageCache kEveryCall = StageCache::None;

constexpr PrepareStage kStages[] = {
    // name             run                                   progress  cache
    {"working copy",    runsToEnd<rebuildWorkingCopy>,        kNoMark,  kCached},
    {"noise reduction", reduceWorkingNoise,                   kNoMark,  kCached},
    {"voice track",     trackWorkingVoice,                    kNoMark,  kCached},
    {"low cut",         runsToEnd<cutBelowThePitch>,          kNoMark,  kCached},
    {"take analysis",   analyseLevelledTake,                  0.56f,    kCached},
    {"source figures",  runsToEnd<measureSourceFigures>,      0.6f,     kCached},
    {"copy",            runsToEnd<startFromWorkingCopy>,      kNoMark,  kEveryCall},
    {"clicks",          runsToEnd<removeClicks>,              kNoMark,  kEveryCall},
    {"pops",            runsToEnd<cutPops>,                   0.65f,    kEveryCall},
    {"de-mud",          runsToEnd<deMud>,                     0.72f,    kEveryCall},
    {"ride",            runsToEnd<ridePhrases>,               0.76f,    kEveryCall},
    {"syllables",       runsToEnd<levelSyllables>,            0.8f,     kEveryCall},
    {"de-ess",          runsToEnd<deEss>,                     0.85f,    kEveryCall},
    {"breaths",         runsToEnd<lowerBreathsAndPauses>,     0.88f,    kEveryCall},
    {"loudness",        reachLoudness,                        0.93f,    kEveryCall},
    {"measures",        runsToEnd<measureAfter>,              kNoMark,  kEveryCall},
    {"display",         runsToEnd<handOverResult>,            1.0f,     kEveryCall},
};

// The walk keeps one cache, so the cached rows must lead as one block.
constexpr bool cachedRowsLead() {
  bool cached = true;
  for (const PrepareStage& stage : kStages) {
    if (stage.cache == StageCache::Cleanup && !cached) return false;
    cached = stage.cache == StageCache::Cleanup;
  }
  return true;
}

// Progress only moves forwards, and the last row completes it.
constexpr bool marksRise() {
  float last = 0.0f;
  for (const PrepareStage& stage : kStages) {
    if (stage.progressAfter == kNoMark) continue;
    if (!(stage.progressAfter > last) || stage.progressAfter > 1.0f) return false;
    last = stage.progressAfter;
  }
  return kStages[std::size(kStages) - 1].progressAfter == 1.0f;
}

// StageTimes has room for every row.
static_assert(std::size(kStages) <= StageTimes::kMaxStages);
static_assert(cachedRowsLead());
static_assert(marksRise());

}  // namespace

std::span<const PrepareStage> prepareStages() noexcept { return kStages; }

}  // namespace zd::prep
