// The pipeline steps that act on real takes: the boom and mud build-up cuts, the low-mids
// figure before and after, the take analysis of the collected voiced audio and the noise
// profile of a take with mains hum. Levels are measured by sox on the files, not taken
// from the code's own curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VoraPrepareFixtures.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/file/WavWriter.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"
#include "zuzo/sound/HumNotches.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Noise.hpp"

namespace zd::prep {
namespace {

// The spoken take of the preparation tests, made once per folder name.
std::string spokenTake(const std::string& name, int sentences, double gap, double noise) {
  return test::makeSpokenTake(test::makeTempFolder(name), sentences, gap, noise);
}

// sox run on `in` with `effects`, written next to it; "" when sox failed.
std::string soxed(const std::string& in, const std::string& tag, const std::string& effects) {
  const std::string out = in.substr(0, in.size() - 4) + "-" + tag + ".wav";
  if (test::runCommand("sox -R '" + in + "' -b 32 -e floating-point '" + out + "' " + effects) != 0) return {};
  return out;
}

// RMS level in dB of a file through sox's sinc band-pass.
double bandRmsDb(const std::string& path, const std::string& band) {
  const std::string text = test::captureCommand("sox '" + path + "' -n sinc " + band + " stats 2>&1");
  const std::size_t at = text.find("RMS lev dB");
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + 10, nullptr);
}

// The low band over the presence band, in dB.
double lowOverMidDb(const std::string& path, const std::string& low) { return bandRmsDb(path, low) - bandRmsDb(path, "1000-4000"); }

struct Prepared {
  std::unique_ptr<Session> session;
  Result result;
  std::string output;  // the prepared take as a file
};

Prepared prepareFile(const std::string& path, const Settings& settings = Settings{}) {
  Prepared p;
  AudioBuffer take;
  if (!test::readTake(path, take)) return p;
  auto session = std::make_unique<Session>();
  std::string message;
  if (!analyzeTake(*session, take, message, Progress{})) return p;
  if (!prepareTake(*session, settings, p.result, Progress{})) return p;
  p.output = path.substr(0, path.size() - 4) + "-prepared.wav";
  if (!writeWavFile(p.output, p.result.audio, 32, message)) p.output.clear();
  p.session = std::move(session);
  return p;
}

TEST(VoraPrepareBuildUps, BoostedBoomAndMudAreCutWhereTheyStandOut) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string plain = spokenTake("buildups", 16, 0.8, 0.0005);
  ASSERT_FALSE(plain.empty());

  struct Case {
    const char* what;
    const char* boost;  // sox effect
    const char* band;   // where the boost sits, for sox's measure
    bool boom;          // which cut must act
  };
  const Case cases[] = {
      {"boom", "equalizer 220 1.0o 9", "150-320", true},
      {"mud", "equalizer 480 1.0o 9", "380-600", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string boosted = soxed(plain, c.what, std::string(c.boost) + " gain -9");
    ASSERT_FALSE(boosted.empty());
    const Prepared p = prepareFile(boosted);
    ASSERT_TRUE(p.session != nullptr && !p.output.empty());
    const Report& r = p.result.report;
    if (c.boom) {
      const float fb = r.boomHz;
      EXPECT_GE(fb, 140.0f);
      EXPECT_LE(fb, 320.0f);
      EXPECT_LT(std::fabs(std::log2(fb / std::clamp(1.5f * p.session->lowEnd.f0, 140.0f, 320.0f))), 1.0f / 3.0f);
      EXPECT_GT(r.boomCutDb, 0.3f);
    } else {
      EXPECT_GT(r.mudHz, 0.0f);
      EXPECT_GT(r.mudCutDb, 0.3f);
    }
    // The boosted band comes down against the presence band.
    EXPECT_LT(lowOverMidDb(p.output, c.band), lowOverMidDb(boosted, c.band) - 0.3) << r.boomCutDb << " " << r.mudCutDb;
  }

  const Prepared unboosted = prepareFile(plain);
  ASSERT_TRUE(unboosted.session != nullptr);
  // A natural take keeps its bands: its cuts act only on the moments a band jumps above
  // its own typical excess, which sox hardly sees over the whole take.
  ASSERT_FALSE(unboosted.output.empty());
  for (const char* band : {"150-320", "380-600"}) {
    SCOPED_TRACE(band);
    EXPECT_NEAR(lowOverMidDb(unboosted.output, band), lowOverMidDb(plain, band), 0.3);
  }
}

TEST(VoraPrepareLowMids, BeforeAndAfterShowTheChangeTheCutsMade) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string plain = spokenTake("lowmids", 16, 0.8, 0.0005);
  ASSERT_FALSE(plain.empty());
  const std::string boosted = soxed(plain, "300", "equalizer 300 1.0o 9 gain -9");
  ASSERT_FALSE(boosted.empty());

  const Prepared p = prepareFile(boosted);
  ASSERT_TRUE(p.session != nullptr && !p.output.empty());
  const LowEndProfile& lowEnd = p.session->lowEnd;
  ASSERT_TRUE(lowEnd.bandFound);
  const Measures& before = p.result.report.before;
  const Measures& after = p.result.report.after;
  EXPECT_NE(before.lowMids, 0.0f);
  EXPECT_NE(after.lowMids, 0.0f);
  // The figure moves as far as sox sees the low-mid band move against the mid band.
  char lowBand[64];
  std::snprintf(lowBand, sizeof lowBand, "%.0f-%.0f", lowEnd.bandLoHz, lowEnd.bandHiHz);
  const auto lowOverBody = [&](const std::string& f) { return bandRmsDb(f, lowBand) - bandRmsDb(f, "630-2500"); };
  const double soxChange = lowOverBody(p.output) - lowOverBody(boosted);
  EXPECT_LT(soxChange, -0.5);
  EXPECT_NEAR(after.lowMids - before.lowMids, soxChange, 1.5);

  // With de-mud off the low mids are still measured; a take with no voice has no figure.
  Settings off;
  off.demud = 0.0f;
  const Prepared untouched = prepareFile(boosted, off);
  ASSERT_TRUE(untouched.session != nullptr);
  EXPECT_NE(untouched.result.report.before.lowMids, 0.0f);
  EXPECT_NEAR(untouched.result.report.after.lowMids, untouched.result.report.before.lowMids, 1.0f);
}

TEST(VoraPrepareTakeAnalysis, LongSilencesDoNotChangeWhatTheAnalysisHears) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string tight = spokenTake("voiced-tight", 10, 0.6, 0.0003);
  const std::string loose = spokenTake("voiced-loose", 10, 6.0, 0.0003);
  ASSERT_FALSE(tight.empty());
  ASSERT_FALSE(loose.empty());
  const Prepared a = prepareFile(tight);
  const Prepared b = prepareFile(loose);
  ASSERT_TRUE(a.session != nullptr && b.session != nullptr);
  const analysis::TakeAnalysis& ta = a.session->takeAnalysis;
  const analysis::TakeAnalysis& tb = b.session->takeAnalysis;
  ASSERT_TRUE(ta.valid && tb.valid);
  EXPECT_NEAR(tb.f0Median, ta.f0Median, 0.03f * ta.f0Median);
  ASSERT_EQ(ta.longTermSpectrum.size(), tb.longTermSpectrum.size());
  double diff = 0.0;
  int counted = 0;
  for (std::size_t k = 0; k < ta.bandCentres.size(); ++k) {
    if (ta.bandCentres[k] < 150.0f || ta.bandCentres[k] > 8000.0f) continue;
    diff += std::fabs(ta.longTermSpectrum[k] - tb.longTermSpectrum[k]);
    ++counted;
  }
  ASSERT_GT(counted, 0);
  EXPECT_LT(diff / counted, 1.0);
  EXPECT_NEAR(b.session->lowEnd.f0, a.session->lowEnd.f0, 0.03f * a.session->lowEnd.f0);
}

// Mains hum in the pauses: the background's steadiness is judged on the take as it comes
// in, before the hum is found and notched, so the hum's leakage into the lowest band makes
// the pauses look unsteady. The profile then comes from the quietest frames of the whole
// take and the noise reduction keeps to the shallower cap; notched first, the same pauses
// pass.
TEST(VoraPrepareHum, SteadinessIsJudgedBeforeTheHumIsNotched) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string clean = spokenTake("hum", 12, 1.0, 0.004);
  ASSERT_FALSE(clean.empty());
  // 50, 100 and 150 Hz lines, the first at twice the pink background's amplitude.
  AudioBuffer withHum;
  ASSERT_TRUE(test::readTake(clean, withHum));
  constexpr double kTwoPi = 6.283185307179586;
  for (std::size_t i = 0; i < withHum.left.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    withHum.left[i] += static_cast<float>(0.008 * std::sin(kTwoPi * 50.0 * t) + 0.0048 * std::sin(kTwoPi * 100.0 * t) +
                                          0.0032 * std::sin(kTwoPi * 150.0 * t));
  }
  const std::string hummed = clean.substr(0, clean.size() - 4) + "-hum.wav";
  std::string message;
  ASSERT_TRUE(writeWavFile(hummed, withHum, 32, message)) << message;

  const Prepared plain = prepareFile(clean);
  const Prepared humming = prepareFile(hummed);
  ASSERT_TRUE(plain.session != nullptr && humming.session != nullptr);
  const Report& rp = plain.result.report;
  const Report& rh = humming.result.report;
  EXPECT_EQ(rh.humHz, 50.0f);
  EXPECT_GE(rh.humNotches, 2);
  EXPECT_TRUE(rp.noiseProfileLearned);
  EXPECT_FLOAT_EQ(rp.noiseCutDb, 18.0f);
  EXPECT_FALSE(rh.noiseProfileLearned);
  EXPECT_TRUE(rh.backgroundUnsteady);
  EXPECT_FLOAT_EQ(rh.noiseCutDb, 6.0f);

  // The cause: the same mono mix passes the steadiness test once its notches are applied.
  AudioBuffer take;
  ASSERT_TRUE(test::readTake(hummed, take));
  removeDcAndRumble(take);
  std::vector<float> mono;
  const int block = humming.session->blockSize;
  const float gain = std::pow(10.0f, humming.session->inputGainDb / 20.0f);
  for (float& x : take.left) x *= gain;
  const auto steadyOf = [&](const AudioBuffer& audio) {
    mixToMono(audio, mono);
    std::vector<float> levels;
    blockLevelsDb(mono, block, levels);
    return estimateNoiseAndVoice(levels, &mono, block, 48000.0);
  };
  const NoiseEstimate raw = steadyOf(take);
  EXPECT_TRUE(raw.measured);
  EXPECT_FALSE(raw.steady);
  applyToneNotches(1.0f, humming.session->notches, take);
  EXPECT_TRUE(steadyOf(take).steady);
}

}  // namespace
}  // namespace zd::prep
