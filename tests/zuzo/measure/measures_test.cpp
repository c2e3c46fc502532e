// Vora records and whole-take measures. Loudness and true peak are checked
// against libebur128 on sox- and ffmpeg-made material.
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <ebur128.h>

#include "support/TestSupport.hpp"
#include "zuzo/Report.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Percentile.hpp"

namespace {

using zd::AudioBuffer;

AudioBuffer monoBuffer(std::vector<float> samples, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 1;
  b.left = std::move(samples);
  return b;
}

AudioBuffer stereoBuffer(std::vector<float> l, std::vector<float> r, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 2;
  b.left = std::move(l);
  b.right = std::move(r);
  return b;
}

// ---- Settings and progress ----

TEST(VoraMeasuresRecords, SettingsDefaultsInControlOrder) {
  const zd::prep::Settings s;
  const float expected[6] = {1.0f, 1.0f, 1.0f, 1.0f, -18.0f, 0.75f};
  static_assert(sizeof s == sizeof expected);
  EXPECT_EQ(std::memcmp(&s, expected, sizeof expected), 0);
}

TEST(VoraMeasuresRecords, ProgressStoresItsShareAndSeesBothFlags) {
  std::atomic<float> value{-1.0f};
  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  zd::prep::Progress view{&value, &cancel, &stop, 0.2f, 0.5f};

  struct Case { float fraction; float stored; };
  const Case cases[] = {{0.5f, 0.45f}, {1.7f, 0.7f}, {-1.0f, 0.2f}, {std::nanf(""), 0.2f}};
  for (const auto& c : cases) {
    EXPECT_TRUE(view.report(c.fraction));
    EXPECT_FLOAT_EQ(value.load(), c.stored) << c.fraction;
  }
  stop = true;
  EXPECT_FALSE(view.report(0.0f)) << "stop raised, cancel clear";
  stop = false;
  cancel = true;
  EXPECT_FALSE(view.report(0.0f));

  // A sub-job between 30 % and 48 % of the share.
  cancel = false;
  const zd::prep::Progress sub = view.narrowed(0.3f, 0.18f);
  EXPECT_TRUE(sub.report(1.0f));
  EXPECT_FLOAT_EQ(value.load(), 0.2f + 0.48f * 0.5f);
}

TEST(VoraMeasuresRecords, ProgressWithNullPointersReportsTrue) {
  const zd::prep::Progress view{};
  EXPECT_TRUE(view.report(0.5f));
}

// ---- Report ----

TEST(VoraMeasuresRecords, FreshReportHoldsDefaultsAndZeroElsewhere) {
  const zd::prep::Report fresh;
  EXPECT_FALSE(fresh.voiceFound);
  EXPECT_EQ(fresh.sampleRate, 48000.0);
  EXPECT_EQ(fresh.fileChannels, 1);
  EXPECT_EQ(fresh.channels, 1);
  EXPECT_EQ(fresh.targetLufs, -18.0f);
  EXPECT_EQ(fresh.ceilingDb, -2.0f);
  const float before[11] = {-70, -120, -120, -120, -120, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < zd::prep::Measures::kCount; ++i) {
    EXPECT_EQ(fresh.before.at(i), before[i]) << i;
    EXPECT_EQ(fresh.after.at(i), before[i]) << i;
  }

  // Every other byte, padding included, is zero: build the same image by hand.
  alignas(zd::prep::Report) unsigned char image[sizeof(zd::prep::Report)] = {};
  auto* expected = reinterpret_cast<zd::prep::Report*>(image);
  expected->sampleRate = 48000.0;
  expected->fileChannels = 1;
  expected->channels = 1;
  expected->targetLufs = -18.0f;
  expected->ceilingDb = -2.0f;
  std::memcpy(&expected->before, before, sizeof before);
  std::memcpy(&expected->after, before, sizeof before);
  EXPECT_EQ(std::memcmp(&fresh, image, sizeof image), 0);

  zd::prep::Report used = fresh;
  used.clicks = 4;
  used.after.loudness = -18.0f;
  used.reset();
  EXPECT_EQ(std::memcmp(&used, image, sizeof image), 0);
}

TEST(VoraMeasuresRecords, MeasuresIndexOrder) {
  zd::prep::Measures m;
  float* byName[11] = {&m.loudness,     &m.samplePeak,         &m.truePeak, &m.voiceLevel,
                       &m.pauseLevel,   &m.voiceOverNoise,     &m.syllableSpread,
                       &m.phraseSpread, &m.sibilanceOverVoice, &m.lowMids,  &m.peakToLoudness};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(&m.at(i), byName[i]) << i;
}

TEST(VoraMeasuresRecords, EqItemsAreCutAndCapped) {
  zd::prep::Report r;
  EXPECT_TRUE(r.addEqItem("Mud", 0, 300.0f, -3.0f, 1.2f));
  EXPECT_FALSE(r.addEqItem("Tiny", 0, 1000.0f, 0.49f, 1.0f)) << "under 0.5 dB is never listed";
  EXPECT_FALSE(r.addEqItem("Tiny", 0, 1000.0f, -0.49f, 1.0f));
  EXPECT_FALSE(r.addEqItem("Tiny", 0, 1000.0f, std::nanf(""), 1.0f));
  EXPECT_TRUE(r.addEqItem("Presence lift", 1, 5000.0f, 0.5f, 0.7f));
  EXPECT_STREQ(r.eq[0].name, "Mud");
  EXPECT_STREQ(r.eq[1].name, "Presence li") << "twelve or more characters keep the first eleven";
  EXPECT_EQ(r.eq[1].name[11], '\0');
  EXPECT_EQ(r.eq[1].kind, 1);
  EXPECT_EQ(r.eq[1].frequencyHz, 5000.0f);
  for (int i = 2; i < 8; ++i) EXPECT_TRUE(r.addEqItem("Band", 0, 100.0f * i, 1.0f, 1.0f));
  EXPECT_FALSE(r.addEqItem("Ninth", 0, 900.0f, 2.0f, 1.0f));
  EXPECT_EQ(r.eqCount, 8);
  EXPECT_EQ(sizeof(r.eq[0].name), 12u);
}

TEST(VoraMeasuresRecords, FreshResult) {
  zd::prep::Result result;
  EXPECT_EQ(result.audio.sampleRate, 48000.0);
  EXPECT_EQ(result.audio.channels, 0);
  EXPECT_EQ(result.points, 0);
  EXPECT_TRUE(result.sourceEnvelope.empty() && result.preparedEnvelope.empty() && result.levelChange.empty() &&
              result.pointKinds.empty());
  const zd::prep::Report fresh;
  EXPECT_EQ(std::memcmp(&result.report, &fresh, sizeof fresh), 0);

  result.audio = monoBuffer({0.5f, 0.25f});
  result.points = 1600;
  zd::prep::Result moved = std::move(result);
  EXPECT_EQ(moved.audio.left.size(), 2u);
  EXPECT_EQ(moved.points, 1600);
}

// ---- Mono mix and sample peak ----

TEST(VoraMeasuresLevels, MonoMix) {
  std::vector<float> out{9.0f};
  zd::prep::mixToMono(AudioBuffer{}, out);
  EXPECT_TRUE(out.empty());
  zd::prep::mixToMono(monoBuffer({0.5f, -0.25f}), out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, -0.25f}));
  zd::prep::mixToMono(stereoBuffer({0.5f, -1.0f, 0.25f}, {0.25f, 1.0f, 0.25f}), out);
  EXPECT_EQ(out, (std::vector<float>{0.375f, 0.0f, 0.25f}));
}

TEST(VoraMeasuresLevels, SamplePeak) {
  EXPECT_EQ(zd::prep::samplePeakDb(AudioBuffer{}), -300.0f);
  EXPECT_EQ(zd::prep::samplePeakDb(monoBuffer({0.0f, 0.0f})), -300.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NEAR(zd::prep::samplePeakDb(monoBuffer({nan, 0.5f, -0.25f, nan})), -6.0206f, 1e-4f)
      << "a NaN is never the largest";
  EXPECT_NEAR(zd::prep::samplePeakDb(stereoBuffer({0.1f, 0.2f}, {0.0f, -1.0f})), 0.0f, 1e-6f)
      << "the peak is over both channels";
}

// ---- Block levels, loudest level, percentile ----

TEST(VoraMeasuresLevels, BlockLevelsAverageNeighboursAndKeepAShortLastBlock) {
  // Blocks of 480, 480 and 40 samples with mean squares 0.25, 0.0625 and 1.
  std::vector<float> x(1000);
  std::fill(x.begin(), x.begin() + 480, 0.5f);
  std::fill(x.begin() + 480, x.begin() + 960, -0.25f);
  std::fill(x.begin() + 960, x.end(), 1.0f);
  std::vector<float> levels;
  zd::prep::blockLevelsDb(x, 480, levels);
  ASSERT_EQ(levels.size(), 3u);
  const double expected[3] = {10 * std::log10((0.25 + 0.0625) / 2), 10 * std::log10((0.25 + 0.0625 + 1) / 3),
                              10 * std::log10((0.0625 + 1) / 2)};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(levels[i], expected[i], 1e-5) << i;

  zd::prep::blockLevelsDb(std::vector<float>(100, 0.5f), 480, levels);
  ASSERT_EQ(levels.size(), 1u) << "one short block stands alone";
  EXPECT_NEAR(levels[0], 10 * std::log10(0.25), 1e-5);

  zd::prep::blockLevelsDb(std::vector<float>(10, 0.0f), 4, levels);
  EXPECT_EQ(levels, (std::vector<float>{-300.0f, -300.0f, -300.0f}));

  zd::prep::blockLevelsDb({}, 480, levels);
  EXPECT_TRUE(levels.empty());
  zd::prep::blockLevelsDb({0.5f, 1.0f}, 0, levels);
  EXPECT_EQ(levels.size(), 2u) << "a block size below 1 counts as 1";
}

TEST(VoraMeasuresLevels, BlockLevelsReadInPiecesAreTheWholeSignals) {
  // Longer than one piece and than one chunk of blocks, and blocks that straddle the
  // pieces' ends; the whole signal's levels are worked out in chunks side by side.
  std::vector<float> x(2000001);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(std::sin(0.001 * i) * (0.1 + 0.8 * (i % 977) / 977.0));
  std::vector<float> whole;
  zd::prep::blockLevelsDb(x, 480, whole);
  std::vector<float> pieces;
  std::int64_t nextFirst = 0;
  const auto read = [&](std::int64_t first, std::int64_t n, float* out) {
    EXPECT_EQ(first, nextFirst) << "pieces come in order";
    nextFirst = first + n;
    std::copy_n(x.begin() + first, n, out);
    return true;
  };
  ASSERT_TRUE(zd::prep::blockLevelsOfPieces(static_cast<std::int64_t>(x.size()), 480, pieces, read));
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(nextFirst, static_cast<std::int64_t>(x.size()));
  // A piece that cannot be read says so.
  const auto failsLate = [&](std::int64_t first, std::int64_t n, float* out) {
    std::copy_n(x.begin() + first, n, out);
    return first == 0;
  };
  EXPECT_FALSE(zd::prep::blockLevelsOfPieces(static_cast<std::int64_t>(x.size()), 480, pieces, failsLate));
}

TEST(VoraMeasuresLevels, LoudestLevelTopFivePercentCappedAt301st) {
  struct Case { int n; int rankFromTop; };  // 0 = the largest
  const Case cases[] = {{1, 0}, {2, 0}, {11, 1}, {100, 5}, {6001, 300}, {10000, 300}};
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    std::vector<float> v(c.n);
    std::iota(v.begin(), v.end(), 0.0f);  // value = rank from the bottom
    std::shuffle(v.begin(), v.end(), rng);
    EXPECT_EQ(zd::prep::loudestLevel(v), static_cast<float>(c.n - 1 - c.rankFromTop)) << c.n;
  }
  EXPECT_EQ(zd::prep::loudestLevel({}), -120.0f);
}

TEST(VoraMeasuresLevels, PercentileRoundsItsIndex) {
  struct Case { std::vector<float> v; float p; float expected; };
  const Case cases[] = {
      {{4, 1, 3, 2}, 50, 3},         // upper middle for an even count
      {{5, 1, 4, 2, 3}, 50, 3},
      {{4, 1, 3, 2}, 0, 1},
      {{4, 1, 3, 2}, 100, 4},
      {{4, 1, 3, 2}, 16, 1},         // 0.48 rounds down
      {{4, 1, 3, 2}, 17, 2},         // 0.51 rounds up (a truncating rule would give 1)
      {{4, 1, 3, 2}, 150, 4},        // clamped
      {{4, 1, 3, 2}, -20, 1},
      {{7}, 75, 7},
      {{}, 50, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(zd::prep::percentileRounded(c.v, c.p), c.expected) << c.p;
}

// ---- Loudness and true peak against libebur128 ----

constexpr double kPi = 3.14159265358979323846;

struct Ebur128Figures {
  double loudness;  // LUFS, -inf when nothing passes the gates
  double truePeakDb;
};

// libebur128 over the same float samples, each channel weighted 1.
Ebur128Figures ebur128Figures(const AudioBuffer& a, float gain = 1.0f) {
  const unsigned channels = static_cast<unsigned>(a.channels);
  std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> st(
      ebur128_init(channels, static_cast<unsigned long>(a.sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
      [](ebur128_state* s) { ebur128_destroy(&s); });
  if (channels == 2) {
    ebur128_set_channel(st.get(), 0, EBUR128_LEFT);
    ebur128_set_channel(st.get(), 1, EBUR128_RIGHT);
  }
  std::vector<float> interleaved(a.left.size() * channels);
  for (std::size_t i = 0; i < a.left.size(); ++i) {
    interleaved[i * channels] = a.left[i] * gain;
    if (channels == 2) interleaved[i * 2 + 1] = a.right[i] * gain;
  }
  ebur128_add_frames_float(st.get(), interleaved.data(), a.left.size());
  Ebur128Figures f{};
  ebur128_loudness_global(st.get(), &f.loudness);
  double peak = 0.0;
  for (unsigned c = 0; c < channels; ++c) {
    double p = 0.0;
    ebur128_true_peak(st.get(), c, &p);
    peak = std::max(peak, p);
  }
  f.truePeakDb = 20.0 * std::log10(std::max(peak, 1e-15));
  return f;
}

struct Material {
  const char* name;
  std::string command;  // writes "%s" (replaced by the path) as 32-bit float WAV
};

// Loud passages, near-silent ones that the absolute gate drops and quieter ones
// that only the relative gate drops, at three rates, mono and stereo.
std::vector<Material> materials() {
  const std::string sox = "sox -R -q -n -e floating-point -b 32 ";
  return {
      {"sox 44.1k mono",
       "sox -R -q -n -r 44100 -c 1 -e floating-point -b 32 %s.a.wav synth 4 pinknoise vol 0.4 tremolo 3 60 && " +
           sox + "-r 44100 -c 1 %s.b.wav synth 2 brownnoise vol 0.0003 && " + sox +
           "-r 44100 -c 1 %s.c.wav synth 3 sine 300-3000 vol 0.03 && sox -R -q %s.a.wav %s.b.wav %s.c.wav %s"},
      {"sox 48k stereo",
       "sox -R -q -n -r 48000 -c 2 -e floating-point -b 32 %s.a.wav synth 5 pinknoise sine 1500 vol 0.3 && " + sox +
           "-r 48000 -c 2 %s.b.wav synth 3 whitenoise vol 0.05 && sox -R -q %s.a.wav %s.b.wav %s"},
      {"sox 96k mono",
       sox + "-r 96000 -c 1 %s synth 6 square 110 vol 0.2 tremolo 0.7 90 highpass 60"},
      {"ffmpeg 48k mono",
       "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*997*t)*(0.55+0.45*sin(2*PI*0.4*t))"
       "+0.1*(random(0)-0.5):s=48000:d=7\" -c:a pcm_f32le %s"},
      {"ffmpeg 96k stereo",
       "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.6*sin(2*PI*3001*t)*lt(mod(t\\,2)\\,1)"
       "|0.3*sin(2*PI*60*t)+0.2*sin(2*PI*9000*t):s=96000:d=6\" -c:a pcm_f32le %s"},
      {"ffmpeg 44.1k stereo",
       "ffmpeg -v error -y -f lavfi -i \"anoisesrc=color=pink:amplitude=0.5:sample_rate=44100:duration=6:seed=3\" "
       "-af \"pan=stereo|c0=c0|c1=0.5*c0,volume='if(lt(mod(t,1.5),0.5),0.05,1)':eval=frame\" -c:a pcm_f32le %s"},
  };
}

std::string fill(std::string command, const std::string& path) {
  for (std::size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, path);
  return command;
}

AudioBuffer readFixture(const std::string& path) {
  AudioBuffer a;
  zd::AudioFileInfo info;
  std::string error;
  EXPECT_TRUE(zd::readAudioFile(path, a, info, error, nullptr, 1200.0)) << path << ": " << error;
  return a;
}

TEST(VoraMeasuresLoudness, MatchesLibebur128OnToolMadeMaterial) {
  ZD_REQUIRE_TOOL("sox");
  ZD_REQUIRE_TOOL("ffmpeg");
  const std::string folder = zd::test::makeTempFolder("loudness");
  for (const auto& m : materials()) {
    const std::string path = folder + "/" + std::to_string(&m - materials().data()) + ".wav";
    ASSERT_EQ(zd::test::runCommand(fill(m.command, path)), 0) << m.name;
    const AudioBuffer a = readFixture(path);
    ASSERT_GT(a.left.size(), 0u) << m.name;
    const Ebur128Figures ref = ebur128Figures(a);
    // The two differ only in the K-weighting coefficients away from 48 kHz and
    // in summation order; 0.02 LU is well inside a meter's specified accuracy.
    EXPECT_NEAR(zd::prep::integratedLoudness(a, 0.0f), ref.loudness, 0.02) << m.name;
    EXPECT_NEAR(zd::prep::truePeakDb(a), ref.truePeakDb, 0.15) << m.name;
    EXPECT_LE(zd::prep::samplePeakDb(a), zd::prep::truePeakDb(a)) << m.name;
  }
}

TEST(VoraMeasuresLoudness, GainIsAppliedBeforeTheGates) {
  ZD_REQUIRE_TOOL("sox");
  const std::string folder = zd::test::makeTempFolder("quiet");
  for (const int channels : {1, 2}) {
    const std::string path = folder + "/quiet" + std::to_string(channels) + ".wav";
    ASSERT_EQ(zd::test::runCommand("sox -R -q -n -r 48000 -c " + std::to_string(channels) +
                                   " -e floating-point -b 32 " + path +
                                   " synth 6 pinknoise vol 0.0008 tremolo 1.5 80"),
              0);
    const AudioBuffer a = readFixture(path);
    // The take itself sits under the -70 LUFS gate ...
    EXPECT_EQ(zd::prep::integratedLoudness(a, 0.0f), -70.0f) << channels;
    // ... and measured with 40 dB of gain it is the take 100 times louder.
    const Ebur128Figures ref = ebur128Figures(a, 100.0f);
    ASSERT_GT(ref.loudness, -50.0);
    EXPECT_NEAR(zd::prep::integratedLoudness(a, 40.0f), ref.loudness, 0.02) << channels;
  }
}

std::vector<float> sine(double rate, double seconds, double frequency, double amplitude, double phase = 0.0) {
  std::vector<float> x(static_cast<std::size_t>(std::llround(rate * seconds)));
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate + phase));
  }
  return x;
}

// The meter that follows a stage piece by piece gives the whole buffer's figure to the
// bit, however the samples are cut, at any rate and gain; a sub-block cut by a piece
// boundary is summed as one.
TEST(VoraMeasuresLoudness, TheMeterFedInPiecesGivesTheWholeBuffersFigure) {
  std::mt19937 random(11);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  for (const double rate : {44100.0, 48000.0}) {
    std::vector<float> x = sine(rate, 3.37, 440.0, 0.3);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += (i / 20000) % 3 == 0 ? 0.0f : noise(random);
    const AudioBuffer whole = monoBuffer(x, rate);
    for (const float gain : {0.0f, 12.5f}) {
      const float expected = zd::prep::integratedLoudness(whole, gain);
      for (const std::int64_t piece : {std::int64_t{1}, std::int64_t{7}, std::int64_t{4410}, std::int64_t{65536},
                                       static_cast<std::int64_t>(x.size())}) {
        zd::prep::MonoLoudnessMeter meter(rate, static_cast<std::int64_t>(x.size()));
        for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(piece)) {
          meter.add(x.data() + at, std::min<std::int64_t>(piece, static_cast<std::int64_t>(x.size() - at)));
        }
        EXPECT_EQ(meter.loudness(gain), expected) << rate << " " << gain << " " << piece;
      }
    }
  }
}

TEST(VoraMeasuresLoudness, ShortAndSilentTakes) {
  EXPECT_EQ(zd::prep::integratedLoudness(AudioBuffer{}, 0.0f), -70.0f);
  EXPECT_EQ(zd::prep::integratedLoudness(monoBuffer(std::vector<float>(48000, 0.0f)), 0.0f), -70.0f);
  EXPECT_EQ(zd::prep::integratedLoudness(monoBuffer(sine(48000, 0.099, 1000, 0.5)), 0.0f), -70.0f)
      << "under one 100 ms sub-block";

  // 250 ms is one gating block over its two whole sub-blocks; a steady tone
  // measures what libebur128 gives a long stretch of it. The trailing 50 ms
  // that make no whole sub-block are not used.
  const auto tone = sine(48000, 0.25, 1000, 0.5);
  std::vector<float> withTail(tone.begin(), tone.begin() + 9600);
  withTail.insert(withTail.end(), 2400, 0.9f);
  const float shortLoudness = zd::prep::integratedLoudness(monoBuffer(withTail), 0.0f);
  EXPECT_NEAR(shortLoudness, ebur128Figures(monoBuffer(sine(48000, 5.0, 1000, 0.5))).loudness, 0.02);
  std::vector<float> withOtherTail(tone.begin(), tone.begin() + 9600);
  withOtherTail.insert(withOtherTail.end(), 2400, 0.0f);
  EXPECT_EQ(zd::prep::integratedLoudness(monoBuffer(withOtherTail), 0.0f), shortLoudness);

  // A 1 kHz sine of amplitude 1 reads about -3 LUFS; the same on both channels 3 dB more.
  const auto full = sine(48000, 2.0, 1000, 1.0);
  EXPECT_NEAR(zd::prep::integratedLoudness(monoBuffer(full), 0.0f), -3.01, 0.1);
  EXPECT_NEAR(zd::prep::integratedLoudness(stereoBuffer(full, full), 0.0f) -
                  zd::prep::integratedLoudness(monoBuffer(full), 0.0f),
              3.0103, 1e-3);
}

TEST(VoraMeasuresLoudness, ChannelsAreWeightedApartAndSummedLeftFirst) {
  // Bit for bit: a silent channel beside a take adds exact zeros, on either
  // side, and the two channel sums add alike in either order.
  std::mt19937 rng(5);
  std::normal_distribution<float> noise(0.0f, 0.2f);
  std::vector<float> take(44100 * 3), other(take.size());
  for (std::size_t i = 0; i < take.size(); ++i) {
    take[i] = noise(rng) * static_cast<float>(i % 20000) / 20000.0f;
    other[i] = 0.3f * noise(rng);
  }
  const std::vector<float> silence(take.size(), 0.0f);
  const AudioBuffer mono = monoBuffer(take, 44100.0);
  for (const AudioBuffer& stereo : {stereoBuffer(take, silence, 44100.0), stereoBuffer(silence, take, 44100.0)}) {
    EXPECT_EQ(zd::prep::integratedLoudness(stereo, 0.0f), zd::prep::integratedLoudness(mono, 0.0f));
    EXPECT_EQ(zd::prep::integratedLoudness(stereo, -20.0f), zd::prep::integratedLoudness(mono, -20.0f));
  }
  EXPECT_EQ(zd::prep::integratedLoudness(stereoBuffer(take, other), 0.0f),
            zd::prep::integratedLoudness(stereoBuffer(other, take), 0.0f));
}

TEST(VoraMeasuresTruePeak, FindsThePeakBetweenSamples) {
  EXPECT_EQ(zd::prep::truePeakDb(AudioBuffer{}), -300.0f);
  EXPECT_EQ(zd::prep::truePeakDb(monoBuffer(std::vector<float>(1000, 0.0f))), -300.0f);

  // A sine at a quarter of the rate with its samples at +-0.7071: -3 dB sample peak, 0 dB true peak.
  const auto quarter = sine(48000, 0.5, 12000, 1.0, kPi / 4);
  const AudioBuffer a = monoBuffer(quarter);
  EXPECT_NEAR(zd::prep::samplePeakDb(a), -3.01, 0.01);
  EXPECT_NEAR(zd::prep::truePeakDb(a), 0.0, 0.15);
  EXPECT_NEAR(zd::prep::truePeakDb(a), ebur128Figures(a).truePeakDb, 0.15);

  // The same tone on the right only, with a louder lone sample on the left far
  // away: the tone's region is within 3 dB of the sample peak and is found.
  std::vector<float> left(quarter.size(), 0.0f);
  left[100] = 0.8f;
  const AudioBuffer b = stereoBuffer(left, quarter);
  EXPECT_NEAR(zd::prep::samplePeakDb(b), 20 * std::log10(0.8), 1e-4);
  EXPECT_NEAR(zd::prep::truePeakDb(b), 0.0, 0.15);

  // Quiet stretches between loud bursts start new regions; every burst counts.
  std::vector<float> bursts(48000, 0.001f);
  const auto burst = sine(48000, 0.01, 12000, 0.95, kPi / 4);
  for (std::size_t start : {1000u, 20000u, 40000u}) std::copy(burst.begin(), burst.end(), bursts.begin() + start);
  const AudioBuffer c = monoBuffer(bursts);
  EXPECT_NEAR(zd::prep::truePeakDb(c), ebur128Figures(c).truePeakDb, 0.15);
  EXPECT_NEAR(zd::prep::truePeakDb(c), 20 * std::log10(0.95), 0.15);
}

}  // namespace
