// Allocation failures inside the analyzer propagate, release every buffer (the
// sanitizer run checks for leaks) and leave the caller's floating-point mode.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "support/VoiceGenerator.hpp"
#include "analysis/TakeAnalysis.hpp"

namespace {
thread_local long gFailAt = -1;
thread_local long gAllocations = 0;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
  if (gFailAt >= 0 && gAllocations++ == gFailAt) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The non-throwing form (a sort's optional scratch) is not counted: its users
// cope with a null result by design.
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace zd::analysis {
namespace {

TEST(AnalysisTakeAnalyzerFailure, EveryAllocationFailurePropagatesAndRestoresTheMode) {
  test::VoiceOptions o;
  o.seconds = 4.0;
  const test::VoiceTake take = test::makeVoice(o);
  const auto count = static_cast<std::int64_t>(take.samples.size());

  const unsigned before = _mm_getcsr();
  ASSERT_EQ(before & 0x8040u, 0u) << "tests start with denormals on";
  gAllocations = 0;
  gFailAt = 1L << 60;  // count without failing
  const TakeAnalysis ok = analyzeTake(take.samples.data(), count, nullptr, 48000.0);
  const long total = gAllocations;
  gFailAt = -1;
  ASSERT_TRUE(ok.valid);
  EXPECT_EQ(_mm_getcsr(), before);
  ASSERT_GT(total, 10);

  // Every allocation up to 400, then a spread over the rest.
  std::vector<long> points;
  for (long k = 0; k < total && k < 400; ++k) points.push_back(k);
  for (long k = 400; k < total; k += std::max(1L, (total - 400) / 50)) points.push_back(k);
  for (long k : points) {
    gAllocations = 0;
    gFailAt = k;
    bool threw = false;
    try {
      const TakeAnalysis a = analyzeTake(take.samples.data(), count, nullptr, 48000.0);
      (void)a;
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    gFailAt = -1;
    EXPECT_TRUE(threw) << "allocation " << k << " of " << total;
    EXPECT_EQ(_mm_getcsr(), before) << "allocation " << k;
  }
}

}  // namespace
}  // namespace zd::analysis
