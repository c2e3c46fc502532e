// The compressor's automatic make-up on a spoken take: from the fifth second on, the output is
// within 1 LU of what the settled make-up gives the same speech (libebur128 loudness).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/ReferenceLoudness.hpp"
#include "suite/SpokenRackTesting.hpp"
#include "suite/comp/Comp.hpp"

namespace {

using namespace racktest;

// The default threshold, and one that works the compressor hard.
class CompMakeupStart : public testing::TestWithParam<float> {};

TEST_P(CompMakeupStart, AutomaticMakeupIsWithinOneLuOfItsSettledValueFromTheFifthSecond) {
  ZD_REQUIRE_SPOKEN_TAKE();
  const std::vector<float>& take = spokenTake();
  const std::size_t n = take.size();
  constexpr int kPasses = 5;  // the last pass hears the make-up settled
  std::vector<float> l, r;
  for (int p = 0; p < kPasses; ++p) l.insert(l.end(), take.begin(), take.end());
  r = l;
  zd::suite::ParamBlock b = allOff();
  b[idx::compOn] = 1.0f;  // the row defaults: automatic make-up on
  b[idx::compThr] = GetParam();
  zd::suite::Comp comp;
  comp.prepare(kSpokenRate);
  comp.setParameters(b, true);
  for (std::size_t at = 0; at < l.size(); at += 256) {
    zd::AudioBlock blk;
    blk.channels[0] = l.data() + at;
    blk.channels[1] = r.data() + at;
    comp.process(blk, static_cast<int>(std::min<std::size_t>(256, l.size() - at)));
  }
  const std::size_t window = static_cast<std::size_t>(5.0 * kSpokenRate);
  double worst = 0.0;
  for (std::size_t start = window; start + window <= n; start += window / 2) {
    const auto segment = [&](std::size_t from) {
      return std::vector<float>(l.begin() + static_cast<std::ptrdiff_t>(from),
                                l.begin() + static_cast<std::ptrdiff_t>(from + window));
    };
    const double early = zd::test::ebur128Integrated(segment(start), kSpokenRate);
    const double settled = zd::test::ebur128Integrated(segment((kPasses - 1) * n + start), kSpokenRate);
    std::printf("%5.1f s: %+.2f LU against the settled make-up\n", start / kSpokenRate, early - settled);
    worst = std::max(worst, std::fabs(early - settled));
  }
  EXPECT_LE(worst, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, CompMakeupStart, testing::Values(-20.0f, -40.0f));

}  // namespace
