// The compressor's automatic make-up on spoken takes, read by libebur128 loudness: each second
// of voice of the first pass against the same second of a later pass, where the make-up has
// settled. It may start from 0 dB and rise, but it never stands more than 1 LU over where it
// settles, moves at most 3 dB from one second of voice to the next, and is within 1 LU of its
// settled value once the rise has had time to get there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/PoppedTake.hpp"
#include "support/ReferenceLoudness.hpp"
#include "suite/SpokenRackTesting.hpp"
#include "suite/comp/Comp.hpp"

namespace {

using namespace racktest;
using zd::suite::Comp;

struct Row {
  const char* take;
  float threshold;
};

class CompMakeupStart : public testing::TestWithParam<Row> {};

TEST_P(CompMakeupStart, TheAutomaticMakeupRisesToWhereItSettlesWithoutAJump) {
  ZD_REQUIRE_SPOKEN_TAKE();
  const Row& row = GetParam();
  const std::vector<float>& take = std::string(row.take) == "popped" ? zd::test::poppedTake().take : spokenTake();
  ASSERT_FALSE(take.empty());
  const std::size_t n = take.size();
  constexpr int kPasses = 4;  // the last pass hears the make-up settled
  std::vector<float> l, r;
  for (int p = 0; p < kPasses; ++p) l.insert(l.end(), take.begin(), take.end());
  r = l;
  zd::suite::ParamBlock b = allOff();
  b[idx::compOn] = 1.0f;  // the row defaults: automatic make-up on
  b[idx::compThr] = row.threshold;
  zd::suite::Comp comp;
  comp.prepare(kSpokenRate);
  comp.setParameters(b, true);
  for (std::size_t at = 0; at < l.size(); at += 256) {
    zd::AudioBlock blk;
    blk.channels[0] = l.data() + at;
    blk.channels[1] = r.data() + at;
    comp.process(blk, static_cast<int>(std::min<std::size_t>(256, l.size() - at)));
  }
  // Per second of voice (the take's own second over -50 LUFS): the first pass against the last.
  const std::size_t second = static_cast<std::size_t>(kSpokenRate);
  const auto loudness = [&](const std::vector<float>& x, std::size_t from) {
    return zd::test::ebur128Integrated(std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(from),
                                                          x.begin() + static_cast<std::ptrdiff_t>(from + second)),
                                       kSpokenRate);
  };
  std::vector<double> offsets;  // LU, one per second of voice
  for (std::size_t at = 0; at + second <= n; at += second) {
    if (loudness(take, at) < -50.0) continue;
    offsets.push_back(loudness(l, at) - loudness(l, (kPasses - 1) * n + at));
  }
  ASSERT_GE(offsets.size(), 10u);
  // The first second hears no make-up: its offset is the settled make-up. The rise moves only
  // while the key holds voice, about 60 % of a second of speech, so it has reached it after the
  // make-up over 60 % of the rise rate, a second of voice to begin and one to spare.
  const double settled = -offsets.front();
  const std::size_t reached =
      static_cast<std::size_t>(std::ceil(settled / (0.6 * Comp::kMakeupMoveDbPerSecond))) + 2;
  double over = -100.0, move = 0.0, off = 0.0;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    over = std::max(over, offsets[k]);
    if (k > 0) move = std::max(move, std::fabs(offsets[k] - offsets[k - 1]));
    if (k >= reached) off = std::max(off, std::fabs(offsets[k]));
  }
  std::printf("%s take, threshold %.0f: settles at %.1f dB; at most %+.2f LU over it, moving %.2f dB a second of "
              "voice at most, within %.2f LU of it from the %zu-th second\n",
              row.take, row.threshold, settled, over, move, off, reached + 1);
  EXPECT_LE(over, 1.0);
  EXPECT_LE(move, 3.0);
  EXPECT_LE(off, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Thresholds, CompMakeupStart,
                         testing::Values(Row{"spoken", -30.0f}, Row{"spoken", -25.0f}, Row{"spoken", -20.0f},
                                         Row{"spoken", -40.0f}, Row{"popped", -30.0f}, Row{"popped", -20.0f}),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.take) + "At" + std::to_string(static_cast<int>(-info.param.threshold));
                         });

}  // namespace
