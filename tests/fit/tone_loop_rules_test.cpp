// The tone loop's keep/stop/accumulate rules, driven by a runner that plays scripted misses and
// corrections and records what each fit was asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chain/SettingsLayout.hpp"
#include "fit/ToneLoopRules.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;

struct FitCall {
  float carry = 0.0f;
  std::vector<float> offsets;  // empty: none
};

class ScriptedRunner final : public fit::ToneLoopRunner {
 public:
  std::vector<float> misses;        // miss of fit i; fits past the end miss by 0
  float correctionPerCheck = 0.0f;  // every check asks for this at every point
  std::vector<float> checkCorrections;  // in place of it, check i's when there is one
  int stopAtFit = -1;               // this fit reports a raised stop
  std::vector<FitCall> calls;

  bool fit(chain::Settings& block, float makeupCarry, const float* toneOffsets,
           std::vector<float>& output) override {
    const int i = static_cast<int>(calls.size());
    FitCall call{makeupCarry, {}};
    if (toneOffsets != nullptr) call.offsets.assign(toneOffsets, toneOffsets + kThirdOctavePoints);
    calls.push_back(call);
    if (i == stopAtFit) return false;
    block = chain::Settings{};
    block[idx::kComp1Makeup] = static_cast<float>(i + 1);
    block[idx::kComp2Makeup] = 10.0f * static_cast<float>(i + 1);
    output.assign(5, static_cast<float>(i));  // tells which fit made an output
    return true;
  }

  float check(chain::Settings&, const std::vector<float>&, float (&corrections)[kThirdOctavePoints]) override {
    const std::size_t i = calls.size() - 1;
    for (float& c : corrections) c = i < checkCorrections.size() ? checkCorrections[i] : correctionPerCheck;
    return i < misses.size() ? misses[i] : 0.0f;
  }
};

TEST(ToneLoopRules, KeepsAndStopsByTheBestMiss) {
  struct Case {
    const char* name;
    std::vector<float> misses;
    int passes;
    int fits;
    int keptPass;
    float keptMiss;
  };
  const Case cases[] = {
      {"nothing measured: no corrected pass", {0.0f, 1.0f}, 3, 1, 1, 0.0f},
      {"a single pass asked for", {2.0f, 1.0f}, 1, 1, 1, 2.0f},
      {"0.04 dB worse is kept", {2.0f, 2.04f, 1.5f}, 3, 3, 3, 1.5f},
      {"0.04 dB worse is kept as pass 2", {2.0f, 2.04f, 2.5f}, 3, 3, 2, 2.04f},
      {"0.06 dB worse is dropped and ends the loop", {2.0f, 2.06f, 0.5f}, 3, 2, 1, 2.0f},
      {"three passes are three fits in all", {2.0f, 1.0f, 0.5f, 0.1f}, 3, 3, 3, 0.5f},
      {"0 passes means three", {2.0f, 1.0f, 0.5f, 0.1f}, 0, 3, 3, 0.5f},
      {"two passes", {2.0f, 1.0f, 0.5f}, 2, 2, 2, 1.0f},
      {"a miss of 0 ends the loop", {2.0f, 0.0f, 0.5f}, 5, 2, 2, 0.0f},
      {"five passes run on while it improves", {3.0f, 2.0f, 1.0f, 0.5f, 0.4f, 0.1f}, 5, 5, 5, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRunner runner;
    runner.misses = c.misses;
    chain::Settings out;
    std::vector<float> kept;
    ASSERT_TRUE(fit::runToneLoop(out, kept, c.passes, runner));
    EXPECT_EQ(static_cast<int>(runner.calls.size()), c.fits);
    EXPECT_EQ(out[idx::kToneLoopPass], static_cast<float>(c.keptPass));
    EXPECT_FLOAT_EQ(out[idx::kToneLoopMiss], c.keptMiss);
    // The kept block and output are those of the kept pass.
    EXPECT_EQ(out[idx::kComp1Makeup], static_cast<float>(c.keptPass));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept[0], static_cast<float>(c.keptPass - 1));
  }
}

TEST(ToneLoopRules, PassesGetTheKeptCarryAndClampedAccumulatedOffsets) {
  ScriptedRunner runner;
  runner.misses = {3.0f, 2.0f, 1.0f, 0.5f};
  runner.correctionPerCheck = 6.0f;
  chain::Settings out;
  std::vector<float> kept;
  ASSERT_TRUE(fit::runToneLoop(out, kept, 4, runner));
  ASSERT_EQ(runner.calls.size(), 4u);

  // The first fit: no carry and no offsets (the fit takes the intent from its own argument).
  EXPECT_EQ(runner.calls[0].carry, 0.0f);
  EXPECT_TRUE(runner.calls[0].offsets.empty());
  // Each corrected pass: the make-up of the block kept before it, and the corrections added up
  // so far, held within 9 dB.
  const float carries[] = {0.0f, 11.0f, 22.0f, 33.0f};
  const float accumulated[] = {0.0f, 6.0f, 9.0f, 9.0f};
  for (std::size_t i = 1; i < runner.calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runner.calls[i].carry, carries[i]);
    ASSERT_EQ(runner.calls[i].offsets.size(), static_cast<std::size_t>(kThirdOctavePoints));
    for (int k = 0; k < kThirdOctavePoints; ++k) EXPECT_FLOAT_EQ(runner.calls[i].offsets[k], accumulated[i]);
  }

  // Corrections the other way are held at -9 as well.
  ScriptedRunner down;
  down.misses = {3.0f, 2.0f, 1.0f};
  down.correctionPerCheck = -7.0f;
  ASSERT_TRUE(fit::runToneLoop(out, kept, 3, down));
  ASSERT_EQ(down.calls.size(), 3u);
  EXPECT_TRUE(down.calls[0].offsets.empty());
  EXPECT_FLOAT_EQ(down.calls[1].offsets[0], -7.0f);
  EXPECT_FLOAT_EQ(down.calls[2].offsets[23], -9.0f);
}

// The intent moves the kept pass's own fit: its pass gets exactly the carry and offsets the
// kept pass had, and its block, output and miss stand, however it misses.
TEST(ToneLoopRules, TheIntentPassStartsFromTheKeptPass) {
  // A loop's misses, the pass it keeps, and the carry and offsets (NaN: none) that pass had.
  struct Case {
    const char* name;
    std::vector<float> misses;
    int keptPass;
    float carry, offset;
  };
  const Case cases[] = {
      {"the first pass kept", {1.0f, 1.5f}, 1, 0.0f, std::nanf("")},
      {"the second kept, the third dropped", {3.0f, 2.0f, 2.5f}, 2, 11.0f, 0.5f},
      {"the third kept", {3.0f, 2.0f, 1.0f}, 3, 22.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRunner plain;
    plain.misses = c.misses;
    plain.correctionPerCheck = 0.5f;
    chain::Settings out;
    std::vector<float> kept;
    fit::ToneLoopStart start;
    ASSERT_TRUE(fit::runToneLoop(out, kept, 3, plain, &start));
    ASSERT_EQ(out[idx::kToneLoopPass], static_cast<float>(c.keptPass));

    ScriptedRunner intended;
    intended.misses = {4.0f};  // worse than any pass: kept all the same
    ASSERT_TRUE(fit::runIntentPass(out, kept, start, intended));
    ASSERT_EQ(intended.calls.size(), 1u);
    EXPECT_EQ(intended.calls[0].carry, c.carry);
    if (std::isnan(c.offset)) {
      EXPECT_TRUE(intended.calls[0].offsets.empty());
    } else {
      ASSERT_EQ(intended.calls[0].offsets.size(), static_cast<std::size_t>(kThirdOctavePoints));
      for (const float o : intended.calls[0].offsets) EXPECT_FLOAT_EQ(o, c.offset);
    }
    EXPECT_EQ(out[idx::kToneLoopPass], static_cast<float>(c.keptPass));
    EXPECT_FLOAT_EQ(out[idx::kToneLoopMiss], 4.0f);
    EXPECT_EQ(out[idx::kComp1Makeup], 1.0f);  // the intent runner's first block
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept[0], 0.0f);

    ScriptedRunner stopped;
    stopped.stopAtFit = 0;
    EXPECT_FALSE(fit::runIntentPass(out, kept, start, stopped));
  }
}

// The kept pass's check asked for 0.5 dB at every point; what the intent pass's check asks for
// beyond that is its shortfall. Past 0.25 dB one more fit adds it to the offsets, and the
// fit that falls shorter stands.
TEST(ToneLoopRules, AnIntentThatFallsShortIsFittedOnceMore) {
  struct Row {
    std::vector<float> intentChecks;  // each intent check's correction at every point
    std::size_t intentFits;
    float keptOutput;  // which intent fit's output stands
  };
  const Row rows[] = {
      {{0.7f}, 1, 0.0f},          // 0.2 dB short: left as it is
      {{1.5f, 0.75f}, 2, 1.0f},   // 1 dB short, then 0.25: the second fit
      {{1.5f, 2.5f}, 2, 0.0f},    // 1 dB short, then 2: the first stands
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.intentChecks[0]);
    ScriptedRunner plain;
    plain.misses = {2.0f, 1.0f};
    plain.correctionPerCheck = 0.5f;
    chain::Settings out;
    std::vector<float> kept;
    fit::ToneLoopStart start;
    ASSERT_TRUE(fit::runToneLoop(out, kept, 2, plain, &start));

    ScriptedRunner intended;
    intended.misses = {3.0f, 4.0f};
    intended.checkCorrections = r.intentChecks;
    ASSERT_TRUE(fit::runIntentPass(out, kept, start, intended));
    ASSERT_EQ(intended.calls.size(), r.intentFits);
    if (r.intentFits == 2) {
      EXPECT_EQ(intended.calls[1].carry, intended.calls[0].carry);
      // The kept pass's offsets (0.5) and the shortfall (1.0).
      for (const float o : intended.calls[1].offsets) EXPECT_FLOAT_EQ(o, 1.5f);
    }
    EXPECT_EQ(kept[0], r.keptOutput);
    EXPECT_FLOAT_EQ(out[idx::kToneLoopMiss], r.keptOutput == 0.0f ? 3.0f : 4.0f);
    EXPECT_EQ(out[idx::kToneLoopPass], 2.0f);
  }
}

TEST(ToneLoopRules, AStoppedFitEndsTheLoopAtOnce) {
  for (const int stopAt : {0, 1, 2}) {
    SCOPED_TRACE(stopAt);
    ScriptedRunner runner;
    runner.misses = {3.0f, 2.0f, 1.0f};
    runner.stopAtFit = stopAt;
    chain::Settings out;
    std::vector<float> kept;
    EXPECT_FALSE(fit::runToneLoop(out, kept, 3, runner));
    EXPECT_EQ(static_cast<int>(runner.calls.size()), stopAt + 1);
  }
}

}  // namespace
}  // namespace zd
