// The learn jobs on a dummy plug-in (no service thread): the test hands a capture over as the
// feed would and runs the service pass itself. A stand-in fitter keeps the builds fast and
// records what each fit was asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "LearnJobsTestAccess.hpp"
#include "core/ParamIndex.hpp"
#include "core/TestPlugins.hpp"
#include "support/VoiceGenerator.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::LearnJobsTestAccess;

namespace {

// Fills a capture by hand, marks it captured and runs one service pass on the test's own thread,
// then reads the slots, phase, status text and counters the job left. The fitter is replaced by a
// function that logs its arguments in a global list and writes a number telling which build, genre
// and target a block came from. SetUp resets those globals and makes a new plug-in, so no test
// sees another's calls. Style chains sit in the even slots and reference chains in the odd ones,
// two per genre.
constexpr const char* kNoVocal =
    "Not enough singing or rapping was detected. Play a section where the vocal is clearly present, then try again.";
constexpr const char* kReferenceCaptured =
    "Reference captured. Press LISTEN & MIX on your vocal to build a chain that matches it.";
constexpr const char* kNoClearReference =
    "No clear vocal in the reference. Use an isolated, professionally mixed vocal (acapella).";
constexpr const char* kNoMemory = "Not enough memory to build the vocal chain.";

// What one call of the stand-in fitter was given.
struct FitCall {
  int genre = 0;
  bool reference = false;
  int passes = 0;
  double rate = 0.0;
  double tempo = 0.0;
  uint64_t count = 0;
  bool stopFlag = false;
};

std::vector<FitCall> gCalls;
// Compared with the length of gCalls, so clearing that list also starts the count again.
int gThrowOnCall = -1;  // the call (0 = first) that runs out of memory, -1 none
int gTag = 1;           // written into every block, so a test can tell two builds apart

constexpr int kTagIndex = 5;  // a value the stand-in writes; nothing here reads it otherwise

// Matches the real fitter's signature so it can be set in its place. The take's analysis and
// samples are ignored; only what the job chose for the call is kept.
zd::chain::Settings& standInFitter(zd::chain::Settings& out, const zd::analysis::TakeAnalysis&, const float*,
                                   uint64_t count, int genre, const zd::fit::ReferenceProfile* reference,
                                   double rate, double tempo, int passes, const zd::fit::IntentOffsets*,
                                   const std::atomic<bool>* stop, zd::fit::ToneLoopTimes*) {
  // The failing call is logged as a blank entry before it throws. Without that the list would stay
  // at the same length and every later call would throw as well.
  if (static_cast<int>(gCalls.size()) == gThrowOnCall) {
    gCalls.push_back({});
    throw std::bad_alloc();
  }
  gCalls.push_back({genre, reference != nullptr, passes, rate, tempo, count, stop != nullptr});
  out = zd::chain::Settings();
  out[zd::chain::idx::kChainOn] = 1.0f;
  out[zd::chain::idx::kBuiltFromStyle] = 0.0f;
  // Hundreds give the build and the rest equals the slot number: tag 1, genre 2 without a
  // reference gives 104, and tag 3, genre 4 with one gives 309.
  out[kTagIndex] = static_cast<float>(gTag * 100 + genre * 2 + (reference != nullptr ? 1 : 0));
  return out;
}

class LearnJobs : public ::testing::Test {
 protected:
  // Also called by hand inside a test that loops over cases, so it must reset everything a case
  // can change.
  void SetUp() override {
    gCalls.clear();
    gThrowOnCall = -1;
    gTag = 1;
    plugin = DISTRHO::makeTestPlugin();
    Access::setFitter(*plugin, &standInFitter);
    // The stand-in records its calls in order, one build job after another.
    Access::setFitThreads(*plugin, 1);
  }

  // Puts samples into a capture as a completed feed leaves it (state 2).
  static void handOver(zd::fit::ListenCapture& capture, const std::vector<float>& samples, double rate,
                       int32_t endReason, float voicedSeconds) {
    // The samples must fit the capture's buffer, as the copy does not check. The state is stored
    // last, once samples, length, end reason and voiced seconds are all in place.
    capture.restart(rate);
    std::copy(samples.begin(), samples.end(), capture.buffer.begin());
    capture.writePos.store(samples.size());
    capture.endReason.store(endReason);
    capture.voicedSeconds.store(voicedSeconds);
    capture.state.store(zd::fit::kCaptureCaptured);
  }

  void learnTake(const std::vector<float>& samples, double rate = 48000.0) {
    // End reason 3 means the input ended, so the job learns the take however little voice it holds
    // instead of going back to listening. A failed assertion here leaves only this helper, not the
    // test that called it.
    handOver(Access::takeCapture(*plugin), samples, rate, 3, 10.0f);
    ASSERT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Take);
  }

  int phase() { return Access::listenPhase(*plugin).load(); }

  std::unique_ptr<ZandrelPlugin> plugin;
};

// The same length, rate and seed give the same samples, so a test that needs a different take
// passes another seed.
std::vector<float> voice(double seconds, double rate = 48000.0, uint32_t seed = 7) {
  zd::test::VoiceOptions o;
  o.seconds = seconds;
  o.rate = rate;
  o.seed = seed;
  return zd::test::makeVoice(o).samples;
}

std::vector<float> noise(double seconds, double rate) {
  std::vector<float> out(static_cast<size_t>(seconds * rate));
  // A fixed seed keeps the noise the same on every run, so the verdict of no voice cannot change
  // by chance.
  zd::test::Lcg rng(11);
  for (float& v : out) v = static_cast<float>(0.1 * rng.noise());
  return out;
}

TEST_F(LearnJobs, TakeJobStoresTheTakeAndBuildsEveryGenre) {
  // Style 2 is not the default, so the expected order 2, 0, 1, 3, 4 shows that the current genre
  // is moved to the front.
  plugin->setParameterValue(zd::param::kStyle, 2.0f);
  const double rate = 24000.0;  // as a 48 kHz file decimated by 2 leaves it
  const std::vector<float> take = voice(10.0, rate);
  // A level match and a loudness key from earlier work are planted here, so that the empty list
  // and the -1 expected below can only come from the job clearing them.
  Access::addLevelMatch(*plugin, zd::fit::LevelMatch{1, 0, 2, 3, 0x1234u, 1.5f});
  Access::setLearnedLoudnessKey(*plugin, 7);
  const int counter = Access::learnedCounter(*plugin);

  learnTake(take, rate);

  const Access::TakeStore store = Access::takeStore(*plugin);
  EXPECT_EQ(store.samples, take);
  EXPECT_EQ(store.rate, rate);
  EXPECT_EQ(store.tempo, 90.0f);
  EXPECT_EQ(store.learnedLoudnessKey, -1);
  EXPECT_TRUE(store.analysisValid);
  EXPECT_EQ(store.analysedCount, static_cast<int64_t>(take.size()));
  // The excerpt is 6 s at the capture's own rate: 6 x 24000 = 144000 of the take's 240000 samples.
  EXPECT_EQ(store.excerptLength, static_cast<int64_t>(6.0 * rate));
  EXPECT_GE(store.excerptStart, 0);
  EXPECT_LE(store.excerptStart + store.excerptLength, static_cast<int64_t>(take.size()));
  EXPECT_TRUE(Access::haveTake(*plugin));
  EXPECT_EQ(Access::levelMatchCount(*plugin), 0u);
  EXPECT_GT(Access::voiceModel(*plugin)[zd::analysis::VoiceModel::kValid], 0.5f);
  EXPECT_EQ(Access::takeCapture(*plugin).state.load(), zd::fit::kCaptureIdle);

  // The current genre first with the default passes, then the other style chains with two.
  const int genres[] = {2, 0, 1, 3, 4};
  ASSERT_EQ(gCalls.size(), 5u);
  for (size_t i = 0; i < gCalls.size(); ++i) {
    EXPECT_EQ(gCalls[i].genre, genres[i]) << i;
    EXPECT_FALSE(gCalls[i].reference) << i;
    EXPECT_EQ(gCalls[i].passes, i == 0 ? 0 : 2) << i;
    EXPECT_EQ(gCalls[i].rate, rate) << i;
    EXPECT_EQ(gCalls[i].tempo, 90.0) << i;
    EXPECT_EQ(gCalls[i].count, take.size()) << i;
    EXPECT_TRUE(gCalls[i].stopFlag) << "closing the plug-in must be able to stop a fit";
  }
  // Bits 0, 2, 4, 6 and 8: one style chain for each genre and no reference chain.
  EXPECT_EQ(Access::filledSlots(*plugin), 0b0101010101);
  for (int g = 0; g < 5; ++g) EXPECT_EQ(Access::slot(*plugin, g * 2)[kTagIndex], 100.0f + g * 2) << g;
  // One for the cleared slots, one per stored slot.
  EXPECT_EQ(Access::learnedCounter(*plugin), counter + 6);
  EXPECT_EQ(Access::stepsDone(*plugin), 5);
  EXPECT_EQ(Access::stepsTotal(*plugin), 5);
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
  EXPECT_EQ(Access::statusText(*plugin), "");
}

TEST_F(LearnJobs, SecondTakeBacksUpTheFirstTakesChains) {
  learnTake(voice(10.0));
  const zd::analysis::VoiceModel firstModel = Access::voiceModel(*plugin);
  // Set to true beforehand, so the false checked later shows that a new take stops the use of the
  // old backup.
  Access::setBackupsInUse(*plugin, true);
  Access::addLevelMatch(*plugin, zd::fit::LevelMatch{});
  Access::setLearnedLoudnessKey(*plugin, 3);

  // The second build writes values from 200 up, so a backup that held the new chains instead of
  // the first take's 100 to 108 would fail.
  gTag = 2;
  learnTake(voice(10.0, 48000.0, 99));

  const Access::Backups backups = Access::backups(*plugin);
  EXPECT_TRUE(backups.valid);
  EXPECT_FALSE(backups.inUse);
  for (int g = 0; g < 5; ++g) {
    EXPECT_EQ(backups.slots[g * 2][kTagIndex], 100.0f + g * 2) << g;
    EXPECT_EQ(Access::slot(*plugin, g * 2)[kTagIndex], 200.0f + g * 2) << g;
  }
  EXPECT_TRUE(std::equal(std::begin(backups.voiceModel.values), std::end(backups.voiceModel.values),
                         std::begin(firstModel.values)));
  EXPECT_EQ(Access::levelMatchCount(*plugin), 0u);
  EXPECT_EQ(Access::takeStore(*plugin).learnedLoudnessKey, -1);
}

// Chains made from the style alone are no take's work: nothing is backed up, but a backup in
// use is let go all the same.
TEST_F(LearnJobs, StyleOnlyChainsAreNotBackedUp) {
  zd::chain::Settings synthesised;
  synthesised[zd::chain::idx::kChainOn] = 1.0f;
  synthesised[zd::chain::idx::kBuiltFromStyle] = 1.0f;
  Access::setSlot(*plugin, 4, synthesised);
  Access::setBackupsInUse(*plugin, true);
  learnTake(voice(10.0));
  const Access::Backups backups = Access::backups(*plugin);
  EXPECT_FALSE(backups.valid);
  EXPECT_FALSE(backups.inUse);
}

// A capture that met its goal on little real voice goes back to listening, with the goal 30 s
// past what it heard, as long as the buffer has 10 s of room; otherwise the take is learned.
TEST_F(LearnJobs, KeepListeningOnlyWhenTheGoalWasMetOnLittleVoiceWithRoomLeft) {
  const double rate = 48000.0;
  // Ten seconds cannot reach the 12 s of sounding voice the job asks for, while the 24 s take has
  // enough even with its pauses.
  const std::vector<float> shortVoice = voice(10.0, rate);
  const std::vector<float> longVoice = voice(24.0, rate);
  struct Case {
    const char* name;
    const std::vector<float>* samples;
    int32_t endReason;
    bool nearlyFull;
    bool keepsListening;
  };
  const Case cases[] = {
      {"goal met on little voice", &shortVoice, 1, false, true},
      {"the input ended", &shortVoice, 3, false, false},
      {"the buffer is full", &shortVoice, 2, false, false},
      {"under 10 s of room", &shortVoice, 1, true, false},
      {"enough voice", &longVoice, 1, false, false},
  };
  for (const Case& c : cases) {
    // Every case needs a new plug-in and an empty call list. The capture is fetched after this,
    // because the one from the case before went with its plug-in.
    SetUp();
    zd::fit::ListenCapture& capture = Access::takeCapture(*plugin);
    // The 90 voiced seconds are the figure the new goal builds on: 90 + 30 = 120.
    handOver(capture, *c.samples, rate, c.endReason, 90.0f);
    // Leaves 479999 free samples at 48 kHz, one short of the 10 s needed to go on listening.
    if (c.nearlyFull) capture.writePos.store(capture.buffer.size() - static_cast<size_t>(rate * 10.0) + 1);
    // Leftovers of the finished capture, set so that their reset is visible when listening goes
    // on.
    capture.silentRun = 1234;
    capture.endOfInput.store(true);
    ASSERT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Take) << c.name;

    // Runs after the job, so it relies on the buffer and write position still being as they were
    // handed over.
    const zd::analysis::TakeAnalysis analysis = zd::analysis::analyzeTake(
        capture.buffer.data(), static_cast<int64_t>(capture.writePos.load()), nullptr, rate);
    if (c.keepsListening) {
      ASSERT_LT(analysis.soundingSeconds, 12.0f) << "the fixture must sound under 12 s";
      EXPECT_EQ(capture.state.load(), zd::fit::kCaptureRunning) << c.name;
      EXPECT_EQ(capture.goalSeconds.load(), 120.0f) << c.name;
      EXPECT_EQ(capture.silentRun, 0) << c.name;
      EXPECT_FALSE(capture.endOfInput.load()) << c.name;
      EXPECT_EQ(capture.endReason.load(), 0) << c.name;
      EXPECT_EQ(phase(), zd::fit::kPhaseListening) << c.name;
      // The job analysed the same samples the same way, so the seconds it printed are these.
      char want[200];
      std::snprintf(want, sizeof want,
                    "Heard %.0f s, but only %.0f s of it sounded like a voice. Still listening - keep the vocal playing.",
                    90.0, static_cast<double>(analysis.soundingSeconds));
      EXPECT_EQ(Access::statusText(*plugin), want) << c.name;
      EXPECT_TRUE(gCalls.empty()) << c.name;
      EXPECT_FALSE(Access::haveTake(*plugin)) << c.name;
    } else {
      // Only the long take has to prove its length. The other cases are learned because of the end
      // reason or the lack of room, however little they sound.
      if (c.samples == &longVoice) {
        EXPECT_GE(analysis.soundingSeconds, 12.0f) << "the fixture must sound 12 s";
      }
      EXPECT_EQ(capture.state.load(), zd::fit::kCaptureIdle) << c.name;
      EXPECT_EQ(gCalls.size(), 5u) << c.name;
      EXPECT_EQ(phase(), zd::fit::kPhaseChainReady) << c.name;
    }
  }
}

TEST_F(LearnJobs, NoiseWithoutVoiceKeepsTheSlots) {
  // A chain already in slot 6 with its own value shows that a failed take neither clears nor
  // rewrites what is there.
  Access::setSlot(*plugin, 6, [] {
    zd::chain::Settings s;
    s[zd::chain::idx::kChainOn] = 1.0f;
    s[kTagIndex] = 42.0f;
    return s;
  }());
  const int counter = Access::learnedCounter(*plugin);
  handOver(Access::takeCapture(*plugin), noise(8.0, 48000.0), 48000.0, 3, 8.0f);
  ASSERT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Take);
  EXPECT_EQ(Access::statusText(*plugin), kNoVocal);
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
  EXPECT_EQ(Access::takeCapture(*plugin).state.load(), zd::fit::kCaptureIdle);
  EXPECT_EQ(Access::filledSlots(*plugin), 1 << 6);
  EXPECT_EQ(Access::slot(*plugin, 6)[kTagIndex], 42.0f);
  EXPECT_EQ(Access::learnedCounter(*plugin), counter);
  EXPECT_FALSE(Access::haveTake(*plugin));
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(LearnJobs, ReferenceWithATakeRefitsTheFiveReferenceChains) {
  learnTake(voice(10.0));
  gCalls.clear();
  // With tag 3 the refitted chains start at 300, so a style chain still at 100 to 108 was not
  // built again.
  gTag = 3;
  const int counter = Access::learnedCounter(*plugin);

  handOver(Access::referenceCapture(*plugin), voice(12.0, 48000.0, 21), 48000.0, 3, 12.0f);
  ASSERT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Reference);

  EXPECT_TRUE(Access::referenceProfile(*plugin).valid());
  EXPECT_EQ(Access::referenceCapture(*plugin).state.load(), zd::fit::kCaptureIdle);
  // The style is still the default 0, so the current genre comes first in plain order and is the
  // one with default passes.
  const int genres[] = {0, 1, 2, 3, 4};
  ASSERT_EQ(gCalls.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(gCalls[i].genre, genres[i]) << i;
    EXPECT_TRUE(gCalls[i].reference) << i;
    EXPECT_EQ(gCalls[i].passes, i == 0 ? 0 : 2) << i;
  }
  EXPECT_EQ(Access::filledSlots(*plugin), 0b1111111111);
  for (int g = 0; g < 5; ++g) {
    EXPECT_EQ(Access::slot(*plugin, g * 2)[kTagIndex], 100.0f + g * 2) << "style chains stay";
    EXPECT_EQ(Access::slot(*plugin, g * 2 + 1)[kTagIndex], 300.0f + g * 2 + 1);
  }
  // One step for the cleared reference slots and five for the stored chains; the style chains add
  // nothing.
  EXPECT_EQ(Access::learnedCounter(*plugin), counter + 6);
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
  EXPECT_EQ(Access::statusText(*plugin), "");
}

TEST_F(LearnJobs, ReferenceWithoutATakeIsKeptForLater) {
  zd::chain::Settings filled;
  filled[zd::chain::idx::kChainOn] = 1.0f;
  // Slots 2 and 3 are the style and reference chains of genre 1. The new reference empties slot 3,
  // whose chain matched an older one, and leaves slot 2.
  Access::setSlot(*plugin, 2, filled);
  Access::setSlot(*plugin, 3, filled);
  handOver(Access::referenceCapture(*plugin), voice(12.0, 48000.0, 21), 48000.0, 3, 12.0f);
  ASSERT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Reference);
  EXPECT_TRUE(Access::referenceProfile(*plugin).valid());
  EXPECT_EQ(Access::statusText(*plugin), kReferenceCaptured);
  EXPECT_EQ(Access::filledSlots(*plugin), 1 << 2) << "the reference's own slot waits for a take";
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(LearnJobs, ReferenceWithoutVoiceChangesNothing) {
  // A learned take gives the job chains it could damage, and clearing the log afterwards means any
  // entry left at the end came from the reference job.
  learnTake(voice(10.0));
  gCalls.clear();
  const int counter = Access::learnedCounter(*plugin);
  handOver(Access::referenceCapture(*plugin), noise(8.0, 48000.0), 48000.0, 3, 8.0f);
  ASSERT_EQ(plugin->servicePass(), ZandrelPlugin::ServicePass::Reference);
  EXPECT_FALSE(Access::referenceProfile(*plugin).valid());
  EXPECT_EQ(Access::statusText(*plugin), kNoClearReference);
  EXPECT_EQ(Access::referenceCapture(*plugin).state.load(), zd::fit::kCaptureIdle);
  EXPECT_EQ(Access::filledSlots(*plugin), 0b0101010101);
  EXPECT_EQ(Access::learnedCounter(*plugin), counter);
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
  EXPECT_TRUE(gCalls.empty());
}

// The third fit runs out of memory: the two chains stored before it stay, the job ends at rest
// with the sentence, and the service goes on to learn the next take in full.
TEST_F(LearnJobs, RunningOutOfMemoryInAFitKeepsTheStoredChains) {
  // Calls count from 0, so genres 0 and 1 are stored in slots 0 and 2 and genre 2 fails.
  gThrowOnCall = 2;
  learnTake(voice(10.0));
  EXPECT_EQ(Access::statusText(*plugin), kNoMemory);
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
  EXPECT_EQ(Access::filledSlots(*plugin), (1 << 0) | (1 << 2));
  EXPECT_EQ(Access::stepsDone(*plugin), 2);
  EXPECT_EQ(Access::takeCapture(*plugin).state.load(), zd::fit::kCaptureIdle);

  // Both resets matter: with the list emptied but the limit still at 2, the third fit of the next
  // take would fail again.
  gThrowOnCall = -1;
  gCalls.clear();
  learnTake(voice(10.0));
  EXPECT_EQ(gCalls.size(), 5u);
  EXPECT_EQ(Access::filledSlots(*plugin), 0b0101010101);
  EXPECT_EQ(Access::statusText(*plugin), "");
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
}

TEST_F(LearnJobs, ReferenceOnlyBuildWithoutAReferenceBuildsNothing) {
  plugin->setParameterValue(zd::param::kTarget, 1.0f);
  // Calls the build directly, without a capture or a service pass. The true asks for reference
  // chains alone, and with no profile set there is no step to count, so both totals stay 0.
  Access::buildVocalChains(*plugin, true);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(phase(), zd::fit::kPhaseChainReady);
  EXPECT_EQ(Access::statusText(*plugin), "");
  EXPECT_EQ(Access::stepsTotal(*plugin), 0);
  EXPECT_EQ(Access::stepsDone(*plugin), 0);
}

}  // namespace
