// The build's work list and the excerpt search: pure decisions, checked as tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fit/learn/LearnWork.hpp"

namespace {

using zd::fit::LearnJob;

// Copies just the first count entries, so whatever lies past them in the list takes no part in the
// comparison.
std::vector<LearnJob> jobs(const zd::fit::WorkList& list) { return {list.jobs, list.jobs + list.count}; }

TEST(LearnJobsWorkList, OrderAndLengthFollowTargetAndReference) {
  struct Case {
    const char* name;
    int genre;
    bool targetOn;
    bool haveReference;
    bool referenceOnly;
    std::vector<LearnJob> expected;
  };
  // Each expected pair is genre, then target, with 1 for the reference. The current genre on the
  // current target leads, and no pair comes twice: genre 3 on the reference starts with {3, 1},
  // then {3, 0}, then the other genres on target 0, then on target 1.
  const Case cases[] = {
      {"style target, no reference", 2, false, false, false, {{2, 0}, {0, 0}, {1, 0}, {3, 0}, {4, 0}}},
      {"style target with a reference", 0, false, true, false,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"reference target with a reference", 3, true, true, false,
       {{3, 1}, {3, 0}, {0, 0}, {1, 0}, {2, 0}, {4, 0}, {0, 1}, {1, 1}, {2, 1}, {4, 1}}},
      {"reference target without one", 4, true, false, false, {{4, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"reference only with a reference", 1, false, true, true, {{1, 1}, {0, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"reference only, target on", 0, true, true, true, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"reference only without one", 2, true, false, true, {}},
  };
  for (const Case& c : cases) {
    // The target is worked out first because the switch alone does not settle it: genre 4 with the
    // target on but no reference must still start with {4, 0}.
    const int target = zd::fit::currentTarget(c.targetOn, c.haveReference, c.referenceOnly);
    EXPECT_EQ(jobs(zd::fit::buildWorkList(c.genre, target, c.haveReference, c.referenceOnly)), c.expected) << c.name;
  }
}

TEST(LearnJobsWorkList, SlotIsGenreTimesTwoPlusTarget) {
  // The extra parentheses are needed, since the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ((LearnJob{0, 0}.slot()), 0);
  EXPECT_EQ((LearnJob{0, 1}.slot()), 1);
  EXPECT_EQ((LearnJob{3, 1}.slot()), 7);
  EXPECT_EQ((LearnJob{4, 0}.slot()), 8);
}

// Frame classes: 0 Silent, 1 Voiced, 2 Sibilant, 3 Breath, 4 Unvoiced. At 100 Hz with a hop of
// 100 samples a frame is one second and the excerpt six frames; windows start every 400 samples.
TEST(LearnJobsExcerpt, FirstWindowWithTheMostVocalFrames) {
  constexpr double kRate = 100.0;
  constexpr int32_t kHop = 100;
  // Frames without a mark stay 0, silent. Each marked index must be below total, as nothing checks
  // it.
  auto frames = [](int total, std::vector<std::pair<int, uint8_t>> marks) {
    std::vector<uint8_t> classes(static_cast<size_t>(total), 0);
    for (const auto& [at, value] : marks) classes[static_cast<size_t>(at)] = value;
    return classes;
  };
  // Both ends are included, so run(8, 13, 1) marks six frames, a full excerpt.
  auto run = [](int first, int last, uint8_t value) {
    std::vector<std::pair<int, uint8_t>> marks;
    for (int f = first; f <= last; ++f) marks.push_back({f, value});
    return marks;
  };
  auto join = [](std::vector<std::pair<int, uint8_t>> a, const std::vector<std::pair<int, uint8_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The count, start and length are in samples, while the marks are in frames: frame 8 starts at
  // sample 800.
  struct Case {
    const char* name;
    int64_t count;
    std::vector<uint8_t> classes;
    int64_t start;
    int64_t length;
  };
  // For the vocal in the middle, the window at 400 holds frames 4 to 9 and so two vocal ones, the
  // window at 800 all six, and the one at 1200 two. In the last row the windows at 400 and 800
  // both hold frames 8 and 9, and the earlier wins.
  const Case cases[] = {
      {"six seconds is its own excerpt", 600, frames(6, run(0, 5, 1)), 0, 600},
      {"shorter than six seconds", 450, frames(4, run(2, 3, 1)), 0, 450},
      {"no frame classes", 2000, {}, 0, 600},
      {"the vocal in the middle", 2000, frames(20, run(8, 13, 1)), 800, 600},
      {"a tie keeps the first window", 2000, frames(20, join(run(0, 5, 1), run(12, 17, 1))), 0, 600},
      // One hop at a time would find all six frames from 200; four hops see four at 0 and 400.
      {"windows move by four hops", 2000, frames(20, run(2, 7, 1)), 0, 600},
      {"breath and silence do not count", 2000, frames(20, join(run(0, 5, 3), {{8, 2}, {9, 4}, {10, 2}, {11, 4}})), 800,
       600},
      // The window at 1600 would pass the end at 1900.
      {"no window past the end", 1900, frames(19, run(16, 18, 1)), 1200, 600},
      {"classes shorter than the take", 2000, frames(10, run(8, 9, 1)), 400, 600},
  };
  for (const Case& c : cases) {
    const zd::fit::Excerpt e = zd::fit::findExcerpt(c.count, kRate, c.classes, kHop);
    EXPECT_EQ(e.start, c.start) << c.name;
    EXPECT_EQ(e.length, c.length) << c.name;
  }
}

TEST(LearnJobsExcerpt, LengthIsSixSecondsAtTheTakesRate) {
  // 6 * 44100 = 264600 samples is about 129 hops, more than the 100 classes given. The window at 0
  // therefore counts all 100, and the next, four hops on, only 96.
  const std::vector<uint8_t> classes(100, 1);
  const zd::fit::Excerpt e = zd::fit::findExcerpt(1000000, 44100.0, classes, 2048);
  EXPECT_EQ(e.length, 264600);
  EXPECT_EQ(e.start, 0);
}

}  // namespace
