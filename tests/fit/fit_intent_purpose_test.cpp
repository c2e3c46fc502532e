// The intent controls heard: a short spoken take fitted with the tone loop at neutral and at
// the ends of tone, density and distance, each fit rendered through the real chain engine and
// measured by FFT, so the test sees what a listener gets rather than what the fitter believed.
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
#include "fit/tone/ToneLoopCheck.hpp"
#include "fit/tone/ToneSearch.hpp"
#include "fit/tone/ToneFitPlan.hpp"
#include "fit/presets/GenreProfiles.hpp"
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

Heard fitAndRender(const fit::IntentOffsets& intent) {
  const Take& t = spokenTake();
  Heard h;
  fit::fitWithToneLoop(h.block, t.analysis, t.samples.data(), t.samples.size(), kGenre, nullptr, kRate, 90.0, 2,
                       &intent);
  chain::Settings dry = h.block;
  dry[idx::kPlateSend] = dry[idx::kEchoSend] = dry[idx::kAdtSend] = -100.0f;
  h.dry = learntool::renderThroughEngine(dry, t.samples, kRate);
  return h;
}

const Heard& heardAt(float tone, float density, float distance) {
  static std::map<std::vector<float>, Heard> cache;
  const std::vector<float> key{tone, density, distance};
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, fitAndRender({tone, density, distance})).first;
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

void dump(const chain::Settings& s) {
  for (int b = 1; b <= 10; ++b) {
    const float* band = &s[idx::kEqBands + 8 * b];
    std::printf("  eq%d on %.0f type %.0f f %.0f g %+.2f q %.2f\n", b, band[0], band[1], band[2], band[3], band[4]);
  }
  std::printf("  deess f %.0f split %.0f thr %.1f range %.1f typ %.2f | ess before %.1f after %.1f\n", s[117], s[118], s[119], s[121], s[122], s[467], s[468]);
  std::printf("  deess2 f %.0f thr %.1f range %.1f\n", s[229], s[231], s[232]);
  std::printf("  tonehold range %.2f pass %.0f miss %.2f spectral on %.0f\n", s[678], s[470], s[471], s[472]);
  for (int b = 0; b < 14; ++b) std::printf("  bank%d f %.0f vthr %.1f vrange %.1f sthr %.1f srange %.1f\n", b, s[idx::bankField(b,0)], s[idx::bankField(b,2)], s[idx::bankField(b,3)], s[idx::bankField(b,5)], s[idx::bankField(b,6)]);
}

TEST(FitIntentHeard, Dump) {
  const Heard& neutral = heardAt(0.0f, 0.0f, 0.0f);
  const Heard& up = heardAt(1.0f, 0.0f, 0.0f);
  std::printf("neutral\n"); dump(neutral.block);
  std::printf("tone +1\n"); dump(up.block);
  auto planDb = [](const chain::Settings& s, double f) {
    double db = 0;
    for (int b = 1; b <= 10; ++b) {
      if (b == 7) continue;
      const float* band = &s[idx::kEqBands + 8 * b];
      if (band[0] < 0.5f) continue;
      const int type = band[1] >= 1 && band[1] < 2 ? 1 : (band[1] >= 2 && band[1] < 3 ? 2 : 0);
      db += fit::toneBandDb(type, band[2], band[4], band[3], f, kRate);
    }
    return db;
  };
  std::printf("plan diff:");
  for (int k = 0; k < 22; ++k) std::printf(" %.0f:%+.1f", kThirdOctaveCentres[k], planDb(up.block, kThirdOctaveCentres[k]) - planDb(neutral.block, kThirdOctaveCentres[k]) - (planDb(up.block, 1000) - planDb(neutral.block, 1000)));
  std::printf("\n");
  for (const char* what : {"de-esser off", "banks off", "both off"}) {
    chain::Settings a = neutral.block, b = up.block;
    for (chain::Settings* s : {&a, &b}) {
      (*s)[idx::kPlateSend] = (*s)[idx::kEchoSend] = (*s)[idx::kAdtSend] = -100.0f;
      if (what[0] != 'b' || what[1] == 'o') { (*s)[121] = 0.0f; (*s)[232] = 0.0f; }
      if (what[0] == 'b') (*s)[idx::kBanksOn] = 0.0f;
    }
    const std::vector<double> d = toneChange(learntool::renderThroughEngine(a, spokenTake().samples, kRate), learntool::renderThroughEngine(b, spokenTake().samples, kRate));
    std::printf("%s:", what);
    for (int k = 10; k < 22; ++k) std::printf(" %.0f:%+.1f", kThirdOctaveCentres[k], d[k]);
    std::printf("\n");
  }
}

TEST(FitIntentHeard, Plan) {
  const Take& t = spokenTake();
  std::printf("f0 %.0f p10 %.0f sib %.0f frames %d upper %.0f\n", t.analysis.f0Median, t.analysis.f0P10, t.analysis.sibilanceFrequency, (int)t.analysis.sibilantFrames, t.analysis.upperLimit);
  for (const float tone : {0.0f, 1.0f, -1.0f}) {
    chain::Settings s;
    s[idx::kGenre] = kGenre;
    const fit::IntentOffsets intent{tone, 0.0f, 0.0f};
    float curve[kThirdOctavePoints];
    const bool has = fit::intentToneCurve(&intent, curve);
    (void)has; s[idx::kIntentTone] = tone;
    const fit::ToneFitPlan plan = fit::planToneFit(t.analysis, fit::genreProfileFor(kGenre), nullptr, s, nullptr);
    std::printf("tone %+.0f: anchor %.2f presTop %.0f airLow %.0f\n", tone, plan.correction.anchor, plan.regions.presTop, plan.regions.airLow);
    for (const auto& b : plan.bands) std::printf("  band %d type %d f %.0f q %.2f gain %+.2f [%+.1f %+.1f]\n", b.id, b.type, b.freq, b.q, b.gain, b.minGain, b.maxGain);
    std::printf("  corr:");
    for (std::size_t k = 0; k < plan.correction.grid.size(); k += 4) std::printf(" %.0f:%+.1f", plan.correction.grid[k], plan.correction.correction[k]);
    std::printf("\n");
  }
}

TEST(FitIntentHeard, Check) {
  const Take& t = spokenTake();
  chain::Settings block;
  std::vector<float> w;
  fit::fitChain(block, t.analysis, t.samples.data(), (std::int64_t)t.samples.size(), kGenre, nullptr, kRate, 90.0, 0.0f, nullptr, &w, nullptr);
  for (const float tone : {0.0f, 1.0f, -1.0f}) {
    const fit::IntentOffsets intent{tone, 0.0f, 0.0f};
    float curve[kThirdOctavePoints];
    const bool has = fit::intentToneCurve(&intent, curve);
    float corr[kThirdOctavePoints];
    chain::Settings b = block;
    const float miss = fit::checkToneLoop(t.analysis, w, kGenre, nullptr, b, corr, kRate, has ? curve : nullptr);
    std::printf("tone %+.0f miss %.2f:", tone, miss);
    for (int k = 0; k < 24; ++k) std::printf(" %.0f:%+.1f", kThirdOctaveCentres[k], corr[k]);
    std::printf("\n");
  }
}

TEST(FitIntentHeard, ToneTiltsTheRenderedVoice) {
  const Take& t = spokenTake();
  if (t.samples.empty()) GTEST_SKIP() << "espeak-ng or sox missing";
  const Heard& neutral = heardAt(0.0f, 0.0f, 0.0f);
  for (const float tone : {1.0f, -1.0f}) {
    SCOPED_TRACE(tone);
    const Heard& moved = heardAt(tone, 0.0f, 0.0f);
    const fit::IntentOffsets intent{tone, 0.0f, 0.0f};
    float curve[kThirdOctavePoints];
    ASSERT_TRUE(fit::intentToneCurve(&intent, curve));
    const std::vector<double> d = toneChange(neutral.dry, moved.dry);
    std::vector<double> wanted(curve, curve + kThirdOctavePoints);
    for (int k = 0; k < kThirdOctavePoints; ++k) {
      std::printf("%.0f: %+.2f (curve %+.2f)\n", kThirdOctaveCentres[k], d[k], curve[k]);
    }
    std::printf("2-8k %+.2f (curve %+.2f), 100-200 %+.2f (curve %+.2f)\n", meanOver(d, 2000, 8000),
                meanOver(wanted, 2000, 8000), meanOver(d, 100, 200), meanOver(wanted, 100, 200));
  }
}

}  // namespace
}  // namespace zd

// ---- reference experiment
namespace zd {
namespace {

std::vector<float> soxed(const std::string& in, const std::string& dir, const std::string& name, const std::string& effects) {
  const std::string out = dir + "/" + name + ".wav";
  if (test::runCommand("sox -R '" + in + "' -b 32 -e floating-point '" + out + "' " + effects) != 0) return {};
  return test::readMono48k(out);
}

// ess (6.3-8 kHz third-octaves) 95th pct over Sibilant frames minus voice (200-5000) median over Voiced.
double essVsVoiceByFft(const std::vector<float>& x, const analysis::TakeAnalysis& a) {
  std::vector<double> ess, voice;
  for (std::size_t i = 0; i < a.frameClasses.size(); ++i) {
    const std::size_t from = i * a.hop;
    if (from + a.frameLength > x.size()) break;
    const auto cls = static_cast<analysis::FrameClass>(a.frameClasses[i]);
    if (cls != analysis::FrameClass::Sibilant && cls != analysis::FrameClass::Voiced) continue;
    const test::Spectrum s = test::spectrumOf(x, from, a.frameLength, kRate);
    if (cls == analysis::FrameClass::Sibilant) ess.push_back(10 * std::log10(s.band(5612, 8980)));
    else voice.push_back(10 * std::log10(s.band(200, 5000)));
  }
  std::sort(ess.begin(), ess.end());
  std::sort(voice.begin(), voice.end());
  if (ess.size() < 5 || voice.size() < 10) return -99;
  {
    std::vector<double> vess;
    for (std::size_t i = 0; i < a.frameClasses.size(); ++i) {
      const std::size_t from = i * a.hop;
      if (from + a.frameLength > x.size()) break;
      if (static_cast<analysis::FrameClass>(a.frameClasses[i]) != analysis::FrameClass::Voiced) continue;
      const test::Spectrum s = test::spectrumOf(x, from, a.frameLength, kRate);
      vess.push_back(10 * std::log10(s.band(5612, 8980)));
    }
    std::sort(vess.begin(), vess.end());
    std::printf("[vowel ess-band vs voice %.2f, ess p95 vs vowel ess-band %.2f, n ess %zu] ", vess[vess.size()/2] - voice[(voice.size() - 1) / 2], ess[(std::size_t)(0.95 * (ess.size() - 1))] - vess[vess.size()/2], ess.size());
  }
  return ess[(std::size_t)(0.95 * (ess.size() - 1))] - voice[(voice.size() - 1) / 2];
}

TEST(FitReferenceEss, Experiment) {
  const std::string dir = test::makeTempFolder("fit_ref_ess");
  const std::string takePath = test::makeSpokenTake(dir, 3, 0.5, 0.001);
  const std::string refDir = test::makeTempFolder("fit_ref_ess_ref");
  const std::string refPath = test::makeSpokenTake(refDir, 3, 0.5, 0.001);
  for (const char* refFx : {"equalizer 7000 0.7q 0", "equalizer 7000 0.7q 6", "equalizer 7000 0.7q -4"}) {
    const std::vector<float> take = soxed(takePath, dir, "harsh", "equalizer 7000 0.7q 9");
    const std::vector<float> ref = soxed(refPath, refDir, "ref", refFx);
    const auto ta = analysis::analyzeTake(take.data(), (std::int64_t)take.size(), nullptr, kRate);
    const auto ra = analysis::analyzeTake(ref.data(), (std::int64_t)ref.size(), nullptr, kRate);
    fit::ReferenceProfile profile;
    fit::buildReferenceProfile(profile, ra, ref.data(), ref.size(), kRate);
    for (const bool useRef : {false, true}) {
      chain::Settings block;
      const fit::IntentOffsets none{};
      fit::fitWithToneLoop(block, ta, take.data(), take.size(), kGenre, useRef ? &profile : nullptr, kRate, 90.0, 2, &none);
      chain::Settings dry = block;
      dry[idx::kPlateSend] = dry[idx::kEchoSend] = dry[idx::kAdtSend] = -100.0f;
      const std::vector<float> out = learntool::renderThroughEngine(dry, take, kRate);
      std::printf("%s ref=%d: ref ess-vs-voice %.2f (profile excess %.2f) take %.2f render %.2f | deess thr %.1f range %.1f ev before %.1f after %.1f excess %.1f->%.1f target %.1f\n",
                  refFx, useRef, essVsVoiceByFft(ref, ra), profile[50], essVsVoiceByFft(take, ta), essVsVoiceByFft(out, ta),
                  block[119], block[121], block[467], block[468], block[161], block[162], block[159]);
    }
  }
}

}  // namespace
}  // namespace zd
