// The preparation's output held to the bit: generated takes (mono and stereo, 44.1 and
// 48 kHz) are analysed and prepared, then prepared again after a level change and after a
// target change (the cached clean-up path), and the SHA-256 of each result (the prepared
// samples, the report's bytes and the display series) is held against the digest taken
// from the straightforward single-threaded pipeline. Any reordering of the arithmetic in a
// faster pipeline, or a split of the work that follows the thread count, shows up here as
// a changed digest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/Sha256.hpp"
#include "VoraPrepareFixtures.hpp"
#include "support/VoiceGenerator.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

namespace zd::prep {
namespace {

template <class T>
void addValues(test::Sha256& sha, const std::vector<T>& values) {
  sha.add(values.data(), values.size() * sizeof(T));
}

// Every bit a preparation hands back. The report is hashed as bytes: a fresh one is zero
// in its padding too (Report.hpp), so its bytes are its fields.
std::string digestOf(const Result& result) {
  test::Sha256 sha;
  addValues(sha, result.audio.left);
  addValues(sha, result.audio.right);
  sha.add(&result.report, sizeof result.report);
  addValues(sha, result.sourceEnvelope);
  addValues(sha, result.preparedEnvelope);
  addValues(sha, result.levelChange);
  addValues(sha, result.pointKinds);
  return sha.hex();
}

struct BitsCase {
  const char* name;
  double rate;
  bool stereo;
  const char* first;        // the default settings
  const char* levelAgain;   // then level 0.5, clean-up cached
  const char* targetAgain;  // then also target -14 LUFS
  bool hum = true;          // false: the same take without its mains hum
};

// A short take with every sound the stages act on: hum, mouth clicks, esses, breaths and
// a room tail. The stereo take has a second voice mixed into its right side, so it stays
// two channels. The takes without hum hold the analysis of hum-free takes to its bits too:
// what the analysis does about hum must not reach a take that has none.
AudioBuffer generatedTake(const BitsCase& c) {
  test::VoiceOptions o;
  o.rate = c.rate;
  o.seconds = 14.0;
  o.noiseDb = -62.0;
  o.humHz = c.hum ? 50.0 : 0.0;
  o.humDb = -48.0;
  o.clicks = 4;
  o.clickDb = -28.0;
  o.roomT60 = 0.4;
  return test::generatedTake(o, c.stereo);
}

// Analyses the take and prepares it three times, the digest of each preparation in order.
std::vector<std::string> preparedDigests(const BitsCase& c) {
  auto session = std::make_unique<Session>();
  AudioBuffer take = generatedTake(c);
  std::string message;
  if (!analyzeTake(*session, take, message, Progress{})) return {"analysis failed: " + message};
  std::vector<std::string> digests;
  Settings settings;
  for (int run = 0; run < 3; ++run) {
    if (run == 1) settings.level = 0.5f;
    if (run == 2) settings.targetLufs = -14.0f;
    Result result;
    if (!prepareTake(*session, settings, result, Progress{})) return {"preparation failed"};
    digests.push_back(digestOf(result));
  }
  return digests;
}

TEST(Sha256, KnownDigests) {
  test::Sha256 empty;
  EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  test::Sha256 abc;
  abc.add("abc", 3);
  EXPECT_EQ(abc.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Two blocks, fed in uneven pieces.
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  test::Sha256 pieces;
  pieces.add(text.data(), 5);
  pieces.add(text.data() + 5, text.size() - 5);
  EXPECT_EQ(pieces.hex(), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

class PrepareTakeBits : public ::testing::TestWithParam<BitsCase> {};

// On one thread, on two and on all cores.
TEST_P(PrepareTakeBits, SameDigestsAsTheSingleThreadedPipeline) {
  const BitsCase& c = GetParam();
  for (const int threads : {1, 2, 0}) {
    SCOPED_TRACE(threads);
    setPrepareThreads(threads);
    const std::vector<std::string> digests = preparedDigests(c);
    ASSERT_EQ(digests.size(), 3u) << digests.front();
    EXPECT_EQ(digests[0], c.first) << "first preparation";
    EXPECT_EQ(digests[1], c.levelAgain) << "after the level change";
    EXPECT_EQ(digests[2], c.targetAgain) << "after the target change";
  }
  setPrepareThreads(0);
}

// A run that starts from the state kept by an earlier one gives what a session without
// that state gives, whichever control changed and whether or not the one before changed
// the same. The reference has been prepared once with the defaults, as the kept session
// has: the source figures are measured once per take, at the first clean-up amount.
TEST(PrepareTakeResume, EveryChangeMatchesAFreshSession) {
  auto analysed = std::make_unique<Session>();
  AudioBuffer take = generatedTake({"Mono48k", 48000.0, false, "", "", ""});
  std::string message;
  ASSERT_TRUE(analyzeTake(*analysed, take, message, Progress{})) << message;
  auto kept = std::make_unique<Session>(*analysed);
  auto primed = std::make_unique<Session>(*analysed);
  {
    Result first;
    ASSERT_TRUE(prepareTake(*primed, Settings{}, first, Progress{}));
    primed->forgetSnapshots();
  }
  Settings settings;
  const auto change = [&settings](int step) {
    switch (step) {
      case 1: settings.targetLufs = -14.0f; break;
      case 2: settings.targetLufs = -16.0f; break;
      case 3: settings.deess = 0.5f; break;
      case 4: settings.targetLufs = -20.0f; break;
      case 5: settings.level = 0.7f; break;
      case 6: settings.debreath = 0.3f; break;
      case 7: settings.demud = 0.4f; break;
      case 8: settings.targetLufs = -12.0f; break;
      case 9: break;  // the same settings again
      case 10: settings.cleanup = 0.6f; break;
      case 11: settings.targetLufs = -18.0f; break;
      case 12: settings.level = 0.0f; break;
      case 13: settings.level = 1.2f; break;
      default: break;
    }
  };
  // The stages each run of the kept session runs: all 17 at first and after a clean-up
  // change; the 3 from the loudness stage on after a target change (every run that runs
  // that stage keeps the state in front of it); from the first stage that reads the changed
  // amount when the state in front of it was kept, which a run keeps for the amount it
  // changed (a first run for the level); the 11 every-call stages otherwise. This take has
  // no pops, so its pops stage gives the same at every level, and a level change starts at
  // the ride, behind the de-mud.
  const int rowsRun[] = {17, 3, 3, 7, 3, 11, 7, 11, 3, 3, 17, 3, 7, 7};
  for (int step = 0; step <= 13; ++step) {
    SCOPED_TRACE(step);
    change(step);
    Result resumed;
    StageTimes times;
    ASSERT_TRUE(prepareTake(*kept, settings, resumed, Progress{}, &times));
    EXPECT_EQ(times.count, rowsRun[step]);
    auto fresh = std::make_unique<Session>(*primed);
    Result reference;
    ASSERT_TRUE(prepareTake(*fresh, settings, reference, Progress{}));
    EXPECT_EQ(digestOf(resumed), digestOf(reference));
  }
}

// With a pop the level scales, a level change runs the pops stage again: the 9 stages
// from it on, each result that of a session without kept state.
TEST(PrepareTakeResume, ALevelChangeRunsThePopsAgainWhenTheyCut) {
  auto analysed = std::make_unique<Session>();
  AudioBuffer take = generatedTake({"Mono48k", 48000.0, false, "", "", ""});
  // Low thumps of 25 ms (a half-cosine of 110 Hz), one every 1.5 s.
  for (double at = 0.75; at + 0.025 < 14.0; at += 1.5) {
    const auto from = static_cast<std::size_t>(at * take.sampleRate);
    const auto length = static_cast<std::size_t>(0.025 * take.sampleRate);
    for (std::size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(length);
      const double phase = 2.0 * 3.141592653589793 * 110.0 * static_cast<double>(i) / take.sampleRate;
      take.left[from + i] += static_cast<float>(0.3 * std::sin(3.141592653589793 * t) * std::sin(phase));
    }
  }
  std::string message;
  ASSERT_TRUE(analyzeTake(*analysed, take, message, Progress{})) << message;
  auto kept = std::make_unique<Session>(*analysed);
  Settings settings;
  for (const float level : {1.0f, 0.5f, 0.0f, 1.5f}) {
    SCOPED_TRACE(level);
    settings.level = level;
    Result resumed;
    StageTimes times;
    ASSERT_TRUE(prepareTake(*kept, settings, resumed, Progress{}, &times));
    if (level == 1.0f) {
      EXPECT_EQ(times.count, 17);
      ASSERT_GT(resumed.report.pops, 0) << "the take must have pops for this test";
    } else {
      EXPECT_EQ(times.count, 9);
    }
    auto fresh = std::make_unique<Session>(*analysed);
    Result reference;
    ASSERT_TRUE(prepareTake(*fresh, settings, reference, Progress{}));
    EXPECT_EQ(digestOf(resumed), digestOf(reference));
  }
}

INSTANTIATE_TEST_SUITE_P(
    GeneratedTakes, PrepareTakeBits,
    ::testing::Values(
        BitsCase{"Mono48k", 48000.0, false,
                 "16b474c8d4af5c20fe2e20906a0b4999fcadb03493bd73fe6878e7e8599f9ec0",
                 "f053299de59ce7445e6cbd85c5e5ee68fc2cbf4d5b05600672b8a44116b200ab",
                 "d9a324f9b5fc51a4b4c0f40b36cf0d7214645d9670d3f27e5751b461f47bfef0"},
        BitsCase{"Mono44k", 44100.0, false,
                 "f2d8d7c5cf6f64f90d8bbdc55b3f6849562bbc8469715d03f84b61a9b048b4ee",
                 "ad7d2485f4a4ea9c986a69b4c21a7bd26e81dd394d81e4c24c541be35e24bcc9",
                 "c7b523e2406c8a412967b1a35ad6b6f34ae3c7f7f05220ebc0f9a1d7b3562e8d"},
        BitsCase{"Stereo48k", 48000.0, true,
                 "44eed89ae2beaccd8a4dcc02b4aa5ad6f422390e724ff94e28bb2db3f8ddab54",
                 "f384f2034ee4d7a1a0eb21812affa0ccd3752fb4decae2f084abc712412b4a8b",
                 "e0a2509cd53cff192acffea3913acd77ab5aa6afd4311e634c75e3fe42d48f2c"},
        BitsCase{"Stereo44k", 44100.0, true,
                 "0469ffcd5b8413d217a839a28b0f6cc01642cf9500cbcad2d55e471d5b88ece8",
                 "510fcd8797e99d7d7ae690a64b5b011f554b6c7365b2bd11c793c47ebedb6450",
                 "2d93d6f68e882948b8d524bba800411f4144ab20b7f0c674380703a280326001"},
        BitsCase{"Mono48kNoHum", 48000.0, false,
                 "41f0a7fe1e31b2a2121db080d438ec9e0a30e8fc2ae3bfc7e95d1799fa86daf5",
                 "c92aa6d9eb136f0adaf3dff4d2ee81510550eb01f5778402ecc461e068cb12fe",
                 "8f9fbf03dd419c9976b670cd17208b43759b38973ce52a301081eb762a661fd0", false},
        BitsCase{"Stereo44kNoHum", 44100.0, true,
                 "4cd662d38348fe2575834ba23114022dda3547c013e67ff317625ada31023e87",
                 "f40e0600d87de2dc337140c58b862e3bb62ce6a119a1a37852d130f009617b45",
                 "08f8cc0b16b0eedc4ca1f520c982b9993cad4202c7ce17bb6e3dbca7047efdba", false}),
    [](const ::testing::TestParamInfo<BitsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd::prep
