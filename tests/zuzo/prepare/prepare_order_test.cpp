// The prepare pipeline's stage table and its walk: the stages in the order the pipeline
// runs them with their progress marks and cache, the walk's rules on a small made-up
// table (marks, the cache, giving up), and the real pipeline walking the real table.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zuzo/prepare/PrepareStageTable.hpp"
#include "zuzo/prepare/PrepareState.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

namespace zd::prep {
namespace {

// ---- the table --------------------------------------------------------------------------

TEST(VoraPrepareStages, RunInThePipelineOrderWithItsMarks) {
  struct Row {
    const char* name;
    float mark;  // kNoMark for none
    bool cached;
  };
  // The clean-up stages kept for one amount, the common start at 0.6 once they are done
  // (or taken from the session), then the stages of every call up to the hand-over at 1.
  const Row expected[] = {
      {"working copy", kNoMark, true},  {"click bridges", kNoMark, true},   {"noise reduction", kNoMark, true},
      {"voice track", kNoMark, true},   {"low cut", kNoMark, true},         {"take analysis", 0.56f, true},
      {"source figures", 0.6f, true},
      {"copy", kNoMark, false},         {"clicks", kNoMark, false},         {"pops", 0.65f, false},
      {"de-mud", 0.72f, false},         {"ride", 0.76f, false},             {"syllables", 0.8f, false},
      {"de-ess", 0.85f, false},         {"breaths", 0.88f, false},          {"loudness", 0.93f, false},
      {"measures", kNoMark, false},     {"display", 1.0f, false},
  };
  const std::span<const PrepareStage> stages = prepareStages();
  ASSERT_EQ(stages.size(), std::size(expected));
  for (std::size_t i = 0; i < stages.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(stages[i].name, expected[i].name);
    EXPECT_EQ(stages[i].progressAfter, expected[i].mark);
    EXPECT_EQ(stages[i].cache == StageCache::Cleanup, expected[i].cached);
    EXPECT_NE(stages[i].run, nullptr);
  }
}

// ---- the walk, on a made-up table -------------------------------------------------------

// What the made-up stages saw and what they are told to do.
struct Script {
  int raiseStopAt = -1;  // the stage that raises the stop flag before it returns
  int failAt = -1;       // the stage that gives up inside itself
  std::atomic<bool>* stop = nullptr;
  std::vector<int> ran;
  std::vector<float> progressSeen;  // the progress value when each stage started
  std::vector<float> cacheSeen;     // the session's cached amount when each stage started
};
Script* script = nullptr;

template <int index>
bool scriptedStage(PrepareState& state) {
  script->ran.push_back(index);
  script->progressSeen.push_back(state.progress.progress->load());
  script->cacheSeen.push_back(state.session.cachedCleanup);
  if (index == script->raiseStopAt) script->stop->store(true);
  return index != script->failAt;
}

constexpr StageCache kKept = StageCache::Cleanup;
constexpr StageCache kFresh = StageCache::None;
constexpr PrepareStage kScripted[] = {
    {"a", scriptedStage<0>, kNoMark, kKept},  {"b", scriptedStage<1>, 0.3f, kKept},
    {"c", scriptedStage<2>, 0.5f, kKept},     {"d", scriptedStage<3>, kNoMark, kFresh},
    {"e", scriptedStage<4>, 0.8f, kFresh},    {"f", scriptedStage<5>, 1.0f, kFresh},
};

struct Walk {
  bool returned = false;
  float progress = 0.0f;
  float cachedAfter = 0.0f;
  std::vector<std::string> timed;
};

Walk walk(Script& s, float cachedBefore, bool stopBefore = false) {
  Session session;
  session.cachedCleanup = cachedBefore;
  std::atomic<float> progress{0.0f};
  std::atomic<bool> stop{stopBefore};
  s.stop = &stop;
  script = &s;
  const Progress view{&progress, nullptr, &stop, 0.0f, 1.0f};
  Result result;
  StageTimes times;
  PrepareState state(session, Settings{}, view, result, &times);  // clean-up amount 1
  Walk w;
  w.returned = runPrepareStages(kScripted, state);
  script = nullptr;
  w.progress = progress.load();
  w.cachedAfter = session.cachedCleanup;
  for (int i = 0; i < times.count; ++i) w.timed.emplace_back(times.names[i]);
  return w;
}

TEST(VoraPrepareStageWalk, ARebuildRunsEveryRowAndKeepsTheCacheBeforeItsMark) {
  Script s;
  const Walk w = walk(s, -1.0f);
  EXPECT_TRUE(w.returned);
  EXPECT_EQ(s.ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(w.timed, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  // Each mark is stored once its row has run, so the next row starts from it.
  EXPECT_EQ(s.progressSeen, (std::vector<float>{0.0f, 0.0f, 0.3f, 0.5f, 0.5f, 0.8f}));
  // The cached rows run with the cache marked empty; it holds the amount from then on.
  EXPECT_EQ(s.cacheSeen, (std::vector<float>{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(w.progress, 1.0f);
  EXPECT_EQ(w.cachedAfter, 1.0f);
}

TEST(VoraPrepareStageWalk, HeldCacheSkipsItsRowsAndStoresOnlyWhereTheyEnd) {
  Script s;
  const Walk held = walk(s, 1.0f);
  EXPECT_TRUE(held.returned);
  EXPECT_EQ(s.ran, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(held.timed, (std::vector<std::string>{"d", "e", "f"}));
  EXPECT_EQ(s.progressSeen.front(), 0.5f);

  // With the flag already up the walk gives up at the first mark it stores: the end of
  // the cached rows, not a mark inside them.
  Script stopped;
  const Walk early = walk(stopped, 1.0f, true);
  EXPECT_FALSE(early.returned);
  EXPECT_TRUE(stopped.ran.empty());
  EXPECT_EQ(early.progress, 0.5f);
  EXPECT_EQ(early.cachedAfter, 1.0f);
}

TEST(VoraPrepareStageWalk, GivesUpAtTheFirstMarkAfterAFlagAndKeepsTheCacheRight) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float cachedBefore;
    int raiseStopAt;
    int failAt;
    bool returned;
    int rowsRun;
    float progress;
    float cachedAfter;
    int timed;
  };
  const Case cases[] = {
      {"another amount rebuilds", 0.5f, -1, -1, true, 6, 1.0f, 1.0f, 6},
      {"a NaN cache never holds", nan, -1, -1, true, 6, 1.0f, 1.0f, 6},
      {"stop inside the cached rows leaves the cache empty", -1.0f, 1, -1, false, 2, 0.3f, -1.0f, 2},
      {"stop in the last cached row keeps the cache", -1.0f, 2, -1, false, 3, 0.5f, 1.0f, 3},
      {"stop in a row without a mark is seen at the next", 1.0f, 3, -1, false, 2, 0.8f, 1.0f, 2},
      {"a row giving up inside stores no mark or time", -1.0f, -1, 4, false, 5, 0.5f, 1.0f, 4},
      {"a cached row giving up inside leaves the cache empty", -1.0f, -1, 0, false, 1, 0.0f, -1.0f, 0},
      {"the last row's mark is stored but not heeded", -1.0f, 5, -1, true, 6, 1.0f, 1.0f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.raiseStopAt = c.raiseStopAt;
    s.failAt = c.failAt;
    const Walk w = walk(s, c.cachedBefore);
    EXPECT_EQ(w.returned, c.returned);
    EXPECT_EQ(static_cast<int>(s.ran.size()), c.rowsRun);
    EXPECT_EQ(w.progress, c.progress);
    EXPECT_EQ(w.cachedAfter, c.cachedAfter);
    EXPECT_EQ(static_cast<int>(w.timed.size()), c.timed);
  }
}

// ---- the real pipeline ------------------------------------------------------------------

// Four phrases of a sung-like tone (180 Hz with vibrato and five harmonics) with pauses
// between them, over a faint seeded noise.
AudioBuffer phrasesTake() {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double rate = 48000.0;
  AudioBuffer take;
  take.sampleRate = rate;
  take.channels = 1;
  take.left.resize(static_cast<std::size_t>(5.0 * rate));
  std::uint32_t seed = 12345u;
  double phase = 0.0;
  for (std::size_t i = 0; i < take.left.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double inPhrase = std::fmod(t, 1.25);
    const double envelope = inPhrase > 0.1 && inPhrase < 0.95 ? std::sin(kPi * (inPhrase - 0.1) / 0.85) : 0.0;
    phase += 2.0 * kPi * 180.0 * (1.0 + 0.01 * std::sin(2.0 * kPi * 5.0 * t)) / rate;
    double voice = 0.0;
    for (int k = 1; k <= 5; ++k) voice += std::sin(k * phase) / k;
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.002;
    take.left[i] = static_cast<float>(0.25 * envelope * voice + noise);
  }
  return take;
}

std::vector<std::string> timedNames(const StageTimes& times) {
  std::vector<std::string> names;
  for (int i = 0; i < times.count; ++i) names.emplace_back(times.names[i]);
  return names;
}

std::vector<std::string> tableNames(bool withCached) {
  std::vector<std::string> names;
  for (const PrepareStage& stage : prepareStages()) {
    if (withCached || stage.cache != StageCache::Cleanup) names.emplace_back(stage.name);
  }
  return names;
}

bool sameResult(const Result& a, const Result& b) {
  return a.audio.channels == b.audio.channels && a.audio.left == b.audio.left && a.audio.right == b.audio.right &&
         a.points == b.points && a.sourceEnvelope == b.sourceEnvelope && a.preparedEnvelope == b.preparedEnvelope &&
         a.levelChange == b.levelChange && a.pointKinds == b.pointKinds &&
         std::memcmp(&a.report, &b.report, sizeof(Report)) == 0;
}

TEST(VoraPrepareStageWalk, ThePipelineWalksTheTableAndACachedRunEqualsAFreshOne) {
  Session analysed;
  std::string message;
  AudioBuffer take = phrasesTake();
  ASSERT_TRUE(analyzeTake(analysed, take, message, Progress{})) << message;

  Session session = analysed;
  std::atomic<float> progress{0.0f};
  const Progress view{&progress, nullptr, nullptr, 0.0f, 1.0f};
  StageTimes times;
  Result first;
  ASSERT_TRUE(prepareTake(session, Settings{}, first, view, &times));
  EXPECT_EQ(timedNames(times), tableNames(true));
  EXPECT_EQ(progress.load(), 1.0f);

  // Only the de-mud amount changes: the clean-up stages come from the session, and since
  // the first run kept no state in front of the de-mud stage, every other row runs again.
  Settings quieter;
  quieter.demud = 0.4f;
  progress.store(0.0f);
  Result cached;
  ASSERT_TRUE(prepareTake(session, quieter, cached, view, &times));
  EXPECT_EQ(timedNames(times), tableNames(false));
  EXPECT_EQ(progress.load(), 1.0f);

  // ... and what they hand on is what a fresh session builds for the same settings.
  Session fresh = analysed;
  Result rebuilt;
  ASSERT_TRUE(prepareTake(fresh, quieter, rebuilt, Progress{}, &times));
  EXPECT_EQ(timedNames(times), tableNames(true));
  EXPECT_TRUE(sameResult(cached, rebuilt));
  EXPECT_FALSE(sameResult(first, rebuilt));  // the change reached the output
}


// The real table with every row wrapped: the wrapper notes that its row ran and raises the
// cancel flag once the chosen row has run, so the run must end at that row's own mark.
struct CancelScript {
  std::atomic<bool> cancel{false};
  std::size_t raiseAfter = 0;
  std::vector<std::size_t> ran;
};
CancelScript* gCancelScript = nullptr;

template <std::size_t I>
bool cancellingRow(PrepareState& state) {
  const bool ok = prepareStages()[I].run(state);
  gCancelScript->ran.push_back(I);
  if (I == gCancelScript->raiseAfter) gCancelScript->cancel.store(true);
  return ok;
}

template <std::size_t... I>
std::vector<PrepareStage> cancellingTable(std::index_sequence<I...>) {
  const std::span<const PrepareStage> real = prepareStages();
  std::vector<PrepareStage> rows;
  ((I < real.size() ? rows.push_back({real[I].name, cancellingRow<I>, real[I].progressAfter, real[I].cache}) : void()),
   ...);
  return rows;
}

TEST(VoraPrepareStageWalk, ACancelIsSeenAtEveryMarkOfThePipeline) {
  Session analysed;
  std::string message;
  AudioBuffer take = phrasesTake();
  ASSERT_TRUE(analyzeTake(analysed, take, message, Progress{})) << message;
  const std::vector<PrepareStage> table = cancellingTable(std::make_index_sequence<StageTimes::kMaxStages>());
  ASSERT_EQ(table.size(), prepareStages().size());

  int marks = 0;
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    if (table[i].progressAfter == kNoMark) continue;
    SCOPED_TRACE(table[i].name);
    ++marks;
    CancelScript script;
    script.raiseAfter = i;
    gCancelScript = &script;
    Session session = analysed;
    Result result;
    std::atomic<float> progress{0.0f};
    const Progress view{&progress, &script.cancel, nullptr, 0.0f, 1.0f};
    PrepareState state(session, Settings{}, view, result, nullptr);
    state.report = session.report;
    EXPECT_FALSE(runPrepareStages(table, state));
    gCancelScript = nullptr;
    EXPECT_EQ(script.ran.size(), i + 1);  // no row after the mark ran
    EXPECT_EQ(progress.load(), table[i].progressAfter);
    EXPECT_EQ(result.points, 0);
  }
  EXPECT_EQ(marks, 9);  // 0.56, 0.6, 0.65, 0.72, 0.76, 0.8, 0.85, 0.88 and 0.93
}

}  // namespace
}  // namespace zd::prep
