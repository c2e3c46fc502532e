// Mains hum and steady whines on real speech (espeak-ng takes mixed with sox): the take
// analysis keeps the voice's pitch under a 50 or 60 Hz hum series, the fit's low cut stays
// where the clean take has it, and the hum notch bank holds a real whine but no line that
// clean speech does not have.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "fit/FitChain.hpp"
#include "fit/repair/RepairFit.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;
constexpr int kSpokenWord = 4;

struct Take {
  std::vector<float> samples;
  analysis::TakeAnalysis analysis;
};

analysis::TakeAnalysis analysed(const std::vector<float>& x) {
  return analysis::analyzeTake(x.data(), static_cast<std::int64_t>(x.size()), nullptr, kRate);
}

// A spoken take (sentences, gap seconds of pause after each, pink background amplitude);
// empty when espeak-ng or sox is missing.
Take spokenTake(const char* name, int sentences, double gap, double noise, const char* voice = "en-us") {
  Take t;
  if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return t;
  const std::string path = test::makeSpokenTake(test::makeTempFolder(name), sentences, gap, noise, voice);
  AudioBuffer audio;
  AudioFileInfo info;
  std::string error;
  if (path.empty() || !readAudioFile(path, audio, info, error, nullptr, 600.0)) return t;
  t.samples = audio.left;
  t.analysis = analysed(t.samples);
  return t;
}

// Long pauses: on this take the hum's frames outnumber the voice's.
const Take& pausedTake() {
  static const Take take = spokenTake("hum_speech_paused", 2, 2.0, 0.0003);
  return take;
}

// The spoken fixture most of the fit tests use.
const Take& plainTake() {
  static const Take take = spokenTake("hum_speech_plain", 6, 0.6, 0.0005);
  return take;
}

// A higher voice over digital silence: the quiet tails of its words end in windows that
// count as silent, and their partials stand alone there.
const Take& silentTake() {
  static const Take take = spokenTake("hum_speech_silent", 4, 1.2, 0.0, "en-us+f3");
  return take;
}

// x plus a mains series on base: harmonics 1..6 at 1/h of the fundamental's amplitude,
// together levelDb RMS.
std::vector<float> withHum(const std::vector<float>& x, double base, double levelDb) {
  double sum = 0.0;
  for (int h = 1; h <= 6; ++h) sum += 0.5 / (h * h);
  const double a1 = std::pow(10.0, levelDb / 20.0) / std::sqrt(sum);
  std::vector<float> y = x;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += a1 / h * std::sin(2.0 * std::numbers::pi * base * h * t + 0.7 * h);
    y[i] += static_cast<float>(v);
  }
  return y;
}

// x plus a steady sine of levelDb RMS.
std::vector<float> withTone(const std::vector<float>& x, double hz, double levelDb) {
  const double a = std::sqrt(2.0) * std::pow(10.0, levelDb / 20.0);
  std::vector<float> y = x;
  for (std::size_t i = 0; i < y.size(); ++i) {
    y[i] += static_cast<float>(a * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  }
  return y;
}

float fittedLowCut(const Take& t) {
  chain::Settings block;
  fit::fitChain(block, t.analysis, t.samples.data(), static_cast<std::int64_t>(t.samples.size()), kSpokenWord, nullptr,
                kRate, 100.0, 0.0f, nullptr, nullptr, nullptr);
  return block.eqBand(idx::kLowCutBand)[idx::kEqFrequency];
}

TEST(HumOnSpeech, VoicePitchAndLowCutStayWithTheVoiceUnderMainsHum) {
  const Take& clean = pausedTake();
  if (clean.samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  ASSERT_TRUE(clean.analysis.valid);
  const float cleanPitch = clean.analysis.f0Median;
  ASSERT_GT(cleanPitch, 70.0f);  // a voice, not the analysis's fallback
  const float cleanCut = fittedLowCut(clean);
  for (const double base : {50.0, 60.0}) {
    SCOPED_TRACE(base);
    Take hum;
    hum.samples = withHum(clean.samples, base, clean.analysis.voiceLevel - 30.0);
    hum.analysis = analysed(hum.samples);
    ASSERT_TRUE(hum.analysis.valid);
    EXPECT_NEAR(hum.analysis.f0Median / cleanPitch, 1.0f, 0.03f) << hum.analysis.f0Median << " Hz against "
                                                                 << cleanPitch << " Hz";
    // The hum is really there: the fit notches its series.
    chain::Settings block;
    fit::fitHumNotches(hum.analysis, hum.samples.data(), static_cast<std::int64_t>(hum.samples.size()), block, kRate);
    EXPECT_EQ(block[idx::kHumBase], static_cast<float>(base));
    const float cut = fittedLowCut(hum);
    EXPECT_LE(std::fabs(std::log2(cut / cleanCut)), 1.0f / 3.0f) << cut << " Hz against " << cleanCut << " Hz";
  }
}

TEST(HumOnSpeech, NotchesHoldRealWhinesAndNoLineCleanSpeechLacks) {
  if (plainTake().samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  struct Row {
    const char* name;
    const Take* take;
    double whineHz;  // 0: none added
  };
  const Row rows[] = {
      {"clean speech, short pauses", &plainTake(), 0.0},
      {"clean speech, long pauses", &pausedTake(), 0.0},
      {"clean higher voice, silent pauses", &silentTake(), 0.0},
      {"an 8 kHz whine 40 dB under the voice, short pauses", &plainTake(), 8000.0},
      {"an 8 kHz whine 40 dB under the voice, long pauses", &pausedTake(), 8000.0},
      {"an 8 kHz whine 40 dB under the voice, silent pauses", &silentTake(), 8000.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(row.take->analysis.valid);
    Take t;
    t.samples = row.whineHz > 0.0 ? withTone(row.take->samples, row.whineHz, row.take->analysis.voiceLevel - 40.0)
                                  : row.take->samples;
    t.analysis = analysed(t.samples);
    chain::Settings block;
    fit::fitHumNotches(t.analysis, t.samples.data(), static_cast<std::int64_t>(t.samples.size()), block, kRate);
    const int count = static_cast<int>(block[idx::kHumCount]);
    int whines = 0;
    for (int k = 0; k < count; ++k) {
      const float hz = block[idx::kHumFrequencies + k];
      if (row.whineHz > 0.0 && std::fabs(hz - row.whineHz) <= 0.01 * row.whineHz) {
        ++whines;
        EXPECT_GE(block[idx::kHumDepths + k], 20.0f);
      } else {
        ADD_FAILURE() << "a notch at " << hz << " Hz, " << block[idx::kHumDepths + k] << " dB deep";
      }
    }
    EXPECT_EQ(whines, row.whineHz > 0.0 ? 1 : 0);
  }
}

}  // namespace
}  // namespace zd
