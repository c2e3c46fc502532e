// The whole fit pipeline on real speech (an espeak-ng take mixed with sox over pink noise):
// repeatable to the bit, and the rendered take at -18 LUFS of active loudness.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"
#include "fit/FitChain.hpp"
#include "support/ReferenceLoudness.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
// Makes one spoken take with the outside tools espeak-ng and sox, reads it back, analyses it and
// keeps it for the whole run. The test fits that take twice for each of two genres with equal
// arguments, compares both settings blocks and both rendered copies byte by byte, then measures
// the loudness of one copy. A take that could not be made has no samples, which skips the test
// instead of failing it.
constexpr double kRate = 48000.0;

// The samples of a mono 32-bit float WAV; empty when the file is not one.
std::vector<float> readMonoFloatWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return {};
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      // A chunk size beyond the end of the file is cut to the bytes that are there, and the
      // division drops a partial last sample: 10 bytes left give 2 floats.
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / sizeof(float);
      std::vector<float> samples(n);
      std::memcpy(samples.data(), bytes.data() + at + 8, n * sizeof(float));
      return samples;
    }
    // RIFF chunks start on even offsets, so an odd size is followed by a pad byte: size 5 moves on
    // by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1u);
  }
  return {};
}

struct SpokenTake {
  std::vector<float> samples;
  analysis::TakeAnalysis analysis;
};

const SpokenTake& spoken() {
  static const SpokenTake take = [] {
    SpokenTake t;
    if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return t;
    const std::string path = test::makeSpokenTake(test::makeTempFolder("fit_pipeline_spoken"), 6, 0.6, 0.002);
    if (path.empty()) return t;
    t.samples = readMonoFloatWav(path);
    // An empty take keeps its default analysis; callers must check the samples before using it.
    if (!t.samples.empty()) {
      t.analysis = analysis::analyzeTake(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), nullptr,
                                         kRate);
    }
    return t;
  }();
  return take;
}

TEST(FitPipeline, SpokenTakeFitsRepeatablyAndLandsAtMinus18) {
  const SpokenTake& t = spoken();
  if (t.samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const auto n = static_cast<std::int64_t>(t.samples.size());
  for (const int genre : {4, 1}) {  // Spoken Word, Pop / R&B
    SCOPED_TRACE(genre);
    chain::Settings a, b;
    std::vector<float> wa, wb;
    fit::fitChain(a, t.analysis, t.samples.data(), n, genre, nullptr, kRate, 100.0, 0.0f, nullptr, &wa, nullptr);
    fit::fitChain(b, t.analysis, t.samples.data(), n, genre, nullptr, kRate, 100.0, 0.0f, nullptr, &wb, nullptr);
    EXPECT_EQ(std::memcmp(a.values, b.values, sizeof a.values), 0);
    // Must stop the test on a mismatch, since the memcmp below reads wa.size() samples from both
    // vectors.
    ASSERT_EQ(wa.size(), wb.size());
    EXPECT_EQ(std::memcmp(wa.data(), wb.data(), wa.size() * sizeof(float)), 0);

    EXPECT_NEAR(test::ebur128Integrated(wa, kRate), -18.0, 0.1);
    EXPECT_NEAR(a[idx::kInputActiveLoudness], analysis::activeLoudness(t.analysis, t.samples, kRate), 1e-3f);
    // A gain of exactly 0 or at the 24 dB end would mean that the goal was not reached by a free
    // gain.
    EXPECT_GT(std::fabs(a[idx::kOutputGain]), 0.0f);
    EXPECT_LT(std::fabs(a[idx::kOutputGain]), 24.0f);
  }
}

}  // namespace
}  // namespace zd
