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
                 "7a3c88e1e7151b397342847fcf4e7fda482a4f440e635f8140e7ebcc253403cf",
                 "7c50a9f11edc4291766912d9106be1ef9b0356e0b55f932a16f9f07e4fa75b2c",
                 "14e87fe068a0ae97b40bc60c8af4b21f08f914b2c5257bca973bce0145921229"},
        BitsCase{"Mono44k", 44100.0, false,
                 "738745cb4a6030723e9c99448645c2566c08290588bdb715918dd234100af753",
                 "a1368808ecb890d794612c0db1dbb06c6792d2df1c2392b503e9751610ed26fa",
                 "20e313514176580fbc84b9cc06943379641659053e0f397d75d6300111a45c97"},
        BitsCase{"Stereo48k", 48000.0, true,
                 "561a77c49f81619fc71e2391c3b655f45595b47ffca96ec07ab61471b8b2943b",
                 "3e7f168219faa45530969c01c1677c2a17e3feaf20a342dc062be9210ff943ea",
                 "9cf681b8756bd8d5ff6cff9de20a15bf4115e34fbf3f5c0155183e2ec2cee79f"},
        BitsCase{"Stereo44k", 44100.0, true,
                 "4ff977c502ec5f346bc7dc5581eb0c2bcc05636553f1a6e2568700c40cde8c3a",
                 "29b161f303f32acbcb42a906643b74eac493bd1f0c979b9b225457178b16278b",
                 "4737985c43ffded008769b00a599915a5b052f2bc9fd14df5656b476c7f2c104"},
        BitsCase{"Mono48kNoHum", 48000.0, false,
                 "3a1d1e4cc99fce6dacb5e2ee9e20c8cb809ccfe2022129ac17ee5e22c8b595cd",
                 "abcaaa4870589dff234389ebbb068bfd789bf89f2597a0a72f7dda08fd700d85",
                 "4addf980a704c77c145bdbb83348472235078c35709a07db3be998bdeb3588c2", false},
        BitsCase{"Mono48kNoClicks", 48000.0, false,
                 "5dc1591c6f0d73c6ac909a03deaf07388a7dfaf2a0de70463cc63fe929f3e0ce",
                 "b4a409135503735a61e8036c55a3ad5f849237852507d3ae1d55693020be64ad",
                 "9ca9c8803cc3a57e1f7c2882e0e19227e360be73e84eb3575b3a16ae294435a8", true, 0},
        BitsCase{"Stereo44kNoHum", 44100.0, true,
                 "50715c3affe573d0dda53ea2fa9a6fa8b20181345bee3b3ee26051eb18878909",
                 "fa6b91d3872d69a8af9a4aefe2e3ad64ab93289570eee54eb2e3fc77f1adefc9",
                 "2977307c389c030e8a0ae3db89e5b0640f2923cc16f7fa444502448da0122502", false}),
    [](const ::testing::TestParamInfo<BitsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zd::prep
