// The bisection that tries its next points side by side against the plain loop it stands for:
// every decision, its point and its order the loop's, on one lane, on a tree two and three
// steps deep and with lanes that fill no full tree, for step counts that end a round early
// and searches whose answer flips at an end, in the middle or back and forth. A wrong half
// taken, a point computed in another float order or a trial reported that the loop never
// runs changes the sequence.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

#include "fit/measure/BisectAhead.hpp"

namespace {

struct Decision {
  float point;
  bool movedLow;
  friend bool operator==(const Decision&, const Decision&) = default;
};

struct Search {
  float lo, hi;
  std::vector<Decision> decisions;
};

Search plainLoop(float lo, float hi, int steps, const std::function<bool(float)>& movesLow) {
  Search r{lo, hi, {}};
  for (int i = 0; i < steps; ++i) {
    const float mid = 0.5f * (r.lo + r.hi);
    const bool up = movesLow(mid);
    r.decisions.push_back({mid, up});
    (up ? r.lo : r.hi) = mid;
  }
  return r;
}

Search ahead(float lo, float hi, int steps, int lanes, const std::function<bool(float)>& movesLow,
          std::atomic<int>& laneFault) {
  Search r{lo, hi, {}};
  zd::fit::bisectAhead<unsigned char>(
      r.lo, r.hi, steps, lanes,
      [&](float t, int lane) -> unsigned char {
        if (lane < 0 || lane >= lanes) laneFault.store(1);
        return movesLow(t) ? 1 : 0;
      },
      [](unsigned char v) { return v != 0; }, [&](float t, unsigned char, bool up) { r.decisions.push_back({t, up}); });
  return r;
}

TEST(BisectAhead, TakesThePlainLoopsDecisionsOnAnyNumberOfLanes) {
  const std::vector<std::function<bool(float)>> searches = {
      [](float t) { return t < -12.3f; },                          // a crossing inside
      [](float) { return true; },                                  // always up: ends at hi
      [](float) { return false; },                                 // always down: ends at lo
      [](float t) { return std::fmod(std::fabs(t) * 7.0f, 2.0f) < 1.0f; },  // flips back and forth
  };
  oneapi::tbb::task_arena arena(4);
  for (std::size_t s = 0; s < searches.size(); ++s) {
    for (const int steps : {1, 2, 5, 9, 10}) {
      const Search want = plainLoop(-70.0f, 10.0f, steps, searches[s]);
      for (const int lanes : {1, 2, 3, 5, 7}) {
        SCOPED_TRACE(testing::Message() << "search " << s << ", " << steps << " steps, " << lanes << " lanes");
        std::atomic<int> laneFault{0};
        Search got;
        arena.execute([&] { got = ahead(-70.0f, 10.0f, steps, lanes, searches[s], laneFault); });
        EXPECT_EQ(got.decisions, want.decisions);
        EXPECT_EQ(got.lo, want.lo);
        EXPECT_EQ(got.hi, want.hi);
        EXPECT_EQ(laneFault.load(), 0);
      }
    }
  }
}

}  // namespace
