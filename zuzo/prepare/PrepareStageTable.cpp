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

constexpr unsigned kClean = readsOf(Control::cleanup);
constexpr unsigned kLevel = readsOf(Control::level);
constexpr unsigned kDeEss = readsOf(Control::deess);
constexpr unsigned kDeMud = readsOf(Control::demud);
constexpr unsigned kTarget = readsOf(Control::targetLufs);
constexpr unsigned kBreath = readsOf(Control::debreath);

constexpr bool kMono = true;      // reads the mono mix the rows before it left
constexpr bool kOwnMono = false;  // makes its own mix, or reads none
constexpr bool kKeepsInput = true;  // keeps its input itself (PrepareStage::keepsItsInput)

constexpr PrepareStage kStages[] = {
    // name             run                                   progress  cache       reads             mono      keeps
    {"working copy",    rebuildWorkingCopy,                   kNoMark,  kCached,    kClean, kOwnMono},
    {"click bridges",   runsToEnd<bridgeWorkingClicks>,       kNoMark,  kCached,    kClean, kOwnMono},
    {"noise reduction", reduceWorkingNoise,                   kNoMark,  kCached,    kClean, kOwnMono},
    {"voice track",     trackWorkingVoice,                    kNoMark,  kCached,    kClean, kOwnMono},
    {"low cut",         runsToEnd<cutBelowThePitch>,          kNoMark,  kCached,    kClean, kOwnMono},
    {"take analysis",   analyseLevelledTake,                  0.56f,    kCached,    kClean, kOwnMono},
    {"source figures",  measureSourceFigures,                 0.6f,     kCached,    kClean, kOwnMono},
    {"copy",            startFromWorkingCopy,                  kNoMark,  kEveryCall, kClean, kOwnMono},
    {"clicks",          runsToEnd<removeClicks>,              kNoMark,  kEveryCall, kClean, kMono},
    {"pops",            runsToEnd<cutPops>,                   0.65f,    kEveryCall, kLevel, kMono, kKeepsInput},
    {"de-mud",          runsToEnd<deMud>,                     0.72f,    kEveryCall, kDeMud, kMono},
    {"ride",            runsToEnd<ridePhrases>,               0.76f,    kEveryCall, kLevel, kMono, kKeepsInput},
    {"syllables",       runsToEnd<levelSyllables>,            0.8f,     kEveryCall, kLevel, kMono},
    {"de-ess",          runsToEnd<deEss>,                     0.85f,    kEveryCall, kDeEss, kMono},
    {"breaths",         runsToEnd<lowerBreathsAndPauses>,     0.88f,    kEveryCall, kClean | kBreath, kOwnMono},
    {"loudness",        reachLoudness,                        0.93f,    kEveryCall, kTarget | kLevel, kOwnMono, kKeepsInput},
    {"measures",        runsToEnd<measureAfter>,              kNoMark,  kEveryCall, 0, kOwnMono},
    {"display",         runsToEnd<handOverResult>,            1.0f,     kEveryCall, 0, kOwnMono},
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
