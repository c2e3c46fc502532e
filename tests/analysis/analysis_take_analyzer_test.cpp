// The take analyzer on synthetic takes whose truth is known: a generated voice,
// silence, a steady tone, and the record's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <cstdio>
#include <string>
#include <vector>

#include "support/VoiceGenerator.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "support/EnvironmentScope.hpp"

namespace zd::analysis {
namespace {

constexpr std::uint8_t kVoiced = classByte(FrameClass::Voiced);
constexpr std::uint8_t kSilent = classByte(FrameClass::Silent);

float lowerMedian(std::vector<float> v) {
  std::sort(v.begin(), v.end());
  return v[(v.size() - 1) / 2];
}

std::size_t framesOf(std::int64_t count, int n) { return static_cast<std::size_t>((count - n) / (n / 2) + 1); }

TakeAnalysis analyze(const std::vector<float>& x, double rate, const std::vector<std::uint8_t>* given = nullptr) {
  return analyzeTake(x.data(), static_cast<std::int64_t>(x.size()), given, rate);
}

// One generated take shared by the tests that only read its analysis.
struct VoiceFixture {
  test::VoiceTake take;
  TakeAnalysis analysis;
};

const VoiceFixture& voice48k() {
  static const VoiceFixture fixture = [] {
    VoiceFixture f;
    f.take = test::makeVoice(test::VoiceOptions{});
    f.analysis = analyze(f.take.samples, 48000.0);
    return f;
  }();
  return fixture;
}

TEST(AnalysisTakeAnalyzer, GeneratedVoiceMatchesItsTruth) {
  const VoiceFixture& v = voice48k();
  const TakeAnalysis& a = v.analysis;
  ASSERT_TRUE(a.valid);
  EXPECT_EQ(a.frameLength, 4096);
  EXPECT_EQ(a.hop, 2048);
  const std::size_t frames = framesOf(static_cast<std::int64_t>(v.take.samples.size()), 4096);
  EXPECT_EQ(a.frameClasses.size(), frames);
  EXPECT_EQ(a.sibilanceEnergy.size(), frames);
  EXPECT_EQ(a.breathFrames.size(), frames);

  EXPECT_NEAR(a.f0Median, lowerMedian(v.take.trueF0), 0.03 * lowerMedian(v.take.trueF0));
  EXPECT_NEAR(a.voicedSeconds, v.take.voicedSeconds, 0.15 * v.take.voicedSeconds);
  EXPECT_NEAR(a.noiseLevel, -75.0f, 3.0f);
  // The esses are noise from 5 to 9 kHz.
  EXPECT_GE(a.sibilantFrames, 3);
  EXPECT_GE(a.sibilanceFrequency, 5000.0f);
  EXPECT_LE(a.sibilanceFrequency, 9000.0f);
  EXPECT_GT(a.essVsVoice, 6.0f);
  // Pitch range of the notes, 150..260 Hz with vibrato.
  EXPECT_GT(a.f0P5, 140.0f);
  EXPECT_LT(a.f0P90, 275.0f);
  EXPECT_LE(a.f0P5, a.f0P10);
  EXPECT_LE(a.f0P10, a.f0Median);
  EXPECT_LE(a.f0Median, a.f0P90);
  // The voice sounds at -18 dB RMS; the breaths 28 dB under it swell and fade.
  EXPECT_NEAR(a.voiceLevel, -18.0f, 2.0f);
  EXPECT_LT(a.breathLevel, a.voiceLevel - 20.0f);
  EXPECT_GE(a.breathLevelHigh, a.breathLevel);
  EXPECT_EQ(a.breathEvents, v.take.breaths);
  // Harmonics reach 8 kHz, well clear of the noise.
  EXPECT_GE(a.upperLimit, 6000.0f);

  ASSERT_FALSE(a.bandCentres.empty());
  EXPECT_EQ(a.bandCentres.front(), 50.0f);
  EXPECT_LE(a.bandCentres.back(), 20000.0f);
  for (const auto* s : {&a.longTermSpectrum, &a.harmonicEnvelope, &a.toneSpectrum, &a.noiseSpectrum}) {
    EXPECT_EQ(s->size(), a.bandCentres.size());
  }
  // Both spectra are relative to the long-term level at 1 kHz; the noise lies far under the voice.
  const auto at1k = std::lower_bound(a.bandCentres.begin(), a.bandCentres.end(), 1000.0f) - a.bandCentres.begin();
  EXPECT_NEAR(a.longTermSpectrum[static_cast<std::size_t>(at1k)], 0.0f, 1.5f);
  EXPECT_LT(a.noiseSpectrum[static_cast<std::size_t>(at1k)], -40.0f);
  EXPECT_LT(a.crest, 20.0f);
  EXPECT_GT(a.crest, 3.0f);
}

TEST(AnalysisTakeAnalyzer, FindsAFixedBellButNotAPeakThatFollowsThePitch) {
  test::VoiceOptions withBell;
  withBell.bellHz = 2500.0;
  const TakeAnalysis bell = analyze(test::makeVoice(withBell).samples, 48000.0);
  ASSERT_TRUE(bell.valid);
  const auto near = [](const TakeAnalysis& a, double lo, double hi) {
    return std::any_of(a.resonances.begin(), a.resonances.end(),
                       [&](const ResonancePeak& r) { return r.frequency >= lo && r.frequency <= hi; });
  };
  EXPECT_TRUE(near(bell, 2500.0 / std::pow(2.0, 1.0 / 12), 2500.0 * std::pow(2.0, 1.0 / 12)));
  EXPECT_LE(bell.resonances.size(), 3u);

  // The 12th harmonic boosted as much: it sweeps 1.8..3.1 kHz with the notes.
  test::VoiceOptions withMoving;
  withMoving.movingHarmonic = 12;
  const TakeAnalysis moving = analyze(test::makeVoice(withMoving).samples, 48000.0);
  ASSERT_TRUE(moving.valid);
  EXPECT_FALSE(near(moving, 12 * 150.0 / std::pow(2.0, 1.0 / 6), 12 * 260.0 * std::pow(2.0, 1.0 / 6)));
}

TEST(AnalysisTakeAnalyzer, OtherRates) {
  // 96 kHz: 4096-sample frames and pitch on a copy decimated by 8.
  test::VoiceOptions high;
  high.rate = 96000.0;
  high.seconds = 16.0;
  const test::VoiceTake t96 = test::makeVoice(high);
  const TakeAnalysis a96 = analyze(t96.samples, 96000.0);
  ASSERT_TRUE(a96.valid);
  EXPECT_EQ(a96.frameLength, 4096);
  EXPECT_EQ(a96.hop, 2048);
  EXPECT_NEAR(a96.f0Median, lowerMedian(t96.trueF0), 0.03 * lowerMedian(t96.trueF0));
  EXPECT_LE(a96.bandCentres.back(), 20000.0f);

  // 11 025 Hz without esses: 2048-sample frames, and with fewer than 3
  // sibilant frames the sibilance centre is 0.4 of the rate.
  test::VoiceOptions low;
  low.rate = 11025.0;
  low.seconds = 16.0;
  low.esses = false;
  const test::VoiceTake t11 = test::makeVoice(low);
  const TakeAnalysis a11 = analyze(t11.samples, 11025.0);
  ASSERT_TRUE(a11.valid);
  EXPECT_EQ(a11.frameLength, 2048);
  EXPECT_EQ(a11.hop, 1024);
  EXPECT_LT(a11.sibilantFrames, 3);
  EXPECT_EQ(a11.sibilanceFrequency, 4410.0f);
  EXPECT_NEAR(a11.f0Median, lowerMedian(t11.trueF0), 0.03 * lowerMedian(t11.trueF0));
  EXPECT_LE(a11.bandCentres.back(), 0.46f * 11025.0f);
}

TEST(AnalysisTakeAnalyzer, ShortTakesComeBackBare) {
  const struct {
    std::int64_t count;
    double rate;
    int frameLength;
  } cases[] = {
      {8191, 24000.0, 2048},   // 4 frames of 2048 need 8192
      {8191, 48000.0, 4096},   // above 30 kHz the frames are 4096 long
      {16383, 48000.0, 4096},
      {16383, 96000.0, 4096},
      {0, 44100.0, 4096},
  };
  const TakeAnalysis defaults;
  for (const auto& c : cases) {
    const std::vector<float> x(static_cast<std::size_t>(c.count) + 1, 0.1f);
    const TakeAnalysis a = analyzeTake(x.data(), c.count, nullptr, c.rate);
    EXPECT_FALSE(a.valid);
    EXPECT_EQ(a.sampleRate, c.rate);
    EXPECT_EQ(a.sampleCount, c.count);
    EXPECT_EQ(a.seconds, static_cast<float>(c.count / c.rate));
    EXPECT_EQ(a.frameLength, c.frameLength) << c.count << " at " << c.rate;
    EXPECT_EQ(a.hop, c.frameLength / 2);
    EXPECT_TRUE(a.frameClasses.empty());
    EXPECT_TRUE(a.bandCentres.empty());
    EXPECT_EQ(a.noiseLevel, defaults.noiseLevel);
    EXPECT_EQ(a.upperLimit, defaults.upperLimit);
    EXPECT_EQ(a.sibilanceFrequency, defaults.sibilanceFrequency);
    EXPECT_EQ(a.crest, defaults.crest);
    EXPECT_EQ(a.loudnessSpread, defaults.loudnessSpread);
  }
  // A rate that is not a positive number gets the bare record too.
  const std::vector<float> x(20000, 0.1f);
  EXPECT_TRUE(analyzeTake(x.data(), 20000, nullptr, 0.0).frameClasses.empty());
}

TEST(AnalysisTakeAnalyzer, DigitalSilenceIsSilentAndNotValid) {
  const std::vector<float> x(2 * 48000, 0.0f);
  const TakeAnalysis a = analyze(x, 48000.0);
  EXPECT_FALSE(a.valid);
  ASSERT_EQ(a.frameClasses.size(), framesOf(96000, 4096));
  for (std::uint8_t c : a.frameClasses) EXPECT_EQ(c, kSilent);
  EXPECT_EQ(a.soundingSeconds, 0.0f);
  EXPECT_EQ(a.voicedSeconds, 0.0f);
  EXPECT_FALSE(a.bandCentres.empty());
  EXPECT_EQ(a.noiseLevel, -90.0f);  // defaults beyond the classes
  EXPECT_TRUE(a.longTermSpectrum.empty());
}

TEST(AnalysisTakeAnalyzer, SteadyHumOnTheFloorIsSilentExceptAtTheEnds) {
  // A constant 100 Hz tone: periodic, a mains multiple, steady and at the floor
  // (its level never varies), so only the first and last frames, which lack a
  // neighbour, stay voiced.
  const double rate = 48000.0;
  std::vector<float> x(3 * 48000);
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 100.0 * k / rate));
  const TakeAnalysis a = analyze(x, rate);
  ASSERT_EQ(a.frameClasses.size(), framesOf(static_cast<std::int64_t>(x.size()), 4096));
  EXPECT_EQ(a.frameClasses.front(), kVoiced);
  EXPECT_EQ(a.frameClasses.back(), kVoiced);
  for (std::size_t i = 1; i + 1 < a.frameClasses.size(); ++i) EXPECT_EQ(a.frameClasses[i], kSilent) << i;
  EXPECT_FALSE(a.valid);

  // The same tone at 130 Hz is no mains multiple: a held note.
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 130.0 * k / rate));
  const TakeAnalysis note = analyze(x, rate);
  EXPECT_EQ(std::count(note.frameClasses.begin(), note.frameClasses.end(), kVoiced),
            static_cast<long>(note.frameClasses.size()));
  EXPECT_TRUE(note.valid);
}

TEST(AnalysisTakeAnalyzer, StretchesOfExactZerosAroundATakeChangeNothing) {
  // A take over 60 Hz hum 30 dB under the voice, and the same take after 20 s of exact zeros and
  // before 3 s more: the room, the voice and its pitch read alike (zeros tell nothing of the
  // floor the voice was recorded over; taken for it, they hid the hum's floor).
  test::VoiceOptions o;
  o.seconds = 16.0;
  o.humHz = 60.0;
  o.humDb = o.voiceDb - 30.0;
  const std::vector<float> take = test::makeVoice(o).samples;
  std::vector<float> padded(static_cast<std::size_t>(20 * o.rate), 0.0f);
  padded.insert(padded.end(), take.begin(), take.end());
  padded.resize(padded.size() + static_cast<std::size_t>(3 * o.rate), 0.0f);
  const TakeAnalysis a = analyze(take, o.rate);
  const TakeAnalysis b = analyze(padded, o.rate);
  ASSERT_TRUE(a.valid);
  ASSERT_TRUE(b.valid);
  EXPECT_NEAR(b.noiseLevel, a.noiseLevel, 1.0f);
  EXPECT_NEAR(b.voiceLevel, a.voiceLevel, 1.0f);
  for (const auto pitch : {&TakeAnalysis::f0Median, &TakeAnalysis::f0P5, &TakeAnalysis::f0P10}) {
    EXPECT_NEAR(b.*pitch / a.*pitch, 1.0f, 0.03f);
  }
}

TEST(AnalysisTakeAnalyzer, GivenClassesAreCountedOnlyWhenTheyFit) {
  const std::vector<float> x(2 * 44100, 0.0f);
  const std::size_t frames = framesOf(88200, 4096);
  std::vector<std::uint8_t> allVoiced(frames, kVoiced);

  // The right length: 20 or more given voiced frames make the record valid on
  // silence; the own classes (all silent) are still what is stored.
  const TakeAnalysis given = analyze(x, 44100.0, &allVoiced);
  ASSERT_TRUE(given.valid);
  EXPECT_EQ(given.voicedSeconds, static_cast<float>(frames * 2048 / 44100.0));
  EXPECT_EQ(given.voiceLoudness, 0.0f);
  EXPECT_EQ(given.voiceLevel, 0.0f);
  EXPECT_EQ(given.soundingSeconds, 0.0f);
  for (std::uint8_t c : given.frameClasses) EXPECT_EQ(c, kSilent);
  // Crest and spread are gated by the given classes: every block counts as
  // voice (the own, silent classes would keep none and give 6), all measure
  // the same, so the spread is 0; silence has no crest.
  EXPECT_EQ(given.loudnessSpread, 0.0f);
  EXPECT_EQ(given.crest, 10.0f);

  // One frame too many or too few: ignored.
  for (std::size_t size : {frames - 1, frames + 1}) {
    std::vector<std::uint8_t> wrong(size, kVoiced);
    const TakeAnalysis ignored = analyze(x, 44100.0, &wrong);
    EXPECT_FALSE(ignored.valid) << size;
    EXPECT_EQ(ignored.voicedSeconds, 0.0f);
  }
}

TEST(AnalysisTakeAnalyzer, ReanalysisWithItsOwnClassesKeepsTheFrames) {
  const VoiceFixture& v = voice48k();
  // A quieter, processed version measured over the original's frames.
  std::vector<float> quieter(v.take.samples);
  for (float& s : quieter) s *= 0.5f;
  const TakeAnalysis again = analyze(quieter, 48000.0, &v.analysis.frameClasses);
  ASSERT_TRUE(again.valid);
  const auto voicedOf = [](const std::vector<std::uint8_t>& c) { return std::count(c.begin(), c.end(), kVoiced); };
  // The counted voiced frames are the given ones (the breath pass turned none into Voiced).
  EXPECT_EQ(again.voicedSeconds, static_cast<float>(voicedOf(v.analysis.frameClasses) * 2048 / 48000.0));
  EXPECT_NEAR(again.voiceLevel, v.analysis.voiceLevel - 6.02f, 0.1f);
  EXPECT_NEAR(again.crest, v.analysis.crest, 0.05f);
  EXPECT_NEAR(again.loudnessSpread, v.analysis.loudnessSpread, 0.05f);
  EXPECT_NEAR(again.f0Median, v.analysis.f0Median, 0.5f);
}

TEST(AnalysisTakeAnalyzer, DebugLineOnlyWhenAskedAndOnlyForValidTakes) {
  const VoiceFixture& v = voice48k();
  zd::test::EnvironmentScope env;
  env.set("ZD_AN_DEBUG", "");
  testing::internal::CaptureStderr();
  const TakeAnalysis own = analyze(v.take.samples, 48000.0);
  std::vector<std::uint8_t> wrongSize(3, kVoiced);
  const TakeAnalysis given = analyze(v.take.samples, 48000.0, &wrongSize);
  const TakeAnalysis silent = analyze(std::vector<float>(48000, 0.0f), 48000.0);
  const std::string printed = testing::internal::GetCapturedStderr();
  env.unset("ZD_AN_DEBUG");
  testing::internal::CaptureStderr();
  analyze(v.take.samples, 48000.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Split into lines; each must be reprinted byte for byte from its own fields.
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < printed.size();) {
    const std::size_t end = printed.find('\n', from);
    ASSERT_NE(end, std::string::npos) << "unterminated line";
    lines.push_back(printed.substr(from, end + 1 - from));
    from = end + 1;
  }
  ASSERT_EQ(lines.size(), 2u) << printed;  // none for the silent take
  const char* const classes[] = {"own classes", "given classes"};
  int voiced[2] = {};
  for (int k = 0; k < 2; ++k) {
    int frames = 0, vowels = 0, silentCount = 0;
    float floorRef = 0, quiet = 0, noise = 0, voice = 0;
    char source[32] = {}, verdict[64] = {};
    ASSERT_EQ(std::sscanf(lines[static_cast<std::size_t>(k)].c_str(),
                          "    analyzer: %d frames, %d voiced (%31[^)]), %d vowels for the tone (%63[^)]); %d silent, "
                          "floorRef %f, quiet(p8) %f, noise %f, voice %f dB RMS",
                          &frames, &voiced[k], source, &vowels, verdict, &silentCount, &floorRef, &quiet, &noise, &voice),
              10)
        << lines[static_cast<std::size_t>(k)];
    char again[512];
    std::snprintf(again, sizeof again,
                  "    analyzer: %d frames, %d voiced (%s), %d vowels for the tone (%s); %d silent, floorRef %.1f, "
                  "quiet(p8) %.1f, noise %.1f, voice %.1f dB RMS\n",
                  frames, voiced[k], source, vowels, verdict, silentCount, floorRef, quiet, noise, voice);
    EXPECT_EQ(lines[static_cast<std::size_t>(k)], again);
    EXPECT_STREQ(source, classes[k]);  // "given" whenever a pointer was passed, even of the wrong size
    EXPECT_STREQ(verdict, "used");
    EXPECT_EQ(static_cast<std::size_t>(frames), own.frameClasses.size());
    EXPECT_NEAR(noise, own.noiseLevel, 0.051f);
    EXPECT_NEAR(voice, own.voiceLevel, 0.051f);
  }
  EXPECT_EQ(voiced[0], voiced[1]);
  EXPECT_EQ(static_cast<float>(voiced[0] * 2048 / 48000.0), own.voicedSeconds);
  EXPECT_FALSE(silent.valid);
  EXPECT_TRUE(given.valid);
}

}  // namespace
}  // namespace zd::analysis
