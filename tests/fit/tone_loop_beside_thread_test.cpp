// The tone loop's work beside its passes held to the bit against plain passes: the loop that
// starts its later passes from the first pass's opening stages, makes the high bank's probe
// beside the stages and runs each fit's breath search beside the next fit gives the block the
// same loop gives fitting every pass whole, one stage after another. On a voice with loud
// breaths the search trims, with and without an intent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/SettingsLayout.hpp"
#include "fit/FitChain.hpp"
#include "fit/Scorecard.hpp"
#include "fit/ToneLoop.hpp"
#include "fit/ToneLoopRules.hpp"
#include "fit/tone/IntentToneCurve.hpp"
#include "fit/tone/ToneLoopCheck.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd {
namespace {

constexpr int kGenre = 1;
constexpr double kTempo = 90.0;
constexpr double kRate = 48000.0;
namespace idx = chain::idx;

struct Voice {
  analysis::TakeAnalysis analysis;
  std::vector<float> samples;
};

// Breaths as loud as a close microphone hears them, well within the genre's reach: an 8 s
// voice whose stretches the analysis hears as breath are lifted by 12 dB, then analysed again.
Voice loudBreathVoice() {
  test::VoiceOptions options;
  options.seed = 11;
  options.seconds = 8.0;
  Voice v;
  v.samples = test::makeVoice(options).samples;
  const auto n = static_cast<std::int64_t>(v.samples.size());
  const analysis::TakeAnalysis heard = analysis::analyzeTake(v.samples.data(), n, nullptr, kRate);
  const auto hop = static_cast<std::size_t>(heard.hop);
  for (std::size_t f = 0; f < heard.frameClasses.size(); ++f) {
    if (heard.frameClasses[f] != analysis::classByte(analysis::FrameClass::Breath)) continue;
    for (std::size_t i = f * hop; i < std::min(v.samples.size(), (f + 1) * hop); ++i) v.samples[i] *= 4.0f;
  }
  v.analysis = analysis::analyzeTake(v.samples.data(), n, nullptr, kRate);
  return v;
}

const Voice& voice() {
  static const Voice v = loudBreathVoice();
  return v;
}

// Every pass the whole pipeline in its order, nothing kept from one pass for the next.
class PlainPasses final : public fit::ToneLoopRunner {
 public:
  PlainPasses(const Voice& v, const fit::IntentOffsets& intent, const float* curve)
      : v_(v), intent_(intent), curve_(curve) {}

  bool fit(chain::Settings& block, float makeupCarry, const float* toneOffsets, std::vector<float>& output) override {
    fit::fitChain(block, v_.analysis, v_.samples.data(), static_cast<std::int64_t>(v_.samples.size()), kGenre, nullptr,
                  kRate, kTempo, makeupCarry, toneOffsets, &output, &intent_);
    ++fits;
    return true;
  }
  float check(chain::Settings& block, const std::vector<float>& output,
              float (&corrections)[kThirdOctavePoints]) override {
    return fit::checkToneLoop(v_.analysis, output, kGenre, nullptr, block, corrections, kRate, curve_);
  }

  int fits = 0;

 private:
  const Voice& v_;
  fit::IntentOffsets intent_;
  const float* curve_;
};

// The plain passes with no intent, then (with one) the intent's pass from the kept one.
chain::Settings plainLoop(const Voice& v, const fit::IntentOffsets* intent, int& fits) {
  PlainPasses runner(v, fit::IntentOffsets{}, nullptr);
  chain::Settings out;
  std::vector<float> kept;
  fit::ToneLoopStart start;
  EXPECT_TRUE(fit::runToneLoop(out, kept, 3, runner, &start));
  fits = runner.fits;
  if (intent != nullptr) {
    float curveValues[kThirdOctavePoints];
    const float* curve = fit::intentToneCurve(intent, curveValues) ? curveValues : nullptr;
    PlainPasses intended(v, *intent, curve);
    EXPECT_TRUE(fit::runIntentPass(out, kept, start, intended));
    fits += intended.fits;
  }
  fit::scoreFit(v.analysis, v.samples.data(), v.samples.size(), kept, kGenre, nullptr, kRate, out);
  return out;
}

TEST(ToneLoopBeside, TheLoopGivesTheBlockOfPlainPassesToTheBit) {
  const Voice& v = voice();
  ASSERT_TRUE(v.analysis.valid);
  const fit::IntentOffsets tilt{0.4f, 0.2f, -0.3f};
  for (const fit::IntentOffsets* intent : {static_cast<const fit::IntentOffsets*>(nullptr), &tilt}) {
    SCOPED_TRACE(intent != nullptr ? "with an intent" : "neutral");
    int plainFits = 0;
    const chain::Settings plain = plainLoop(v, intent, plainFits);
    // The fixture shows the shared work: a corrected pass ran, and the breath search trimmed.
    ASSERT_GE(plainFits, 2);
    ASSERT_GT(plain[idx::kBreathDepth], 0.0f);

    chain::Settings loop;
    fit::ToneLoopTimes times;
    fit::fitWithToneLoop(loop, v.analysis, v.samples.data(), v.samples.size(), kGenre, nullptr, kRate, kTempo, 3,
                         intent, nullptr, &times);
    EXPECT_EQ(times.fits, plainFits);
    EXPECT_EQ(loop[idx::kBreathDepth], plain[idx::kBreathDepth]);
    EXPECT_EQ(loop[idx::kToneLoopPass], plain[idx::kToneLoopPass]);
    EXPECT_EQ(std::memcmp(loop.values, plain.values, sizeof loop.values), 0);
  }
}

}  // namespace
}  // namespace zd
