// The pop cuts kept between preparations hold only their points that are not +0, and give
// back the whole figure bit for bit: -0, NaN and denormals are points like any other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "zuzo/prepare/Session.hpp"

namespace zd::prep {
namespace {

TEST(SparseFigure, GivesBackTheFigureBitForBitAndHoldsOnlyItsOtherPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    std::vector<float> figure;
    std::size_t held;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {std::vector<float>(1000, 0.0f), 0},
      {{0.0f, 2.5f, 0.0f, 0.0f, 14.0f}, 2},
      {{-0.0f, 0.0f, nan, tiny, 0.0f}, 3},
      {{0.0f, 0.0f, 0.0f, 3.0f}, 1},  // a last point that is not +0
      {{7.0f}, 1},
  };
  for (const Case& c : cases) {
    SparseFigure kept;
    kept.keep(c.figure, 0.4f);
    EXPECT_EQ(kept.takenFor, 0.4f);
    EXPECT_EQ(kept.values.size(), c.held);
    std::vector<float> back = {1.0f, 2.0f};  // whatever it held before is replaced
    kept.expandInto(back);
    ASSERT_EQ(back.size(), c.figure.size());
    if (!back.empty()) {
      EXPECT_EQ(std::memcmp(back.data(), c.figure.data(), back.size() * sizeof(float)), 0);
    }
  }
}

}  // namespace
}  // namespace zd::prep
