// fitWithToneLoop with the real pipeline on a synthetic voice: repeatable to the bit, the model
// dump, the stop flag.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/ToneLoop.hpp"
#include "support/EnvironmentScope.hpp"
#include "support/TestSupport.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;
constexpr double kTempo = 90.0;

struct Voice {
  std::vector<float> samples;
  analysis::TakeAnalysis analysis;
};

// The static is built on the first call and shared by the tests after that, so the voice is made
// and analysed once per process. The tests get a const reference, so none can alter the input of
// another.
const Voice& voice() {
  static const Voice v = [] {
    Voice x;
    test::VoiceOptions o;
    o.seconds = 8.0;
    x.samples = test::makeVoice(o).samples;
    x.analysis = analysis::analyzeTake(x.samples.data(), static_cast<std::int64_t>(x.samples.size()), nullptr, kRate);
    return x;
  }();
  return v;
}

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before they compare contents.
std::vector<char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ToneLoop, RepeatableToTheBitWithKeptPassAndScorecard) {
  const Voice& v = voice();
  ASSERT_TRUE(v.analysis.valid);
  const fit::IntentOffsets intent{0.3f, 0.0f, -0.2f};
  chain::Settings a, b;
  fit::fitWithToneLoop(a, v.analysis, v.samples.data(), v.samples.size(), 1, nullptr, kRate, kTempo, 3, &intent);
  fit::fitWithToneLoop(b, v.analysis, v.samples.data(), v.samples.size(), 1, nullptr, kRate, kTempo, 3, &intent);
  // Comparing bytes is stricter than comparing floats: 0.0f and -0.0f would count as different
  // here.
  EXPECT_EQ(std::memcmp(a.values, b.values, sizeof a.values), 0);
  // The kept pass counts from 1, so with three passes asked for it lies between 1 and 3.
  EXPECT_GE(a[idx::kToneLoopPass], 1.0f);
  EXPECT_LE(a[idx::kToneLoopPass], 3.0f);
  EXPECT_GE(a[idx::kToneLoopMiss], 0.0f);
  EXPECT_EQ(a[idx::kScorecardValid], 1.0f);
  EXPECT_EQ(a[idx::kIntentTone], 0.3f);
}

TEST(ToneLoop, DumpsTheKeptOutputAndSkipsAnUnwritablePath) {
  const Voice& v = voice();
  ASSERT_TRUE(v.analysis.valid);
  const auto n = static_cast<std::int64_t>(v.samples.size());
  // One pass keeps the first fit, whose output the pipeline gives directly.
  chain::Settings direct;
  std::vector<float> output;
  fit::fitChain(direct, v.analysis, v.samples.data(), n, 0, nullptr, kRate, kTempo, 0.0f, nullptr, &output, nullptr);

  const std::string path = test::makeTempFolder("tone_loop_dump") + "/model.raw";
  chain::Settings dumped;
  {
    // The variable is set for this one call; the inner block ends the scope before the file is
    // read back.
    test::EnvironmentScope env("ZD_DUMP_MODEL", path);
    fit::fitWithToneLoop(dumped, v.analysis, v.samples.data(), v.samples.size(), 0, nullptr, kRate, kTempo, 1,
                         nullptr);
  }
  const std::vector<char> bytes = fileBytes(path);
  // The dump is bare 32-bit floats with no header, four bytes a sample. Both size checks must stop
  // the test on failure, because the memcmp below reads bytes.size() bytes from each buffer.
  ASSERT_EQ(bytes.size(), 4 * v.samples.size());
  ASSERT_EQ(output.size(), v.samples.size());
  EXPECT_EQ(std::memcmp(bytes.data(), output.data(), bytes.size()), 0);
  EXPECT_EQ(dumped[idx::kToneLoopPass], 1.0f);

  chain::Settings unwritable;
  {
    test::EnvironmentScope env("ZD_DUMP_MODEL", path + ".missing-folder/model.raw");
    fit::fitWithToneLoop(unwritable, v.analysis, v.samples.data(), v.samples.size(), 0, nullptr, kRate, kTempo, 1,
                         nullptr);
  }
  // A dump that cannot be written must not change the fit: the settings equal those of the run
  // that did write its file.
  EXPECT_EQ(std::memcmp(unwritable.values, dumped.values, sizeof dumped.values), 0);
}

TEST(ToneLoop, ARaisedStopLeavesEverythingUntouched) {
  const Voice& v = voice();
  ASSERT_TRUE(v.analysis.valid);
  // The flag is up before either call starts, so this covers a stop seen from the outset, not one
  // raised midway.
  const std::atomic<bool> stop{true};
  chain::Settings sentinel;
  // Neither value is one a finished fit leaves here: three passes give 1 to 3, and a valid
  // scorecard reads 1. Any write to these fields would show.
  sentinel[idx::kToneLoopPass] = 42.0f;
  sentinel[idx::kScorecardValid] = 0.5f;

  chain::Settings loop = sentinel;
  const std::string path = test::makeTempFolder("tone_loop_stop") + "/model.raw";
  test::EnvironmentScope env("ZD_DUMP_MODEL", path);
  fit::fitWithToneLoop(loop, v.analysis, v.samples.data(), v.samples.size(), 1, nullptr, kRate, kTempo, 3, nullptr,
                       &stop);
  EXPECT_EQ(std::memcmp(loop.values, sentinel.values, sizeof loop.values), 0);
  EXPECT_FALSE(std::ifstream(path).good()) << "a stopped loop dumps nothing";

  chain::Settings fitted = sentinel;
  // Starting with two samples shows whether the stopped fit clears, resizes or overwrites the
  // output; an empty vector would hide a clear.
  std::vector<float> rendered{1.0f, 2.0f};
  fit::fitChain(fitted, v.analysis, v.samples.data(), static_cast<std::int64_t>(v.samples.size()), 1, nullptr, kRate,
                kTempo, 0.0f, nullptr, &rendered, nullptr, nullptr, &stop);
  EXPECT_EQ(std::memcmp(fitted.values, sentinel.values, sizeof fitted.values), 0);
  EXPECT_EQ(rendered, (std::vector<float>{1.0f, 2.0f}));
}

}  // namespace
}  // namespace zd
