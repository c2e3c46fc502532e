// The spectral survey: its fallbacks on short and plain takes built frame by frame, the pause
// noise spectrum against the closed-form white-noise expectation (soft voice among the pauses
// kept out of it), and the resonance map on the synthetic voice with a planted resonance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "chain/repair/Repair.hpp"
#include "fit/repair/RepairSurvey.hpp"
#include "support/VoiceGenerator.hpp"

namespace {

using zd::analysis::FrameClass;
using zd::analysis::SpectralFacts;
using zd::analysis::TakeAnalysis;
namespace idx = zd::chain::idx;

constexpr double kRate = 48000.0;
constexpr int kN = 2048;  // the analyser's frame at 48 kHz
constexpr int kHop = 512;

constexpr auto V = zd::analysis::classByte(FrameClass::Voiced);
constexpr auto Q = zd::analysis::classByte(FrameClass::Silent);
constexpr auto B = zd::analysis::classByte(FrameClass::Breath);
constexpr auto X = zd::analysis::classByte(FrameClass::Sibilant);  // never a pause, vowel or breath

// Take frames of the analyser's own size and hop, so take frame t is analyser frame t.
TakeAnalysis frameAlignedTake(std::vector<std::uint8_t> classes) {
  TakeAnalysis a;
  a.frameLength = kN;
  a.hop = kHop;
  a.frameClasses = std::move(classes);
  a.voiceLevel = -20.0f;
  return a;
}

// A harmonic tone (150 Hz and its harmonics under `topHz`) over [from, to), at about `db` dBFS
// RMS with all its harmonics to 6 kHz.
void addTone(std::vector<float>& x, std::size_t from, std::size_t to, double db, double topHz = 6000.0) {
  const double a = std::pow(10.0, db / 20.0) * std::sqrt(2.0) / 4.0;
  for (std::size_t i = from; i < to && i < x.size(); ++i) {
    double v = 0.0;
    for (int h = 1; h * 150.0 < topHz; ++h) v += a / std::sqrt(h) * std::sin(2.0 * M_PI * 150.0 * h * i / kRate + h);
    x[i] += static_cast<float>(v);
  }
}

void addNoise(std::vector<float>& x, std::size_t from, std::size_t to, double db, std::uint32_t seed) {
  zd::test::Lcg rng(seed);
  const double g = std::pow(10.0, db / 20.0) * std::sqrt(3.0);
  for (std::size_t i = from; i < to && i < x.size(); ++i) x[i] += static_cast<float>(g * rng.noise());
}

bool sameBlock(const zd::chain::Settings& a, const zd::chain::Settings& b) {
  return std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

void expectInitial(const SpectralFacts& f) {
  const SpectralFacts initial;
  EXPECT_EQ(std::memcmp(&f, &initial, sizeof f), 0);
}

TEST(SpectralSurvey, FewerThanEightFramesOrNoTakeFramesWriteNothing) {
  struct Case {
    const char* name;
    std::size_t count;
    bool takeFrames;
  } cases[] = {
      {"N + 6 hops: 7 frames", kN + 6 * kHop, true},
      {"shorter than one frame", kN - 1, true},
      {"no take frames", kN + 40 * kHop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(c.count, 0.0f);
    addTone(x, 0, x.size(), -20.0);
    const TakeAnalysis take =
        frameAlignedTake(c.takeFrames ? std::vector<std::uint8_t>(60, V) : std::vector<std::uint8_t>{});
    zd::chain::Settings block;
    const zd::chain::Settings before = block;
    expectInitial(zd::analysis::mapSpectrum(x.data(), static_cast<std::int64_t>(x.size()), take, block, kRate));
    EXPECT_TRUE(sameBlock(block, before));
  }
  // One hop more is 8 frames: the survey runs and writes its map threshold.
  std::vector<float> x(kN + 7 * kHop, 0.0f);
  addTone(x, 0, x.size(), -20.0);
  zd::chain::Settings block;
  block[idx::kResonanceThreshold] = -7.0f;
  const TakeAnalysis voiced = frameAlignedTake(std::vector<std::uint8_t>(60, V));
  zd::analysis::mapSpectrum(x.data(), static_cast<std::int64_t>(x.size()), voiced, block, kRate);
  EXPECT_GE(block[idx::kResonanceThreshold], 1.0f);
}

TEST(SpectralSurvey, QuietLevelNeedsEightFrameLevels) {
  // A constant 0.01 over the first k hops, zeros after: frames 0..k-1 hold it, the last of them
  // over one hop of its 2048 samples only, so the lowest level is 10 log10(1e-4 / 4).
  const double lowest = 10.0 * std::log10(1e-4 / 4.0);
  for (const auto& [hops, expected] : {std::pair{7, -120.0}, std::pair{8, lowest}}) {
    SCOPED_TRACE(hops);
    std::vector<float> x(kN + 30 * kHop, 0.0f);
    std::fill(x.begin(), x.begin() + hops * kHop, 0.01f);
    zd::chain::Settings block;
    const SpectralFacts f = zd::analysis::mapSpectrum(x.data(), static_cast<std::int64_t>(x.size()),
                                                      frameAlignedTake(std::vector<std::uint8_t>(40, Q)), block, kRate);
    EXPECT_NEAR(f.quietLevel, expected, 1e-3);
  }
}

// Frames 0..30 carry a -20 dBFS tone (classes Voiced, so 29 vowels), frames 31..33 straddle
// its end (Sibilant), frames from 34 hold white noise at `noiseDb` only; of those the first
// `silent` are Silent, the rest Sibilant.
struct PauseTake {
  std::vector<float> samples;
  TakeAnalysis take;
};
PauseTake pauseTake(int silent, double noiseDb, std::uint8_t quietClass = Q, std::uint8_t edgeClass = X) {
  PauseTake p;
  p.samples.assign(kN + 59 * kHop, 0.0f);
  addTone(p.samples, 0, 30 * kHop + kN, -20.0);
  addNoise(p.samples, 0, p.samples.size(), noiseDb, 3);
  std::vector<std::uint8_t> classes(60, X);
  for (int j = 0; j <= 30; ++j) classes[static_cast<std::size_t>(j)] = V;
  for (int j = 31; j <= 33; ++j) classes[static_cast<std::size_t>(j)] = edgeClass;
  for (int j = 34; j < 34 + silent; ++j) classes[static_cast<std::size_t>(j)] = quietClass;
  p.take = frameAlignedTake(classes);
  return p;
}

TEST(SpectralSurvey, PauseStatisticsNeedFivePausesAndQuietPartsWellUnderTheVoice) {
  struct Case {
    const char* name;
    int silent;
    double noiseDb;
    int pauses;
    bool statistics;
    std::uint8_t quietClass = Q;
    int breaths = 0;
  } cases[] = {
      {"five pauses", 5, -70.0, 5, true},
      {"four pauses", 4, -70.0, 4, false},
      {"quiet parts 8 dB under the voice", 20, -28.0, 0, false},
      // Breath frames that pass the pause tests are pauses; the three loud edge frames are breaths.
      {"breaths as quiet as the pauses", 5, -70.0, 5, true, B, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PauseTake p = pauseTake(c.silent, c.noiseDb, c.quietClass, c.breaths > 0 ? B : X);
    zd::chain::Settings block;
    const SpectralFacts f =
        zd::analysis::mapSpectrum(p.samples.data(), static_cast<std::int64_t>(p.samples.size()), p.take, block, kRate);
    EXPECT_EQ(f.vowelFrames, 29);
    EXPECT_EQ(f.pauseFrames, c.pauses);
    EXPECT_EQ(f.breathFrames, c.breaths);
    if (c.statistics) {
      EXPECT_GT(f.noiseSpreadDb, 3.0f);  // a white noise power bin spreads by about 5.6 dB
      EXPECT_LT(f.noiseSpreadDb, 8.0f);
      EXPECT_GT(f.vowelsOverPausesDb, 30.0f);
      EXPECT_EQ(block[idx::kNoiseAllowed], 1.0f);
    } else {
      EXPECT_EQ(f.noiseSpreadDb, 0.0f);
      EXPECT_EQ(f.vowelsOverPausesDb, 0.0f);
      EXPECT_EQ(block[idx::kNoiseAllowed], 0.0f);
    }
    for (int i = 0; i < idx::kSpectrumPoints; ++i) {
      if (c.pauses == 0) {
        EXPECT_EQ(block[idx::kPauseNoiseSpectrum + i], -200.0f) << i;
      } else {
        EXPECT_GT(block[idx::kPauseNoiseSpectrum + i], -200.0f) << i;
      }
    }
  }
}

TEST(SpectralSurvey, SoftVoiceAmongThePausesStaysOutOfTheNoiseSpectrum) {
  // Word tails the classes call silence: a soft voice with nothing over 1 kHz passes the pause
  // tests on its high-passed level, yet stands 10 dB over the noise in all and far more at its
  // harmonics. The pauses' noise spectrum must still read the noise alone (white: its RMS level
  // at every point). Frames 0..30 are vowels, the rest Silent pauses with a tail every 40 frames.
  constexpr double kNoiseDb = -70.0;
  constexpr int kFrames = 600;
  std::vector<float> x(kN + (kFrames - 1) * kHop, 0.0f);
  addTone(x, 0, 30 * kHop + kN, -20.0);
  addNoise(x, 0, x.size(), kNoiseDb, 3);
  for (int tail = 50; tail + 8 < kFrames; tail += 40) addTone(x, tail * kHop, (tail + 8) * kHop, -60.0, 1000.0);
  std::vector<std::uint8_t> classes(kFrames, Q);
  for (int j = 0; j <= 30; ++j) classes[static_cast<std::size_t>(j)] = V;
  for (int j = 31; j <= 33; ++j) classes[static_cast<std::size_t>(j)] = X;
  zd::chain::Settings block;
  const SpectralFacts f =
      zd::analysis::mapSpectrum(x.data(), static_cast<std::int64_t>(x.size()), frameAlignedTake(classes), block, kRate);
  EXPECT_GE(f.pauseFrames, 300);
  for (int i = 0; i < idx::kSpectrumPoints; ++i) {
    const double hz = 50.0 * std::pow(2.0, i / 6.0);
    if (hz < 140.0 || hz > 3000.0) continue;
    EXPECT_NEAR(block[idx::kPauseNoiseSpectrum + i], kNoiseDb, 1.0) << hz << " Hz";
  }
}

// 40 take frames, Sibilant but for `voiced` Voiced ones from frame 1.
std::vector<std::uint8_t> voicedRun(int voiced) {
  std::vector<std::uint8_t> c(40, X);
  std::fill(c.begin() + 1, c.begin() + 1 + voiced, V);
  return c;
}

TEST(SpectralSurvey, VowelFramesNeedVoicedNeighboursInsideTheTake) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> classes;
    int vowels;
  } cases[] = {
      // Two take frames: every analyser frame maps to the first or the last.
      {"first and last take frames only", {V, V}, 0},
      {"a non-voiced neighbour", {V, V, Q}, 0},
      {"three voiced take frames", {V, V, V}, -1},  // the middle one's frames are vowels
      {"19 vowels", voicedRun(21), 19},
      {"20 vowels", voicedRun(22), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(kN + 39 * kHop, 0.0f);
    addTone(x, 0, x.size(), -20.0);
    TakeAnalysis take = frameAlignedTake(c.classes);
    if (c.classes.size() < 4) {  // take frames as long as the take, two or three of them
      take.frameLength = static_cast<std::int32_t>(x.size()) / 2;
      take.hop = take.frameLength / static_cast<std::int32_t>(c.classes.size() - 1);
    }
    zd::chain::Settings block;
    const SpectralFacts f =
        zd::analysis::mapSpectrum(x.data(), static_cast<std::int64_t>(x.size()), take, block, kRate);
    if (c.vowels < 0) {
      EXPECT_GT(f.vowelFrames, 0);
      continue;
    }
    EXPECT_EQ(f.vowelFrames, c.vowels);
    const bool enough = c.vowels >= 20;
    EXPECT_EQ(block[idx::kResonanceMapValid], enough ? 1.0f : 0.0f);
    EXPECT_EQ(f.vowelFlatnessP50 > 0.0f, enough);
    EXPECT_EQ(f.vowelFlatnessP98 > 0.0f, enough);
    EXPECT_EQ(block[idx::kBreathFlatness], 0.2f);  // no breaths
  }
}

TEST(SpectralSurvey, ProminenceIsTheCellPastFortyPercentOfTheVowels) {
  using Cells = std::vector<std::uint16_t>;
  auto cellsWith = [](std::initializer_list<std::pair<int, std::uint16_t>> counts) {
    Cells c(zd::analysis::kProminenceCells, 0);
    for (auto [cell, n] : counts) c[static_cast<std::size_t>(cell)] = n;
    return c;
  };
  struct Case {
    const char* name;
    Cells cells;
    int vowels;
    float db;
  } cases[] = {
      // 40 % of 10 is 4: the fifth count, in cell 40, passes it; (40 - 32) / 4 dB.
      {"cell 40", cellsWith({{40, 5}, {60, 5}}), 10, 2.0f},
      {"exactly 40 % in the first cell", cellsWith({{36, 4}, {72, 6}}), 10, 10.0f},
      {"under the zero cell", cellsWith({{10, 10}}), 10, 0.0f},
      {"no vowels", cellsWith({{100, 10}}), 0, 0.0f},
      {"saturated counters", Cells(zd::analysis::kProminenceCells, 65535), 128 * 65535 * 3, 24.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(zd::analysis::binProminence(c.cells.data(), c.vowels), c.db);
  }
}

TEST(SpectralSurvey, AnalyserResonanceWindowFollowsTheVoiceF0) {
  // half-width lround(0.55 f0 / binHz) >= 1; band u at 50 2^(u/24) Hz: 28 (so 12) up to
  // 0.825 f0, then 24 log2((f + 0.55 f0) / (f - 0.55 f0)) + 4 rounded, clamped to 6..12.
  for (const auto& [written, f0] : {std::pair{50.0f, 150.0}, std::pair{220.0f, 220.0}, std::pair{90.0f, 90.0}}) {
    SCOPED_TRACE(written);
    zd::chain::Spectral s;
    s.prepare(1, kRate);
    s.settings[idx::kResonanceF0] = written;
    s.enabled = true;
    s.update();
    EXPECT_EQ(s.harmonicHalfWidth(), std::max(1L, std::lround(0.55 * f0 / (kRate / kN))));
    ASSERT_EQ(static_cast<int>(s.bandWidths().size()), s.bandCount());
    for (int u = 0; u < s.bandCount(); ++u) {
      const double f = 50.0 * std::pow(2.0, u / 24.0);
      const double w = f <= 0.825 * f0 ? 28.0 : 24.0 * std::log2((f + 0.55 * f0) / (f - 0.55 * f0)) + 4.0;
      EXPECT_EQ(s.bandWidths()[static_cast<std::size_t>(u)], std::clamp(std::lround(w), 6L, 12L)) << u;
    }
  }
}

// The synthetic voice, analysed by the take analyzer.
struct VoiceSurvey {
  zd::test::VoiceTake voice;
  TakeAnalysis take;
  zd::chain::Settings block;
  SpectralFacts facts;
};
VoiceSurvey surveyVoice(const zd::test::VoiceOptions& o) {
  VoiceSurvey s;
  s.voice = zd::test::makeVoice(o);
  const auto count = static_cast<std::int64_t>(s.voice.samples.size());
  s.take = zd::analysis::analyzeTake(s.voice.samples.data(), count, nullptr, o.rate);
  s.block[idx::kResonanceF0] = s.take.f0Median;
  s.facts = zd::analysis::mapSpectrum(s.voice.samples.data(), count, s.take, s.block, o.rate);
  return s;
}

TEST(SpectralSurvey, PauseNoiseOfWhiteNoiseReadsItsLevelPerBin) {
  // For white noise of variance s^2 a windowed bin's expected power is s^2 sum(w^2), so every
  // point reads the noise's own RMS level in dB.
  zd::test::VoiceOptions o;
  o.noiseDb = -75.0;
  const VoiceSurvey s = surveyVoice(o);
  ASSERT_GE(s.facts.pauseFrames, 20);
  for (int i = 0; i < idx::kSpectrumPoints; ++i) {
    const double hz = 50.0 * std::pow(2.0, i / 6.0);
    if (hz < 200.0) continue;
    EXPECT_NEAR(s.block[idx::kPauseNoiseSpectrum + i], -75.0, 1.0) << hz << " Hz";
  }
  EXPECT_EQ(s.block[idx::kNoiseAllowed], 1.0f);
}

TEST(SpectralSurvey, PlantedResonanceTopsTheMap) {
  zd::test::VoiceOptions o;
  o.bellHz = 2500.0;
  o.bellDb = 15.0;
  o.bellQ = 12.0;
  const VoiceSurvey s = surveyVoice(o);
  ASSERT_EQ(s.block[idx::kResonanceMapValid], 1.0f);
  int nearest = 0;
  for (int i = 1; i < idx::kSpectrumPoints; ++i) {
    if (std::fabs(std::log2(50.0 * std::pow(2.0, i / 6.0) / 2500.0)) <
        std::fabs(std::log2(50.0 * std::pow(2.0, nearest / 6.0) / 2500.0))) {
      nearest = i;
    }
  }
  EXPECT_NEAR(s.facts.mapMaxHz, 50.0 * std::pow(2.0, nearest / 6.0), 0.5);
  EXPECT_EQ(s.facts.mapMax, s.block[idx::kResonanceMap + nearest]);
  for (int i = 0; i < idx::kSpectrumPoints; ++i) {
    const double hz = 50.0 * std::pow(2.0, i / 6.0);
    if (i == nearest || hz < 150.0 || hz > 8000.0) continue;
    EXPECT_LT(s.block[idx::kResonanceMap + i], s.facts.mapMax) << hz << " Hz";
  }
  EXPECT_GT(s.facts.mapMax, s.block[idx::kResonanceThreshold]);
  // Without the resonance the same voice stays under the threshold.
  const VoiceSurvey plain = surveyVoice(zd::test::VoiceOptions{});
  EXPECT_LE(plain.facts.mapMax, plain.block[idx::kResonanceThreshold]);
  EXPECT_LT(plain.facts.mapMax + 3.0f, s.facts.mapMax);
}

}  // namespace
