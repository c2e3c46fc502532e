// The fitted chain's quality bar: a spoken take with a known tone error, fitted with the tone
// loop and rendered through the real chain engine, must land at the loudness goal and measurably
// nearer the target curve, and the engine must sound as the fit measured it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/Scorecard.hpp"
#include "fit/ToneLoop.hpp"
#include "fit/tone/ToneLoopCheck.hpp"
#include "support/EnvironmentScope.hpp"
#include "support/ReferenceLoudness.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"
#include "tools/learn/EngineRender.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/AudioFile.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;
constexpr double kTempo = 90.0;

struct ColouredTake {
  std::vector<float> samples;
  analysis::TakeAnalysis analysis;
};

// About 20 s of espeak-ng speech, +6 dB at 300 Hz and +8 dB at 4 kHz (sox bells, Q 1), at
// -30 dBFS RMS.
const ColouredTake& colouredTake() {
  static const ColouredTake take = [] {
    ColouredTake t;
    if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return t;
    const std::string dir = test::makeTempFolder("fit_end_to_end");
    const std::string spoken = test::makeSpokenTake(dir, 6, 0.6, 0.0005);
    if (spoken.empty()) return t;
    const std::string coloured = dir + "/coloured.wav";
    if (test::runCommand("sox -R " + test::quoted(spoken) + " -b 32 -e floating-point " + test::quoted(coloured) +
                         " gain -12 equalizer 300 1q 6 equalizer 4000 1q 8") != 0) {
      return t;
    }
    AudioBuffer audio;
    AudioFileInfo info;
    std::string error;
    if (!readAudioFile(coloured, audio, info, error, nullptr, 1200.0)) return t;
    t.samples = audio.left;
    double sum = 0.0;
    for (const float s : t.samples) sum += static_cast<double>(s) * s;
    const double gain = std::pow(10.0, -30.0 / 20.0) / std::sqrt(sum / static_cast<double>(t.samples.size()));
    for (float& s : t.samples) s = static_cast<float>(s * gain);
    t.analysis =
        analysis::analyzeTake(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), nullptr, kRate);
    return t;
  }();
  return take;
}

std::vector<float> rawFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// The mean of a spectrum over its band centres within [c / 1.122, c x 1.122]; false when none.
bool bandAverage(const analysis::TakeAnalysis& a, double c, double& out) {
  const std::vector<float>& s = a.toneSpectrum.empty() ? a.longTermSpectrum : a.toneSpectrum;
  double sum = 0.0;
  int n = 0;
  for (std::size_t i = 0; i < std::min(s.size(), a.bandCentres.size()); ++i) {
    if (a.bandCentres[i] >= c / 1.122 && a.bandCentres[i] <= c * 1.122) {
      sum += s[i];
      ++n;
    }
  }
  if (n == 0) return false;
  out = sum / n;
  return true;
}

struct Deviation {
  double worst = 0.0;
  double at = 0.0;
};

// The largest |third-octave average - curve| after the 500..2000 Hz alignment, 200 Hz up to
// min(upper limit, 10 kHz).
Deviation worstDeviation(const analysis::TakeAnalysis& heard, const float* curve, double upper) {
  double align = 0.0;
  int n = 0;
  for (int k = 0; k < kThirdOctavePoints; ++k) {
    double v;
    if (kThirdOctaveCentres[k] >= 500.0f && kThirdOctaveCentres[k] <= 2000.0f && bandAverage(heard, kThirdOctaveCentres[k], v)) {
      align += v - curve[k];
      ++n;
    }
  }
  align /= std::max(n, 1);
  Deviation d;
  for (int k = 0; k < kThirdOctavePoints; ++k) {
    const double c = kThirdOctaveCentres[k];
    double v;
    if (c < 200.0 || c > std::min(upper, 10000.0) || !bandAverage(heard, c, v)) continue;
    const double dev = std::fabs(v - align - curve[k]);
    if (dev > d.worst) d = {dev, c};
  }
  return d;
}

struct Gap {
  double worst = 0.0;  // dB
  double at = 0.0;     // Hz
};

// The largest difference of third-octave levels, 150 Hz .. 8 kHz.
Gap levelGap(const analysis::TakeAnalysis& a, const analysis::TakeAnalysis& b) {
  Gap g;
  for (int k = 0; k < kThirdOctavePoints; ++k) {
    const double c = kThirdOctaveCentres[k];
    double x, y;
    if (c < 150.0 || c > 8000.0 || !bandAverage(a, c, x) || !bandAverage(b, c, y)) continue;
    if (std::fabs(x - y) > g.worst) g = {std::fabs(x - y), c};
  }
  return g;
}

// One engine stage taken out of a block.
struct StageOff {
  std::string name;
  void (*apply)(chain::Settings&, int);
  int arg;
};

std::vector<StageOff> engineStages() {
  std::vector<StageOff> stages;
  for (int band = 0; band < idx::kEqBandCount; ++band) {
    stages.push_back({"EQ band " + std::to_string(band),
                      [](chain::Settings& s, int b) { s[idx::eqField(b, idx::kEqOn)] = 0.0f; }, band});
  }
  const auto set = [](chain::Settings& s, int i) { s[i] = i == idx::kComp1Ratio || i == idx::kComp2Ratio ||
                                                                  i == idx::kDeEsser1Ratio
                                                              ? 1.0f
                                                              : 0.0f; };
  stages.push_back({"cleanup", set, idx::kCleanupRange});
  stages.push_back({"rider", set, idx::kRiderRange});
  stages.push_back({"plosive guard", set, idx::kPlosiveRange});
  stages.push_back({"comp 1", set, idx::kComp1Ratio});
  stages.push_back({"comp 2", set, idx::kComp2Ratio});
  stages.push_back({"de-esser 1", set, idx::kDeEsser1Ratio});
  stages.push_back({"de-esser 2", set, idx::kDeEsser2Range});
  stages.push_back({"saturation", set, idx::kSaturationMix});
  stages.push_back({"band banks", set, idx::kBanksOn});
  stages.push_back({"spectral", set, idx::kSpectralOn});
  return stages;
}

// The engine stage whose removal brings the render nearest the fit's own output: the stage
// that sounds other in the engine than in the fit.
std::string stageMakingTheGap(const ColouredTake& t, const chain::Settings& block,
                              const analysis::TakeAnalysis& keptAnalysis) {
  const auto n = static_cast<std::int64_t>(t.samples.size());
  std::string best = "none";
  double smallest = 1e9;
  for (const StageOff& stage : engineStages()) {
    chain::Settings off = block;
    stage.apply(off, stage.arg);
    if (std::memcmp(off.values, block.values, sizeof off.values) == 0) continue;  // off already
    const std::vector<float> render = learntool::renderThroughEngine(off, t.samples, kRate);
    const analysis::TakeAnalysis a = analysis::analyzeTake(render.data(), n, &t.analysis.frameClasses, kRate);
    const double gap = levelGap(a, keptAnalysis).worst;
    if (gap < smallest) {
      smallest = gap;
      best = stage.name;
    }
  }
  return best;
}

// One genre row's fit of the coloured take, checked on the engine's render.
void expectQualityBar(int genre) {
  const ColouredTake& t = colouredTake();
  ASSERT_FALSE(t.samples.empty());
  ASSERT_TRUE(t.analysis.valid);
  const auto n = static_cast<std::int64_t>(t.samples.size());
  {
    const std::string dump = test::makeTempFolder("fit_end_to_end_model") + "/kept.raw";
    chain::Settings block;
    {
      test::EnvironmentScope env("ZD_DUMP_MODEL", dump);
      fit::fitWithToneLoop(block, t.analysis, t.samples.data(), t.samples.size(), genre, nullptr, kRate, kTempo, 0,
                           nullptr);
    }
    const std::vector<float> kept = rawFloats(dump);
    ASSERT_EQ(kept.size(), t.samples.size());
    const std::vector<float> render = learntool::renderThroughEngine(block, t.samples, kRate);
    ASSERT_EQ(render.size(), t.samples.size());

    // Loudness: the render where the fit put it, and the fit at its goal.
    const float loudness = analysis::activeLoudness(t.analysis, render, kRate);
    EXPECT_NEAR(loudness, block[idx::kOutputActiveLoudness], 1.0f);
    if (std::fabs(block[idx::kOutputGain]) < 24.0f) {
      EXPECT_NEAR(test::ebur128Integrated(render, kRate), -18.0, 0.5);
    }

    // Tone: nearer the curve than the take, and as near as the fit measured. The bar is 0.75 x
    // the take's figure: espeak-ng speaks at 22.05 kHz, so the take has next to nothing above
    // 5 kHz, and the air bands stop at their lift limits well short of the curve there.
    fit::Scorecard heard;
    fit::measureScorecard(heard, t.analysis, render.data(), n, genre, nullptr, kRate, false);
    const float takeTone = block[idx::scoreTake(idx::kScoreTone)];
    const float fitTone = block[idx::scoreOutput(idx::kScoreTone)];
    const float renderTone = heard.figures[idx::kScoreTone];
    EXPECT_LE(renderTone, 0.75f * takeTone);
    EXPECT_LE(renderTone, takeTone - 2.0f);
    EXPECT_NEAR(renderTone, fitTone, 1.5f);

    const analysis::TakeAnalysis renderAnalysis = analysis::analyzeTake(render.data(), n, &t.analysis.frameClasses, kRate);
    const analysis::TakeAnalysis keptAnalysis = analysis::analyzeTake(kept.data(), n, &t.analysis.frameClasses, kRate);
    ASSERT_TRUE(renderAnalysis.valid && keptAnalysis.valid);
    const Deviation worst =
        worstDeviation(renderAnalysis, fit::genreProfileFor(genre).toneCurve, renderAnalysis.upperLimit);
    chain::Settings copy = block;
    float corrections[kThirdOctavePoints];
    const float renderMiss = fit::checkToneLoop(t.analysis, render, genre, nullptr, copy, corrections, kRate, nullptr);
    EXPECT_NEAR(renderMiss, block[idx::kToneLoopMiss], 0.5f);

    // The engine sounds as the fit's own renders: third-octave levels within 1 dB.
    const Gap gap = levelGap(renderAnalysis, keptAnalysis);
    const double worstGap = gap.worst, gapAt = gap.at;
    if (worstGap > 1.0) {
      ADD_FAILURE() << "the render is " << worstGap << " dB off the fit's output at " << gapAt
                    << " Hz; the stage that makes it: " << stageMakingTheGap(t, block, keptAnalysis);
    }
    std::printf("genre %d: kept pass %.0f, miss %.2f (on the render %.2f); tone take %.2f fit %.2f render %.2f "
                "(%.2f); worst third-octave deviation %.2f dB at %.0f Hz; loudness render %.2f fit %.2f; "
                "render vs kept output within %.2f dB (at %.0f Hz)\n",
                genre, block[idx::kToneLoopPass], block[idx::kToneLoopMiss], renderMiss, takeTone, fitTone,
                renderTone, takeTone > 0.0f ? renderTone / takeTone : 0.0f, worst.worst, worst.at, loudness,
                block[idx::kOutputActiveLoudness], worstGap, gapAt);
  }
}

// The diagnostic a consistency miss reports, on a band the fit never had: a further band that
// lifts 2 kHz in the engine's copy of a one-pass fit.
TEST(FitEndToEnd, AConsistencyMissNamesTheStageThatMakesIt) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const ColouredTake& t = colouredTake();
  ASSERT_TRUE(t.analysis.valid);
  const auto n = static_cast<std::int64_t>(t.samples.size());
  chain::Settings block;
  std::vector<float> fitted;
  fit::fitChain(block, t.analysis, t.samples.data(), n, 1, nullptr, kRate, kTempo, 0.0f, nullptr, &fitted, nullptr);
  const analysis::TakeAnalysis fittedAnalysis =
      analysis::analyzeTake(fitted.data(), n, &t.analysis.frameClasses, kRate);
  ASSERT_TRUE(fittedAnalysis.valid);

  const int band = idx::kFirstFurtherBand + 2;
  ASSERT_EQ(block[idx::eqField(band, idx::kEqOn)], 0.0f);
  block[idx::eqField(band, idx::kEqOn)] = 1.0f;
  block[idx::eqField(band, idx::kEqType)] = static_cast<float>(idx::kTypeBell);
  block[idx::eqField(band, idx::kEqFrequency)] = 2000.0f;
  block[idx::eqField(band, idx::kEqGain)] = 6.0f;
  block[idx::eqField(band, idx::kEqQ)] = 1.0f;
  block[idx::eqField(band, idx::kEqSlope)] = 24.0f;
  const std::vector<float> render = learntool::renderThroughEngine(block, t.samples, kRate);
  const analysis::TakeAnalysis renderAnalysis =
      analysis::analyzeTake(render.data(), n, &t.analysis.frameClasses, kRate);
  EXPECT_GT(levelGap(renderAnalysis, fittedAnalysis).worst, 1.0);
  EXPECT_EQ(stageMakingTheGap(t, block, fittedAnalysis), "EQ band " + std::to_string(band));
}

// The rows run as tests of their own, so that they may run side by side.
TEST(FitEndToEnd, PopRnbRowMeetsTheQualityBar) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  expectQualityBar(1);
}

TEST(FitEndToEnd, HipHopRowMeetsTheQualityBar) {  // the Style default
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  expectQualityBar(0);
}

}  // namespace
}  // namespace zd
