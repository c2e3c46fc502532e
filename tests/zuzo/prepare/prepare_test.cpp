// The session, the take analysis step and the prepare pipeline: the checks and channel
// decision of the analysis, the cache, the pipeline's edge rules, and its
// output measured by libebur128 and ffmpeg.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "VoraPrepareFixtures.hpp"
#include "support/TestSupport.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/WavWriter.hpp"
#include "zuzo/prepare/PrepareCleanup.hpp"
#include "zuzo/prepare/PrepareStages.hpp"
#include "zuzo/prepare/PrepareState.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

namespace zd::prep {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A 1 s tone of `amplitude` at 440 Hz with a 4 Hz swell, so block levels vary.
std::vector<float> tone(std::size_t frames, double rate, double amplitude, double hz = 440.0) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    x[i] = static_cast<float>(amplitude * (0.7 + 0.3 * std::sin(2 * kPi * 4 * t)) * std::sin(2 * kPi * hz * t));
  }
  return x;
}

AudioBuffer mono(std::vector<float> left, double rate = 48000.0) {
  AudioBuffer b;
  b.sampleRate = rate;
  b.channels = 1;
  b.left = std::move(left);
  return b;
}

AudioBuffer stereo(std::vector<float> left, std::vector<float> right, double rate = 48000.0) {
  AudioBuffer b = mono(std::move(left), rate);
  b.channels = 2;
  b.right = std::move(right);
  return b;
}

// ---- analyzeTake ------------------------------------------------------------------------

TEST(VoraPrepareAnalyze, ChecksRunInOrderWithTheirSentences) {
  const std::string format = zuzo::texts::kFormatCannotBePrepared;
  const std::string shortTake = zuzo::texts::kRecordingTooShort;
  const std::string silent = zuzo::texts::kRecordingSilent;
  const std::vector<float> loud = tone(24000, 48000.0, 0.3);
  struct Case {
    const char* name;
    AudioBuffer audio;
    std::string message;
  };
  AudioBuffer three = stereo(loud, loud);
  three.channels = 3;
  AudioBuffer uneven = stereo(loud, std::vector<float>(loud.begin(), loud.end() - 1));
  AudioBuffer nanRate = mono(loud, std::numeric_limits<double>::quiet_NaN());
  AudioBuffer shortThree = stereo(std::vector<float>(10, 0.5f), std::vector<float>(10, 0.5f));
  shortThree.channels = 3;
  std::vector<Case> cases;
  cases.push_back({"three channels", three, format});
  cases.push_back({"rate under 8 kHz", mono(tone(4000, 7999.0, 0.3), 7999.0), format});
  cases.push_back({"rate over 384 kHz", mono(tone(200000, 384001.0, 0.3), 384001.0), format});
  cases.push_back({"rate not a number", nanRate, format});
  cases.push_back({"stereo of uneven lengths", uneven, format});
  cases.push_back({"format before length", shortThree, format});
  cases.push_back({"one frame under half a second", mono(tone(23999, 48000.0, 0.3)), shortTake});
  cases.push_back({"odd rate rounds the half second down", mono(tone(5512, 11025.0, 0.3), 11025.0), ""});
  cases.push_back({"silent", mono(std::vector<float>(48000, 0.0f)), silent});
  cases.push_back({"short before silent", mono(std::vector<float>(100, 0.0f)), shortTake});
  cases.push_back({"exactly half a second", mono(loud), ""});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session;
    session.loaded = true;
    session.report.clicks = 5;
    std::string message;
    const bool ok = analyzeTake(session, c.audio, message, Progress{});
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(ok, c.message.empty());
    EXPECT_EQ(session.loaded, ok);
    EXPECT_EQ(session.report.clicks, 0);  // reset at the start
    EXPECT_EQ(session.cachedCleanup, -1.0f);
  }
}

TEST(VoraPrepareAnalyze, ChannelDecisionKeepsTheVocalAndMovesTheVectors) {
  const std::vector<float> a = tone(48000, 48000.0, 0.3, 440.0);
  const std::vector<float> b = tone(48000, 48000.0, 0.3, 660.0);
  std::vector<float> inverted(a.size()), quietInverted(a.size()), faint(a.size()), mixed(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    inverted[i] = -a[i];
    quietInverted[i] = -0.5f * a[i];
    faint[i] = 0.03f * b[i];  // energy ratio 0.0009
    mixed[i] = 0.5f * a[i] + b[i];
  }
  struct Case {
    const char* name;
    std::vector<float> left, right;
    int mode, channels;
    int keptSide;  // 0 left, 1 right, 2 the mean, 3 both
  };
  const std::vector<Case> cases = {
      {"same on both sides", a, a, 1, 1, 2},
      {"right nearly silent", a, faint, 2, 1, 0},
      {"left nearly silent", faint, a, 3, 1, 1},
      {"inverted, left louder", a, quietInverted, 2, 1, 0},
      {"inverted, right louder", quietInverted, a, 3, 1, 1},
      {"inverted, equal", a, inverted, 2, 1, 0},
      {"real stereo", a, mixed, 0, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioBuffer in = stereo(c.left, c.right);
    const float* leftData = in.left.data();
    const float* rightData = in.right.data();
    Session session;
    std::string message;
    ASSERT_TRUE(analyzeTake(session, in, message, Progress{})) << message;
    EXPECT_EQ(session.report.channelMode, c.mode);
    EXPECT_EQ(session.report.channels, c.channels);
    EXPECT_EQ(session.report.fileChannels, 2);
    EXPECT_EQ(session.source.channels, c.channels);
    EXPECT_EQ(in.channels, 0);
    EXPECT_TRUE(in.left.empty() && in.right.empty());
    if (c.keptSide == 0) {
      EXPECT_EQ(session.source.left.data(), leftData);
    }
    if (c.keptSide == 1) {
      EXPECT_EQ(session.source.left.data(), rightData);
    }
    if (c.keptSide == 3) {
      EXPECT_EQ(session.source.left.data(), leftData);
      EXPECT_EQ(session.source.right.data(), rightData);
    }
    if (c.keptSide == 2) {
      EXPECT_FLOAT_EQ(session.source.left[1234], (c.left[1234] + c.right[1234]) * 0.5f);
    }
    if (c.channels == 1) {
      EXPECT_TRUE(session.source.right.empty());
    }
  }
}

TEST(VoraPrepareAnalyze, SanitisesThenCountsClippedRuns) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, float>> writes;
    int clipped;
    float peakDb;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"three at full scale", {{1000, 1.0f}, {1001, -1.0f}, {1002, 1.0f}}, 3, 0.0f},
      {"two at full scale", {{1000, 1.0f}, {1001, 1.0f}}, 0, 0.0f},
      {"two runs of three and four", {{10, 1.0f}, {11, 1.0f}, {12, 1.0f}, {50, 1.0f}, {51, 1.0f}, {52, 1.0f}, {53, 1.0f}}, 7, 0.0f},
      {"peak under 0.985", {{10, 0.98f}, {11, 0.98f}, {12, 0.98f}}, 0, 20.0f * std::log10(0.98f)},
      {"64, infinity and NaN become 0", {{10, 64.0f}, {11, -inf}, {12, nan}, {13, 0.5f}}, 0, 20.0f * std::log10(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x = tone(48000, 48000.0, 0.1);
    for (const auto& [at, v] : c.writes) x[at] = v;
    AudioBuffer in = mono(x);
    Session session;
    std::string message;
    ASSERT_TRUE(analyzeTake(session, in, message, Progress{})) << message;
    EXPECT_EQ(session.report.clippedSamples, c.clipped);
    EXPECT_NEAR(session.report.before.samplePeak, c.peakDb, 1e-3f);
    for (const float v : session.source.left) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 64.0f);
  }
}

TEST(VoraPrepareAnalyze, InputGainLiftsQuietTakesAndLoudnessUsesIt) {
  // Blocks at about -70 dB: +50 dB of gain. The -70 LUFS absolute gate would drop most of
  // the take as it stands; measured with the gain, it counts like a normal one.
  std::vector<float> quiet = tone(96000, 48000.0, 0.00045);
  AudioBuffer in = mono(quiet);
  Session session;
  std::string message;
  ASSERT_TRUE(analyzeTake(session, in, message, Progress{})) << message;
  EXPECT_NEAR(session.inputGainDb, 50.0f, 1.5f);
  AudioBuffer lifted = mono(quiet);
  const float g = std::pow(10.0f, session.inputGainDb / 20.0f);
  for (float& v : lifted.left) v *= g;
  double lufs = 0.0, tp = 0.0;
  test::referenceLoudness(lifted, lufs, tp);
  EXPECT_NEAR(session.report.before.loudness, lufs - session.inputGainDb, 0.05);
  EXPECT_NEAR(session.report.before.peakToLoudness,
              session.report.before.truePeak - session.report.before.loudness, 1e-4f);

  // A single spike: no block above -100 dB, so the loudest level defaults to -20 and the gain is 0.
  std::vector<float> spike(48000, 0.0f);
  spike[20000] = 1e-4f;
  AudioBuffer one = mono(spike);
  Session other;
  ASSERT_TRUE(analyzeTake(other, one, message, Progress{})) << message;
  EXPECT_EQ(other.inputGainDb, 0.0f);

  // A take far over full scale (but under 64) is brought down by 40 dB at most.
  AudioBuffer hot = mono(tone(48000, 48000.0, 40.0));
  Session third;
  ASSERT_TRUE(analyzeTake(third, hot, message, Progress{})) << message;
  EXPECT_EQ(third.inputGainDb, -40.0f);
}

TEST(VoraPrepareAnalyze, CancelGivesFalseWithoutMessageAndRestoresTheFpuMode) {
  // The control bits only: the exception flags are sticky and any float operation sets them.
  const auto mode = [] { return _mm_getcsr() & ~0x3Fu; };
  const unsigned before = mode();
  std::atomic<float> value{0.0f};
  std::atomic<bool> cancel{true};
  AudioBuffer in = mono(tone(48000, 48000.0, 0.3));
  Session session;
  std::string message;
  EXPECT_FALSE(analyzeTake(session, in, message, Progress{&value, &cancel, nullptr, 0.08f, 0.12f}));
  EXPECT_TRUE(message.empty());
  EXPECT_FALSE(session.loaded);
  EXPECT_NEAR(value.load(), 0.08f + 0.12f * 0.05f, 1e-6f);  // gave up at the first mark
  EXPECT_EQ(mode(), before);

  AudioBuffer ok = mono(tone(48000, 48000.0, 0.3));
  cancel = false;
  EXPECT_TRUE(analyzeTake(session, ok, message, Progress{&value, &cancel, nullptr, 0.08f, 0.12f}));
  EXPECT_NEAR(value.load(), 0.2f, 1e-6f);
  EXPECT_EQ(mode(), before);
}

TEST(VoraPrepareSession, ReleaseAudioKeepsTheFactsAndDropsTheCache) {
  Session s;
  AudioBuffer in = mono(tone(48000, 44100.0, 0.3), 44100.0);
  std::string message;
  ASSERT_TRUE(analyzeTake(s, in, message, Progress{}));
  s.working = s.source;
  s.workingKept.keep({&s.source.left});
  s.cachedCleanup = 1.0f;
  s.releaseAudio();
  EXPECT_FALSE(s.workingKept.holds());
  EXPECT_FALSE(s.loaded);
  EXPECT_EQ(s.source.channels, 0);
  EXPECT_EQ(s.source.left.capacity(), 0u);
  EXPECT_EQ(s.working.left.capacity(), 0u);
  EXPECT_EQ(s.cachedCleanup, -1.0f);
  EXPECT_EQ(s.source.sampleRate, 44100.0);
  EXPECT_EQ(s.report.sampleRate, 44100.0);
  Result r;
  EXPECT_FALSE(prepareTake(s, Settings{}, r, Progress{}));
  EXPECT_EQ(r.points, 0);
}

// ---- the pure rules of the pipeline ------------------------------------------------------

TEST(VoraPreparePipeline, NoiseReductionDepthRule) {
  const struct { float noise, voice; bool fromPauses; float c, depth; } cases[] = {
      {-80.0f, -20.0f, true, 1.0f, 0.0f},      // 60 dB apart: 0
      {-70.0f, -20.0f, true, 1.0f, 9.0f},      // (-50)(0.9) + 54
      {-40.0f, -20.0f, true, 1.0f, 18.0f},     // clamped at 18
      {-40.0f, -20.0f, true, 1.5f, 24.0f},     // 27 -> 24
      {-40.0f, -20.0f, false, 1.0f, 6.0f},     // not from pauses: at most 6c
      {-40.0f, -20.0f, false, 1.5f, 9.0f},
      {-78.0f, -20.0f, true, 1.0f, 1.8f},
      {-79.5f, -20.0f, true, 1.0f, 0.0f},      // 0.45 dB is under 1: 0
  };
  for (const auto& c : cases) {
    Session s;
    s.noiseFloorDb = c.noise;
    s.voiceLevelDb = c.voice;
    s.noiseProfile.fromPauses = c.fromPauses;
    EXPECT_NEAR(noiseReductionDepth(s, c.c), c.depth, 1e-4f) << c.noise << " " << c.c;
  }
}

TEST(VoraPreparePipeline, LowCutFollowsTheLowestPitches) {
  const struct { int voiced; float f0, cut, median; } cases[] = {
      {19, 150.0f, 82.8f, 0.0f},   // too few voiced frames
      {20, 150.0f, 108.0f, 150.0f},
      {20, 60.0f, 55.0f, 60.0f},   // 43.2 clamped up
      {40, 200.0f, 110.0f, 200.0f} // 144 clamped down
  };
  for (const auto& c : cases) {
    VoiceTrack track;
    track.frameCount = 50;
    track.voiced.assign(50, 0);
    track.f0Hz.assign(50, 0.0f);
    for (int t = 0; t < c.voiced; ++t) {
      track.voiced[static_cast<std::size_t>(t)] = 1;
      track.f0Hz[static_cast<std::size_t>(t)] = c.f0;
    }
    float median = -1.0f;
    EXPECT_NEAR(lowCutFromPitch(track, median), c.cut, 1e-3f) << c.voiced << " " << c.f0;
    EXPECT_EQ(median, c.median);
  }
}

TEST(VoraPreparePipeline, LowCutIsAFourthOrderButterworth) {
  // Bilinear Butterworth high-pass: |H|^2 = 1 / (1 + (tan(pi fc/fs) / tan(pi f/fs))^8).
  const double fs = 48000.0, fc = 100.0;
  for (const double f : {30.0, 60.0, 100.0, 200.0, 1000.0}) {
    AudioBuffer b = mono(std::vector<float>(static_cast<std::size_t>(fs * 2)));
    for (std::size_t i = 0; i < b.left.size(); ++i) b.left[i] = static_cast<float>(std::sin(2 * kPi * f * i / fs));
    applyLowCut(b, fc);
    double peak = 0.0;
    for (std::size_t i = b.left.size() / 2; i < b.left.size(); ++i) peak = std::max(peak, std::fabs(double(b.left[i])));
    const double ratio = std::tan(kPi * fc / fs) / std::tan(kPi * f / fs);
    const double expected = 1.0 / std::sqrt(1.0 + std::pow(ratio, 8));
    EXPECT_NEAR(20 * std::log10(peak), 20 * std::log10(expected), 0.05) << f;
  }
}

// ---- the pipeline on a spoken take ------------------------------------------------------

// One analysed spoken take (about 32 s with pauses over a pink background) per process.
const Session* spokenSession() {
  static std::unique_ptr<Session> session = [] {
    std::unique_ptr<Session> s;
    if (!test::haveTool("espeak-ng") || !test::haveTool("sox")) return s;
    const std::string path = test::makeSpokenTake(test::makeTempFolder("spoken"), 6, 0.9, 0.001);
    AudioBuffer take;
    if (path.empty() || !test::readTake(path, take)) return s;
    s = std::make_unique<Session>();
    std::string message;
    if (!analyzeTake(*s, take, message, Progress{})) s.reset();
    return s;
  }();
  return session.get();
}

#define ZD_REQUIRE_SPOKEN_TAKE()        \
  ZD_REQUIRE_TOOL("espeak-ng");         \
  ZD_REQUIRE_TOOL("sox");               \
  ASSERT_NE(spokenSession(), nullptr)

TEST(VoraPrepareOutput, LoudnessAndTruePeakAgreeWithLibebur128) {
  ZD_REQUIRE_SPOKEN_TAKE();
  // The ceiling each target gives: target + 16 dB, within -6..-1 dBTP.
  const struct { float target, ceiling; } cases[] = {{-18.0f, -2.0f}, {-14.0f, -1.0f}, {-24.0f, -6.0f}};
  for (const auto& [target, ceiling] : cases) {
    SCOPED_TRACE(target);
    Session session = *spokenSession();
    Settings settings;
    settings.targetLufs = target;
    Result result;
    ASSERT_TRUE(prepareTake(session, settings, result, Progress{}));
    double lufs = 0.0, tp = 0.0;
    test::referenceLoudness(result.audio, lufs, tp);
    const Report& r = result.report;
    EXPECT_EQ(r.targetLufs, target);
    EXPECT_EQ(r.ceilingDb, ceiling);
    EXPECT_NEAR(lufs, r.after.loudness, 0.05);
    EXPECT_LE(tp, r.ceilingDb + 0.1);
    // Speech reaches -18 and -24 under their ceilings; at -14 the ceiling of -1 dBTP may
    // hold it under the target, and the report says so.
    if (target != -14.0f) {
      EXPECT_NEAR(lufs, target, 0.1);
    } else {
      EXPECT_LE(lufs, target + 0.1);
    }
    EXPECT_EQ(result.points, 1600);
    ASSERT_EQ(result.pointKinds.size(), 1600u);
    ASSERT_EQ(result.levelChange.size(), 1600u);
    for (const std::uint8_t k : result.pointKinds) ASSERT_LE(k, 2);
    EXPECT_TRUE(r.voiceFound);
    EXPECT_GT(r.after.voiceOverNoise, r.before.voiceOverNoise);  // the clean-up lowered the background
  }
}

TEST(VoraPrepareOutput, SavedSixteenBitFileMeasuresAsReported) {
  ZD_REQUIRE_SPOKEN_TAKE();
  ZD_REQUIRE_TOOL("ffmpeg");
  Session session = *spokenSession();
  Result result;
  ASSERT_TRUE(prepareTake(session, Settings{}, result, Progress{}));
  const std::string path = test::makeTempFolder("saved") + "/out.wav";
  std::string error;
  ASSERT_TRUE(writeWavFile(path, result.audio, 16, error)) << error;
  const std::string out = test::captureCommand("ffmpeg -hide_banner -nostats -i '" + path +
                                               "' -af ebur128=peak=true -f null - 2>&1 | grep -E '^ +I:'");
  float measured = 0.0f;
  ASSERT_EQ(std::sscanf(out.c_str(), " I: %f", &measured), 1) << out;
  EXPECT_NEAR(measured, result.report.after.loudness, 0.1f);
}

TEST(VoraPrepareCache, LevelChangeReusesAndCleanupChangeRebuilds) {
  ZD_REQUIRE_SPOKEN_TAKE();
  Session session = *spokenSession();
  Settings settings;
  Result first;
  ASSERT_TRUE(prepareTake(session, settings, first, Progress{}));
  EXPECT_EQ(session.cachedCleanup, 1.0f);
  EXPECT_TRUE(session.sourceMeasured);
  // The clean-up stages ran when their first row has a time.
  const auto rebuiltCleanup = [](const StageTimes& times) {
    return times.count > 0 && std::string(times.names[0]) == "working copy";
  };
  const float* track = session.voiceTrack.levelDb.data();
  const Measures before = first.report.before;

  // Level, de-ess, de-mud, de-breath and target: nothing of the clean-up is rebuilt, and
  // clean-up 1.5 and 2 count as one amount.
  for (int change = 0; change < 5; ++change) {
    Settings s = settings;
    if (change == 0) s.level = 0.4f;
    if (change == 1) s.deess = 0.0f;
    if (change == 2) s.demud = 1.5f;
    if (change == 3) s.debreath = 0.0f;
    if (change == 4) s.targetLufs = -14.0f;
    Result r;
    StageTimes times;
    ASSERT_TRUE(prepareTake(session, s, r, Progress{}, &times));
    EXPECT_FALSE(rebuiltCleanup(times)) << change;
    EXPECT_EQ(session.voiceTrack.levelDb.data(), track) << change;
  }

  Settings cleaner = settings;
  cleaner.cleanup = 0.5f;
  Result rebuilt;
  StageTimes times;
  ASSERT_TRUE(prepareTake(session, cleaner, rebuilt, Progress{}, &times));
  EXPECT_TRUE(rebuiltCleanup(times));
  EXPECT_EQ(session.cachedCleanup, 0.5f);
  EXPECT_NE(rebuilt.report.noiseCutDb, first.report.noiseCutDb);
  for (int i = 0; i < Measures::kCount; ++i) EXPECT_EQ(rebuilt.report.before.at(i), before.at(i)) << i;

  // 0 and 0.003 are the same amount: the second run reuses the first one's cache.
  cleaner.cleanup = 0.0f;
  ASSERT_TRUE(prepareTake(session, cleaner, rebuilt, Progress{}, &times));
  EXPECT_TRUE(rebuiltCleanup(times));
  cleaner.cleanup = 0.003f;
  ASSERT_TRUE(prepareTake(session, cleaner, rebuilt, Progress{}, &times));
  EXPECT_FALSE(rebuiltCleanup(times));
  EXPECT_EQ(session.cachedCleanup, 0.0f);
  // Without clean-up: no notches, no noise reduction, no clicks; the low cut still runs.
  EXPECT_EQ(rebuilt.report.noiseCutDb, 0.0f);
  EXPECT_EQ(rebuilt.report.humNotches, 0);
  EXPECT_EQ(rebuilt.report.steadyTones, 0);
  EXPECT_EQ(rebuilt.report.clicks, 0);
  EXPECT_GE(rebuilt.report.lowCutHz, 55.0f);
}

TEST(VoraPrepareCache, ANewTakeStartsWithNothingCached) {
  ZD_REQUIRE_SPOKEN_TAKE();
  Session session = *spokenSession();
  Result result;
  ASSERT_TRUE(prepareTake(session, Settings{}, result, Progress{}));
  AudioBuffer next = mono(tone(48000, 48000.0, 0.3));
  std::string message;
  ASSERT_TRUE(analyzeTake(session, next, message, Progress{}));
  EXPECT_FALSE(session.sourceMeasured);
  EXPECT_EQ(session.cachedCleanup, -1.0f);
}

// Whatever a preparation keeps beside the cached clean-up result must be what the settings
// would give from scratch: each run on the reused session against the same settings on a
// fresh copy of the analysed take, through level and clean-up changes and back.
TEST(VoraPrepareCache, CachedRunsMatchFreshRunsBitForBit) {
  ZD_REQUIRE_SPOKEN_TAKE();
  // The spoken take with a low thump every 2.5 s, so the pop cut has work to do.
  AudioBuffer thumped = spokenSession()->source;
  const double rate = thumped.sampleRate;
  const auto burst = static_cast<std::size_t>(0.04 * rate);
  for (std::size_t start = static_cast<std::size_t>(1.3 * rate); start + burst < thumped.left.size();
       start += static_cast<std::size_t>(2.5 * rate)) {
    for (std::size_t i = 0; i < burst; ++i) {
      const double window = std::sin(kPi * static_cast<double>(i) / static_cast<double>(burst));
      thumped.left[start + i] += static_cast<float>(0.6 * window * window * std::sin(2 * kPi * 60.0 * i / rate));
    }
  }
  Session analysed;
  std::string message;
  ASSERT_TRUE(analyzeTake(analysed, thumped, message, Progress{})) << message;
  Session reused = analysed;
  struct Step {
    float cleanup;
    float level;
  };
  const Step steps[] = {{1.0f, 1.0f}, {1.0f, 0.4f}, {0.5f, 1.5f}, {0.5f, 0.7f}, {1.0f, 0.6f}, {0.0f, 1.0f}};
  for (const Step& step : steps) {
    Settings settings;
    settings.cleanup = step.cleanup;
    settings.level = step.level;
    Result cached;
    Result fresh;
    ASSERT_TRUE(prepareTake(reused, settings, cached, Progress{}));
    Session scratch = analysed;
    ASSERT_TRUE(prepareTake(scratch, settings, fresh, Progress{}));
    const std::string at = std::to_string(step.cleanup) + " " + std::to_string(step.level);
    ASSERT_EQ(cached.audio.left.size(), fresh.audio.left.size()) << at;
    EXPECT_EQ(std::memcmp(cached.audio.left.data(), fresh.audio.left.data(), fresh.audio.left.size() * sizeof(float)),
              0)
        << at;
    EXPECT_GT(fresh.report.pops, 0) << at;
    EXPECT_EQ(cached.report.pops, fresh.report.pops) << at;
    for (int i = 0; i < Measures::kCount; ++i) {
      EXPECT_EQ(cached.report.after.at(i), fresh.report.after.at(i)) << at << " after " << i;
    }
    // The source's voice and pause levels; its other figures are taken once per take, from
    // the clean-up amount of the take's first preparation.
    EXPECT_EQ(cached.report.before.voiceLevel, fresh.report.before.voiceLevel) << at;
    EXPECT_EQ(cached.report.before.pauseLevel, fresh.report.before.pauseLevel) << at;
    EXPECT_EQ(cached.report.totalGainDb, fresh.report.totalGainDb) << at;
    EXPECT_EQ(cached.report.limiterMaxDb, fresh.report.limiterMaxDb) << at;
  }
}

TEST(VoraPreparePipeline, ATakeWithoutVoiceOnlyGetsItsCappedGain) {
  // Steady noise at about -50 dB: no voice, so only the loudness stage acts, and input gain
  // plus gain stay within 30 dB.
  std::vector<float> x(48000 * 3);
  unsigned seed = 1;
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = 0.004f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  Session session;
  AudioBuffer in = mono(x);
  std::string message;
  ASSERT_TRUE(analyzeTake(session, in, message, Progress{})) << message;
  Result result;
  ASSERT_TRUE(prepareTake(session, Settings{}, result, Progress{}));
  const Report& r = result.report;
  EXPECT_FALSE(r.voiceFound);
  EXPECT_LE(r.totalGainDb, 30.0f + 1e-4f);
  EXPECT_EQ(r.lowCutHz, 82.8f);
  EXPECT_EQ(r.medianF0, 0.0f);
  EXPECT_EQ(r.pops, 0);
  EXPECT_EQ(r.phaseHeadroomDb, 0.0f);
  EXPECT_EQ(r.rideMaxDb, 0.0f);
  EXPECT_EQ(r.peakCutMaxDb, 0.0f);
  EXPECT_EQ(r.deEssMaxDb, 0.0f);
  EXPECT_EQ(r.breathCutDb, 0.0f);
  EXPECT_EQ(r.pauseCutDb, 0.0f);
  EXPECT_EQ(r.after.voiceLevel, -120.0f);
  EXPECT_EQ(r.before.voiceLevel, -120.0f);
}

TEST(VoraPreparePipeline, EightKilohertzSkipsTheDeEsser) {
  Session session;
  AudioBuffer in = mono(tone(16000, 8000.0, 0.3, 300.0), 8000.0);
  std::string message;
  ASSERT_TRUE(analyzeTake(session, in, message, Progress{})) << message;
  Result result;
  ASSERT_TRUE(prepareTake(session, Settings{}, result, Progress{}));
  EXPECT_EQ(result.report.sibilanceHz, 3200.0f);
  EXPECT_EQ(result.report.deEssMaxDb, 0.0f);
  EXPECT_EQ(result.audio.sampleRate, 8000.0);
  EXPECT_EQ(result.audio.frames(), 16000u);
}

// ---- clicks ------------------------------------------------------------------------------

// Three 1.2 s vowels (220 Hz and three overtones) with 1.5 s pauses between them over a faint
// white background. A tick of peak `tick` sits in the middle of the first pause: a 2.5 kHz
// burst under a Gaussian envelope whose 1/e^2 points lie `widthMs` apart.
struct TickTake {
  AudioBuffer audio;
  std::size_t tickAt = 0, vowelFrom = 0, vowelTo = 0;
};

TickTake tickTake(double tick, double widthMs) {
  const double fs = 48000.0;
  const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * fs); };
  TickTake take;
  take.audio = mono(std::vector<float>(at(6.4)));
  std::vector<float>& x = take.audio.left;
  unsigned seed = 7;
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = 0.0006f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  for (const double start : {0.5, 3.2, 5.9 - 1.2}) {
    for (std::size_t i = at(start); i < at(start + 1.2); ++i) {
      const double t = static_cast<double>(i) / fs;
      const double swell = 0.8 + 0.2 * std::sin(2 * kPi * 3 * t);
      double v = 0.0;
      for (int k = 1; k <= 4; ++k) v += std::sin(2 * kPi * 220.0 * k * t) / k;
      x[i] += static_cast<float>(0.06 * swell * v);
    }
  }
  const double centre = 0.5 + 1.2 + 0.75;
  const double width = widthMs * 0.001;
  const double spread = 8.0 / (width * width);  // the envelope is e^-2 at half the width
  for (std::size_t i = at(centre - 5.0 * width); i < at(centre + 5.0 * width); ++i) {
    const double t = static_cast<double>(i) / fs;
    x[i] += static_cast<float>(tick * std::exp(-(t - centre) * (t - centre) * spread) * std::sin(2 * kPi * 2500.0 * t));
  }
  take.tickAt = at(centre);
  take.vowelFrom = at(0.7);
  take.vowelTo = at(1.5);
  return take;
}

double energyDb(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

// How far the 10 ms around the tick stand above the first vowel, in dB.
double tickOverVowelDb(const std::vector<float>& x, const TickTake& take) {
  return energyDb(x, take.tickAt - 240, take.tickAt + 240) - energyDb(x, take.vowelFrom, take.vowelTo);
}

TEST(VoraPrepareClicks, ShortTicksAreBridgedLongerOnesFollowTheVoiceTrack) {
  // A tick of about 1 ms is a short click at any level: bridged before the voice track hears
  // it, so the track marks nothing and the report counts the bridge. A 6 ms tick is the
  // voice track's to judge: over its 10 ms blocks a 0.02 one holds 28 dB less than the
  // vowels, a mouth click lowered by the full 18 dB, while a 0.3 one is only 4 dB under
  // them, within 15 dB of the voice: a loud event, left to the later stages (the limiter
  // takes a little off its peak). Without clean-up every tick stays. The pause stage is off,
  // so only the click stages can sink a tick.
  struct Case {
    double tick, widthMs;
    float cleanup;
    int marked, clicks;  // by the voice track, in the report
    double minDrop, maxDrop;
  };
  const Case cases[] = {
      {0.0, 0.94, 1.0f, 0, 0, 0.0, 0.0},
      {0.02, 0.94, 1.0f, 0, 1, 30.0, 100.0},
      {0.3, 0.94, 1.0f, 0, 1, 30.0, 100.0},
      {0.02, 6.0, 1.0f, 1, 1, 15.0, 21.0},
      {0.3, 6.0, 1.0f, 0, 0, -1.0, 6.0},
      {0.02, 0.94, 0.0f, 1, 0, -1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tick << " over " << c.widthMs << " ms, clean-up " << c.cleanup);
    const TickTake take = tickTake(c.tick, c.widthMs);
    Session session;
    AudioBuffer in = take.audio;
    std::string message;
    ASSERT_TRUE(analyzeTake(session, in, message, Progress{})) << message;
    Settings settings;
    settings.cleanup = c.cleanup;
    settings.level = settings.deess = settings.demud = settings.debreath = 0.0f;
    Result result;
    ASSERT_TRUE(prepareTake(session, settings, result, Progress{}));
    EXPECT_TRUE(result.report.voiceFound);
    EXPECT_EQ(result.report.clicks, c.clicks);
    EXPECT_EQ(session.voiceTrack.clickCount, c.marked);
    if (c.tick > 0.0) {
      const double drop = tickOverVowelDb(take.audio.left, take) - tickOverVowelDb(result.audio.left, take);
      EXPECT_GE(drop, c.minDrop);
      EXPECT_LE(drop, c.maxDrop);
    }
  }
}

}  // namespace
}  // namespace zd::prep
