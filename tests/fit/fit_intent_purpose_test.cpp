// The intent controls heard, and a reference's esses kept: a short spoken take fitted with the
// tone loop at neutral and at the ends of tone, density and distance, and against a captured
// reference; each fit rendered through the real chain engine and measured by FFT, so the test
// sees what a listener gets rather than what the fitter believed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/SettingsLayout.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"
#include "fit/ToneLoop.hpp"
#include "fit/measure/ReferenceProfileBuilder.hpp"
#include "fit/tone/IntentToneCurve.hpp"
#include "support/SpeechBands.hpp"
#include "support/SpokenTake.hpp"
#include "support/TestSupport.hpp"
#include "tools/learn/EngineRender.hpp"

namespace zd {
namespace {

namespace idx = chain::idx;
constexpr double kRate = 48000.0;
constexpr int kGenre = 1;  // Pop / R&B

struct Take {
  std::vector<float> samples;
  analysis::TakeAnalysis analysis;
};

// Two spoken sentences (about 7 s) over a faint pink floor.
const Take& spokenTake() {
  static const Take take = [] {
    Take t;
    if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return t;
    const std::string path = test::makeSpokenTake(test::makeTempFolder("fit_intent"), 2, 0.5, 0.001);
    if (path.empty()) return t;
    t.samples = test::readMono48k(path);
    if (!t.samples.empty()) {
      t.analysis = analysis::analyzeTake(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), nullptr,
                                         kRate);
    }
    return t;
  }();
  return take;
}

// The fitted block and its dry render (sends off: the tone is the dry voice's).
struct Heard {
  chain::Settings block;
  std::vector<float> dry;
};

Heard fitAndRender(const fit::IntentOffsets& intent, int genre) {
  const Take& t = spokenTake();
  Heard h;
  fit::fitWithToneLoop(h.block, t.analysis, t.samples.data(), t.samples.size(), genre, nullptr, kRate, 90.0, 2,
                       &intent);
  chain::Settings dry = h.block;
  dry[idx::kPlateSend] = dry[idx::kEchoSend] = dry[idx::kAdtSend] = -100.0f;
  h.dry = learntool::renderThroughEngine(dry, t.samples, kRate);
  return h;
}

const Heard& heardAt(float tone, float density, float distance, int genre = kGenre) {
  static std::map<std::vector<float>, Heard> cache;
  const std::vector<float> key{tone, density, distance, static_cast<float>(genre)};
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, fitAndRender({tone, density, distance}, genre)).first;
  return found->second;
}

// Third-octave levels (dB) on the 24 centres of the intent curve, over the whole render in
// Hann-windowed stretches.
std::vector<double> thirdOctaveLevels(const std::vector<float>& x) {
  std::vector<test::Stretch> stretches;
  for (std::size_t at = 0; at + 8192 <= x.size(); at += 4096) stretches.push_back({at, 8192});
  std::vector<test::Band> bands;
  for (const float c : kThirdOctaveCentres) bands.push_back({c * std::pow(2.0, -1.0 / 6.0), c * std::pow(2.0, 1.0 / 6.0)});
  std::vector<double> e = test::bandEnergies(x, stretches, bands, kRate);
  for (double& v : e) v = 10.0 * std::log10(v);
  return e;
}

// Per centre, the level of b minus that of a, with both aligned on their 500 Hz .. 2 kHz mean
// (the intent curve is level there on average, and the output gain is a separate matter).
std::vector<double> toneChange(const std::vector<float>& a, const std::vector<float>& b) {
  const std::vector<double> la = thirdOctaveLevels(a), lb = thirdOctaveLevels(b);
  double align = 0.0;
  int n = 0;
  for (int k = 0; k < kThirdOctavePoints; ++k) {
    if (kThirdOctaveCentres[k] >= 500.0f && kThirdOctaveCentres[k] <= 2000.0f) {
      align += lb[k] - la[k];
      ++n;
    }
  }
  align /= n;
  std::vector<double> d(kThirdOctavePoints);
  for (int k = 0; k < kThirdOctavePoints; ++k) d[k] = lb[k] - la[k] - align;
  return d;
}

double meanOver(const std::vector<double>& v, float lowHz, float highHz) {
  double s = 0.0;
  int n = 0;
  for (int k = 0; k < kThirdOctavePoints; ++k) {
    if (kThirdOctaveCentres[k] >= lowHz && kThirdOctaveCentres[k] <= highHz) {
      s += v[k];
      ++n;
    }
  }
  return s / n;
}

// Level spread of the voice: the 90th minus the 10th percentile of 50 ms block levels (dB) over
// the blocks within 30 dB of the loudest.
double levelSpread(const std::vector<float>& x) {
  std::vector<double> levels;
  constexpr std::size_t kBlock = 2400;
  for (std::size_t at = 0; at + kBlock <= x.size(); at += kBlock) {
    double e = 1e-20;
    for (std::size_t i = at; i < at + kBlock; ++i) e += static_cast<double>(x[i]) * x[i];
    levels.push_back(10.0 * std::log10(e / kBlock));
  }
  const double top = *std::max_element(levels.begin(), levels.end());
  std::vector<double> loud;
  for (const double l : levels) {
    if (l > top - 30.0) loud.push_back(l);
  }
  std::sort(loud.begin(), loud.end());
  return loud[loud.size() * 9 / 10] - loud[loud.size() / 10];
}

TEST(FitIntentHeard, ToneTiltsTheRenderedVoice) {
  const Take& t = spokenTake();
  if (t.samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  // Pop, and Hip-Hop, whose check lets a pass land up to 2.5 dB off the target: an intent
  // fitted pass by pass on its own then kept another pass than the plain fit.
  for (const int genre : {kGenre, 0}) {
    const Heard& neutral = heardAt(0.0f, 0.0f, 0.0f, genre);
    for (const float tone : {1.0f, -1.0f}) {
      SCOPED_TRACE(testing::Message() << "genre " << genre << ", tone " << tone);
      const fit::IntentOffsets intent{tone, 0.0f, 0.0f};
      float curve[kThirdOctavePoints];
      ASSERT_TRUE(fit::intentToneCurve(&intent, curve));
      const std::vector<double> wanted(curve, curve + kThirdOctavePoints);
      const std::vector<double> d = toneChange(neutral.dry, heardAt(tone, 0.0f, 0.0f, genre).dry);
      // 2 .. 8 kHz moves by at least two thirds of what the curve asks, each point of it by half
      // to one and a half times its curve point, and every point from 1.25 kHz up the curve's way.
      std::printf("genre %d, tone %+.0f: 2-8 kHz %+.2f dB (curve %+.2f), 100-200 Hz %+.2f dB (curve %+.2f)\n", genre, tone,
                  meanOver(d, 2000, 8000), meanOver(wanted, 2000, 8000), meanOver(d, 100, 200),
                  meanOver(wanted, 100, 200));
      EXPECT_GE(tone * meanOver(d, 2000, 8000), 2.0 / 3.0 * tone * meanOver(wanted, 2000, 8000));
      for (int k = 11; k <= 19; ++k) {
        EXPECT_GT(tone * d[k], 0.0) << kThirdOctaveCentres[k] << " Hz";
        if (k < 13) continue;
        EXPECT_GE(tone * d[k], 0.5 * tone * wanted[k]) << kThirdOctaveCentres[k] << " Hz";
        EXPECT_LE(tone * d[k], 1.5 * tone * wanted[k]) << kThirdOctaveCentres[k] << " Hz";
      }
      // And 100 .. 200 Hz the other way, by at least half the curve there.
      EXPECT_LE(tone * meanOver(d, 100, 200), 0.5 * tone * meanOver(wanted, 100, 200));
    }
  }
}

TEST(FitIntentHeard, DistancePullsThePresenceDownAndTheSendsUp) {
  const Take& t = spokenTake();
  if (t.samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const Heard& neutral = heardAt(0.0f, 0.0f, 0.0f);
  for (const float distance : {1.0f, -1.0f}) {
    SCOPED_TRACE(distance);
    const fit::IntentOffsets intent{0.0f, 0.0f, distance};
    float curve[kThirdOctavePoints];
    ASSERT_TRUE(fit::intentToneCurve(&intent, curve));
    const std::vector<double> wanted(curve, curve + kThirdOctavePoints);
    const Heard& moved = heardAt(0.0f, 0.0f, distance);
    const std::vector<double> d = toneChange(neutral.dry, moved.dry);
    // The presence region (-2 dB per unit) moves by at least half of it.
    std::printf("distance %+.0f: 2-5 kHz %+.2f dB (curve %+.2f)\n", distance, meanOver(d, 2000, 5000),
                meanOver(wanted, 2000, 5000));
    EXPECT_LE(distance * meanOver(d, 2000, 5000), 0.5 * distance * meanOver(wanted, 2000, 5000));
    // The plate and echo sends come up by 3 and 2 dB per unit (their calibration keeps the step).
    EXPECT_NEAR(moved.block[idx::kPlateSend] - neutral.block[idx::kPlateSend], 3.0f * distance, 0.5f);
    EXPECT_NEAR(moved.block[idx::kEchoSend] - neutral.block[idx::kEchoSend], 2.0f * distance, 0.5f);
  }
}

TEST(FitIntentHeard, DensityNarrowsTheVoicesLevelSpread) {
  const Take& t = spokenTake();
  if (t.samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const double dense = levelSpread(heardAt(0.0f, 1.0f, 0.0f).dry);
  const double neutral = levelSpread(heardAt(0.0f, 0.0f, 0.0f).dry);
  const double open = levelSpread(heardAt(0.0f, -1.0f, 0.0f).dry);
  std::printf("level spread: density +1 %.2f, neutral %.2f, density -1 %.2f dB\n", dense, neutral, open);
  EXPECT_LT(dense, neutral - 0.3);
  EXPECT_GT(open, neutral + 0.3);
}

// The take's copy the fit hands back stays in step with the take, as the engine's compensated
// output is: every stage with a look-ahead or latency has its delay taken out.
TEST(FitIntentHeard, TheFittedCopyKeepsInStepWithTheTake) {
  const Take& t = spokenTake();
  if (t.samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  chain::Settings block;
  std::vector<float> w;
  fit::fitChain(block, t.analysis, t.samples.data(), static_cast<std::int64_t>(t.samples.size()), kGenre, nullptr,
                kRate, 90.0, 0.0f, nullptr, &w, nullptr);
  ASSERT_EQ(w.size(), t.samples.size());
  int best = 0;
  double bestSum = -1e300;
  for (int lag = -40; lag <= 400; ++lag) {
    double sum = 0.0;
    for (std::size_t i = 1000; i + 1000 < t.samples.size(); i += 2) sum += static_cast<double>(t.samples[i]) * w[i + lag];
    if (sum > bestSum) {
      bestSum = sum;
      best = lag;
    }
  }
  EXPECT_LE(std::abs(best), 2) << "the copy lags the take by " << best << " samples";
}

// A sound file made from another by sox effects, read back as mono floats.
std::vector<float> soxed(const std::string& in, const std::string& out, const std::string& effects) {
  if (test::runCommand("sox -R " + test::quoted(in) + " -b 32 -e floating-point " + test::quoted(out) + " " +
                       effects) != 0) {
    return {};
  }
  return test::readMono48k(out);
}

// Ess vs voice by FFT: the `share` percentile (by default the 95th, the strongest esses) of the
// level of essLowHz .. essHighHz (by default the 6.3 .. 8 kHz third-octaves) over the Sibilant
// frames minus the median 200 Hz .. 5 kHz level of the Voiced frames (the classes of a).
double essVsVoiceByFft(const std::vector<float>& x, const analysis::TakeAnalysis& a, double essLowHz = 6300.0 / 1.122,
                       double essHighHz = 8000.0 * 1.122, double share = 0.95) {
  std::vector<double> ess, voice;
  for (std::size_t i = 0; i < a.frameClasses.size(); ++i) {
    const std::size_t from = i * static_cast<std::size_t>(a.hop);
    if (from + static_cast<std::size_t>(a.frameLength) > x.size()) break;
    const auto cls = static_cast<analysis::FrameClass>(a.frameClasses[i]);
    if (cls != analysis::FrameClass::Sibilant && cls != analysis::FrameClass::Voiced) continue;
    const test::Spectrum s = test::spectrumOf(x, from, static_cast<std::size_t>(a.frameLength), kRate);
    if (cls == analysis::FrameClass::Sibilant) {
      ess.push_back(10.0 * std::log10(s.band(essLowHz, essHighHz)));
    } else {
      voice.push_back(10.0 * std::log10(s.band(200.0, 5000.0)));
    }
  }
  if (ess.size() < 5 || voice.size() < 10) return -99.0;
  std::sort(ess.begin(), ess.end());
  std::sort(voice.begin(), voice.end());
  return ess[static_cast<std::size_t>(share * static_cast<double>(ess.size() - 1))] - voice[(voice.size() - 1) / 2];
}

// A take with harsh esses (+9 dB around 7 kHz) fitted against a reference of the same voice
// without them keeps its esses where the reference has them, not deeper.
TEST(FitReferenceEss, EssesLandWhereTheReferenceHasThem) {
  if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) GTEST_SKIP() << "espeak-ng or sox missing";
  const std::string dir = test::makeTempFolder("fit_reference_ess");
  const std::string spoken = test::makeSpokenTake(dir, 3, 0.5, 0.001);
  ASSERT_FALSE(spoken.empty());
  const std::vector<float> take = soxed(spoken, dir + "/harsh.wav", "equalizer 7000 0.7q 9");
  const std::vector<float> reference = soxed(spoken, dir + "/reference.wav", "gain -2");
  ASSERT_FALSE(take.empty());
  ASSERT_FALSE(reference.empty());
  const auto takeAnalysis = analysis::analyzeTake(take.data(), static_cast<std::int64_t>(take.size()), nullptr, kRate);
  const auto refAnalysis =
      analysis::analyzeTake(reference.data(), static_cast<std::int64_t>(reference.size()), nullptr, kRate);
  fit::ReferenceProfile profile;
  fit::buildReferenceProfile(profile, refAnalysis, reference.data(), reference.size(), kRate);
  ASSERT_TRUE(profile.valid());

  chain::Settings block;
  const fit::IntentOffsets neutral{};
  fit::fitWithToneLoop(block, takeAnalysis, take.data(), take.size(), kGenre, &profile, kRate, 90.0, 2, &neutral);
  chain::Settings dry = block;
  dry[idx::kPlateSend] = dry[idx::kEchoSend] = dry[idx::kAdtSend] = -100.0f;
  const std::vector<float> out = learntool::renderThroughEngine(dry, take, kRate);

  const double wanted = essVsVoiceByFft(reference, refAnalysis);
  const double before = essVsVoiceByFft(take, takeAnalysis);
  const double after = essVsVoiceByFft(out, takeAnalysis);
  std::printf("ess vs voice: reference %.2f, take %.2f, fitted %.2f dB\n", wanted, before, after);
  ASSERT_GT(before, wanted + 5.0) << "the take's esses are not harsh enough to show anything";
  EXPECT_NEAR(after, wanted, 1.0);
}

// Brightness by FFT: the 4 .. 10 kHz band against 0.3 .. 3 kHz over the Voiced frames of a (dB).
double brightnessByFft(const std::vector<float>& x, const analysis::TakeAnalysis& a) {
  double high = 1e-30, speech = 1e-30;
  for (std::size_t i = 0; i < a.frameClasses.size(); ++i) {
    const std::size_t from = i * static_cast<std::size_t>(a.hop);
    if (from + static_cast<std::size_t>(a.frameLength) > x.size()) break;
    if (static_cast<analysis::FrameClass>(a.frameClasses[i]) != analysis::FrameClass::Voiced) continue;
    const test::Spectrum s = test::spectrumOf(x, from, static_cast<std::size_t>(a.frameLength), kRate);
    high += s.band(4000.0, 10000.0);
    speech += s.band(300.0, 3000.0);
  }
  return 10.0 * std::log10(high / speech);
}

// References that differ only by a treble shelf of +-6 dB, spoken by another voice than a take
// of half a minute: the result fitted to the brighter one is brighter, by at least half of what
// sets the references apart, and each result's typical esses (the median over the Sibilant
// frames, 4 .. 10 kHz) sit against its voice within 2 dB of where its reference's do. The
// strongest esses are no measure of this: a de-esser takes them down the most.
TEST(FitReferenceDirection, ABrighterReferenceGivesABrighterResult) {
  ZD_REQUIRE_TOOL("espeak-ng");
  ZD_REQUIRE_TOOL("sox");
  const std::string dir = test::makeTempFolder("fit_reference_direction");
  Take t;
  t.samples = test::readMono48k(test::makeSpokenTake(dir, 6, 1.0, 0.001));
  ASSERT_FALSE(t.samples.empty());
  t.analysis = analysis::analyzeTake(t.samples.data(), static_cast<std::int64_t>(t.samples.size()), nullptr, kRate);
  const std::string otherDir = test::makeTempFolder("fit_reference_other");
  const std::string other = test::makeSpokenTake(otherDir, 4, 0.7, 0.001, "en-gb");
  ASSERT_FALSE(other.empty());
  struct Side {
    const char* name;
    std::vector<float> reference;
    double brightness = 0.0, ess = 0.0, resultBrightness = 0.0, resultEss = 0.0;
  };
  Side sides[2] = {{"bright", soxed(other, dir + "/bright.wav", "treble +6")},
                   {"dark", soxed(other, dir + "/dark.wav", "treble -6")}};
  for (Side& side : sides) {
    ASSERT_FALSE(side.reference.empty());
    const analysis::TakeAnalysis refAnalysis = analysis::analyzeTake(
        side.reference.data(), static_cast<std::int64_t>(side.reference.size()), nullptr, kRate);
    fit::ReferenceProfile profile;
    fit::buildReferenceProfile(profile, refAnalysis, side.reference.data(), side.reference.size(), kRate);
    ASSERT_TRUE(profile.valid());
    chain::Settings block;
    const fit::IntentOffsets neutral{};
    fit::fitWithToneLoop(block, t.analysis, t.samples.data(), t.samples.size(), kGenre, &profile, kRate, 90.0, 2,
                         &neutral);
    chain::Settings dry = block;
    dry[idx::kPlateSend] = dry[idx::kEchoSend] = dry[idx::kAdtSend] = -100.0f;
    const std::vector<float> out = learntool::renderThroughEngine(dry, t.samples, kRate);
    side.brightness = brightnessByFft(side.reference, refAnalysis);
    side.ess = essVsVoiceByFft(side.reference, refAnalysis, 4000.0, 10000.0, 0.5);
    side.resultBrightness = brightnessByFft(out, t.analysis);
    side.resultEss = essVsVoiceByFft(out, t.analysis, 4000.0, 10000.0, 0.5);
    std::printf("%s reference: 4-10 kHz vs 0.3-3 kHz %.2f dB, typical esses vs voice %.2f dB; "
                "its result %.2f and %.2f dB\n",
                side.name, side.brightness, side.ess, side.resultBrightness, side.resultEss);
    EXPECT_NEAR(side.resultEss, side.ess, 2.0) << side.name;
  }
  const double apart = sides[0].brightness - sides[1].brightness;
  ASSERT_GT(apart, 2.0) << "the shelf does not set the references apart";
  EXPECT_GT(sides[0].resultBrightness - sides[1].resultBrightness, 0.5 * apart);
}

}  // namespace
}  // namespace zd
