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
  int clicks = 4;           // 0: the same take without its mouth clicks
};

// A short take with every sound the stages act on: hum, mouth clicks, esses, breaths and
// a room tail. The stereo take has a second voice mixed into its right side, so it stays
// two channels. The takes without hum hold the analysis of hum-free takes to its bits too:
// what the analysis does about hum must not reach a take that has none; the take without
// clicks does the same for the clicks the clean-up bridges.
AudioBuffer generatedTake(const BitsCase& c) {
  test::VoiceOptions o;
  o.rate = c.rate;
  o.seconds = 14.0;
  o.noiseDb = -62.0;
  o.humHz = c.hum ? 50.0 : 0.0;
  o.humDb = -48.0;
  o.clicks = c.clicks;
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
  // The stages each run of the kept session runs: all 18 at first and after a clean-up
  // change; the 3 from the loudness stage on after a target change (every run that runs
  // that stage keeps the state in front of it); from the first stage that reads the changed
  // amount when the state in front of it was kept, which a run keeps for the amount it
  // changed (a first run for the level); the 11 every-call stages otherwise. This take has
  // no pops, so its pops stage gives the same at every level, and a level change starts at
  // the ride, behind the de-mud.
  const int rowsRun[] = {18, 3, 3, 7, 3, 11, 7, 11, 3, 3, 18, 3, 7, 7};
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
      EXPECT_EQ(times.count, 18);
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
                 "4c78c6644a58f62142837b036a86c8a31602f7c3f518c8f19ab408c2ecbf0b71",
                 "7508946a2ce8d66cdc816b2316e3846b6f5f94cb009be32c323dc45e363a3db1",
                 "3cdb5bab54c2c05e1eaee7f3ab0e5a4a2fa3f998abe8f6d1c47335a565028193"},
        BitsCase{"Mono44k", 44100.0, false,
                 "c8279346ecdde0780a2265277aeb840d1498a9001a5e4b40dbf5c347a43d97e2",
                 "175ec53c4cf3e6f1b7c4441200f8059cded52433c8ee097d0961305b042911f7",
                 "b37092958ae3cf44c7ffc09c80eea5dd2d85269a9e6573706abb5f08b5eaf42d"},
        BitsCase{"Stereo48k", 48000.0, true,
                 "feeb90f4bcf62705055ec11dd57093b8a1d8bed8f30b3b83a1afc05871d69dab",
                 "978fb40ab9756c4d2274bd1caf6a53c987e93f8f18e95852d52e7e4f04730936",
                 "adefda83a16f46f7c03155bcf88f0f7a61f15fed7b1301dce31491fade29d4a4"},
        BitsCase{"Stereo44k", 44100.0, true,
                 "88ac8dff5ca49abd25d02fbc59d09b519feee9755e706b0653315f8b35dffa92",
                 "1bd2ac7bbd59e6016f442fbcd20e21ccec3df898cd8d7705aacb6e10c58422f7",
                 "6b9f952f343bf256fa8da8868360d4eb09fa0a531e4a0391d4772fc667559e80"},
        BitsCase{"Mono48kNoHum", 48000.0, false,
                 "305526968bab2938d697f8092b65f9d337e81e4e2fb0ed589b59ebec56f8f4e5",
                 "f7f2ab0ae22b934a3493a0f967babacfdf15ef30ba21abb6dfdf66948dbf4585",
                 "a6c9be379b1703db420d971dde1a492b08b825a7884d8bc6cc2d555aaa79b625", false},
        BitsCase{"Mono48kNoClicks", 48000.0, false,
                 "5dc1591c6f0d73c6ac909a03deaf07388a7dfaf2a0de70463cc63fe929f3e0ce",
                 "b4a409135503735a61e8036c55a3ad5f849237852507d3ae1d55693020be64ad",
                 "9ca9c8803cc3a57e1f7c2882e0e19227e360be73e84eb3575b3a16ae294435a8", true, 0},
        BitsCase{"Stereo44kNoHum", 44100.0, true,
                 "d404c42cd1ff9de6174162ed80b55942cd621fb7021efe6db93089e1425202ac",
                 "1ff800cb6da64ff17db77dba7ac1c869b9e32cf065662736cdc7e3bad6e2e74f",
                 "8778e6628b7cec5e0517d97e8e2c79a90587e05444dc5bec3e85e6427df12b92", false}),
    [](const ::testing::TestParamInfo<BitsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd::prep
