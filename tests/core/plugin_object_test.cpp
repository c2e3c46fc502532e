// The plug-in object: construction, preparation, latency, activation, audio, ports, service
// passes and snapshots. Most tests build a dummy instance (no service thread) so that they
// can drive the service passes themselves.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/ParamIndex.hpp"
#include "core/ParamRows.hpp"
#include "core/Parameters.hpp"
#include "PluginTestAccess.hpp"
#include "TestPlugins.hpp"
#include "core/Texts.hpp"
#include "master/EntryList.hpp"
#include "support/TestSupport.hpp"

using DISTRHO::ZandrelPlugin;
using Access = DISTRHO::ZandrelPluginTestAccess;

namespace {

// Builds an instance with the rate, block size and dummy flag a test asks for. The default is a
// dummy, which runs no service thread, so waiting captures stay as the test left them until it
// calls servicePass() itself. Passing false gives the threaded kind.
std::unique_ptr<ZandrelPlugin> makePlugin(double rate, uint32_t buffer = 512, bool dummy = true) {
  DISTRHO::InstanceSetup setup;
  setup.sampleRate = rate;
  setup.bufferSize = buffer;
  setup.dummy = dummy;
  return DISTRHO::makeTestPlugin(setup);
}

// Counts what a folder holds, less the . and .. entries that readdir also returns. A folder that
// cannot be opened gives -1, which keeps it apart from an empty one at 0.
int folderEntries(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return -1;
  int n = 0;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ++n;
  }
  // Reached once readdir has run out of entries; the early return above has no open handle to give
  // back.
  closedir(dir);
  return n;
}

}  // namespace

TEST(PluginObject, ConstructionStoresEveryDefaultWithoutCountingAChange) {
  auto plugin = makePlugin(48000.0);
  for (uint32_t i = 0; i < zd::kParamCount; ++i) {
    EXPECT_EQ(plugin->getParameterValue(i), zd::parameterDefault(i)) << i;
  }
  EXPECT_EQ(plugin->getParameterValue(17), 0.0f);
  EXPECT_EQ(plugin->getParameterValue(zd::param::kSuiteOn), 1.0f);
  // Construction stores all the defaults, yet the counter still reads 0, so a later non-zero count
  // means that a value was changed after construction.
  EXPECT_EQ(plugin->parameterChangeCount(), 0u);
  // Valid indices run from 0 to 429; the tests further down use the count itself as the first
  // index out of range.
  EXPECT_EQ(plugin->getParameterCount(), 430u);
  EXPECT_EQ(plugin->getProgramCount(), 0u);
  EXPECT_EQ(plugin->getStateCount(), 8u);
}

// The counter compares the normalised value with the stored one, not the raw input. Writes that
// end on the stored value leave it alone, so the whole sequence of six writes counts just two
// changes.
TEST(PluginObject, ChangeCounterCountsOnlyRealChanges) {
  auto plugin = makePlugin(48000.0);
  plugin->setParameterValue(3, 100.0f);  // already the stored value
  EXPECT_EQ(plugin->parameterChangeCount(), 0u);
  plugin->setParameterValue(3, 80.0f);
  EXPECT_EQ(plugin->parameterChangeCount(), 1u);
  // 2.6 rounds to 3 and is the second counted change. 3.4 also rounds to 3, so the next write
  // finds nothing to change although the raw inputs differ.
  plugin->setParameterValue(zd::param::kStyle, 2.6f);  // stores 3
  plugin->setParameterValue(zd::param::kStyle, 3.4f);  // normalises to the stored 3
  EXPECT_EQ(plugin->parameterChangeCount(), 2u);
  EXPECT_EQ(plugin->getParameterValue(zd::param::kStyle), 3.0f);
  plugin->setParameterValue(5, std::nanf(""));  // NaN is the default, already stored
  EXPECT_EQ(plugin->parameterChangeCount(), 2u);
  // An index one past the end is ignored on writing and reads as 0, without touching the counter.
  plugin->setParameterValue(zd::kParamCount, 1.0f);
  EXPECT_EQ(plugin->getParameterValue(zd::kParamCount), 0.0f);
  EXPECT_EQ(plugin->parameterChangeCount(), 2u);
}

// Latency: the chain engine's terms at construction and preparation; activation adds the
// rack's (Saturate 39, Tune 0.04 s unless Tracking) and the master's (look-ahead + 39).
TEST(PluginObject, LatencyFigures) {
  struct Case {
    double rate;
    uint32_t prepared;
  };
  // limiter max(8, 1 ms) + cleanup 1.5 ms + de-esser 0.8 ms + rider 25 ms + 39
  const Case cases[] = {{48000.0, 48 + 72 + 38 + 1200 + 39},
                        {44100.0, 44 + 66 + 35 + 1103 + 39},
                        {6000.0, 8 + 9 + 5 + 150 + 39}};
  // The terms are rounded one by one before they are added. At 44100 Hz the rider's 1102.5 samples
  // become 1103 and the sum is 1287. At 6000 Hz 1 ms is only 6 samples, so the limiter's floor of
  // 8 applies and the sum is 211.
  for (const Case& c : cases) {
    auto plugin = makePlugin(c.rate);
    EXPECT_EQ(plugin->getLatency(), c.prepared) << c.rate;
    EXPECT_EQ(plugin->reportedLatencyFrames(), static_cast<int32_t>(c.prepared));
  }

  auto plugin = makePlugin(48000.0);
  EXPECT_EQ(plugin->getLatency(), 1397u);
  plugin->setParameterValue(zd::param::kSaturateOn, 1.0f);
  plugin->setParameterValue(zd::param::kTuneOn, 1.0f);
  // The rack's terms enter the figure at activation: 1397 + 39 for Saturate + 0.04 x 48000 = 1920
  // for Tune gives 3356.
  plugin->activate();
  EXPECT_EQ(plugin->getLatency(), 3356u);  // + 39 + 1920
  plugin->setParameterValue(zd::param::kMasterOn, 1.0f);
  plugin->activate();
  EXPECT_EQ(plugin->getLatency(), 3539u);  // + 144 + 39
  // Saturate and Tune are still switched on here, but with the suite off their 39 + 1920 samples
  // go. The master's 144 + 39 = 183 stay, so 3539 falls to 1580.
  plugin->setParameterValue(zd::param::kSuiteOn, 0.0f);  // Suite Off drops the rack's terms
  plugin->activate();
  EXPECT_EQ(plugin->getLatency(), 1397u + 183u);
}

TEST(PluginObject, TrackingDropsTheRiderLookaheadAndShortensTheTuneTerm) {
  auto plugin = makePlugin(48000.0);
  plugin->setParameterValue(zd::param::kTracking, 1.0f);
  // Preparing again at an unchanged rate is enough to take up the tracking switch: the rider's 25
  // ms, 1200 samples, leave the sum and 197 remain.
  plugin->sampleRateChanged(48000.0);
  EXPECT_EQ(plugin->getLatency(), 1397u - 1200u);
  plugin->setParameterValue(zd::param::kTuneOn, 1.0f);
  plugin->setParameterValue(zd::param::kSaturateOn, 1.0f);
  plugin->activate();
  // Tracking's tune term is its constant delay (962 samples at 48 kHz), not the fixed 40 ms.
  EXPECT_EQ(plugin->getLatency(), 1397u - 1200u + 39u + 962u);
  // Tune and Saturate stay on, yet the figure is back at the plain 1397: a preparation reports the
  // chain's own terms, and the rack's come back only with the next activation.
  plugin->setParameterValue(zd::param::kTracking, 0.0f);
  plugin->sampleRateChanged(48000.0);
  EXPECT_EQ(plugin->getLatency(), 1397u);
}

// Each preparation reports the latency, even an unchanged one, while activate() at the same rate
// reports only when the figure differs from the last. The report count tells the two apart where
// getLatency() alone could not.
TEST(PluginObject, SetLatencyEveryPreparationButOnActivateOnlyOnChange) {
  auto plugin = makePlugin(48000.0);
  const uint32_t afterConstruction = plugin->latencyReportCount();
  EXPECT_EQ(afterConstruction, 1u);
  plugin->sampleRateChanged(48000.0);  // same rate: the whole preparation again
  EXPECT_EQ(plugin->latencyReportCount(), 2u);
  plugin->activate();  // same rate, same latency: engine reset only, no report
  EXPECT_EQ(plugin->latencyReportCount(), 2u);
  plugin->setParameterValue(zd::param::kSaturateOn, 1.0f);
  // Saturate lifts the figure from 1397 to 1436, so this activation does report.
  plugin->activate();
  EXPECT_EQ(plugin->latencyReportCount(), 3u);
  EXPECT_EQ(plugin->getLatency(), 1397u + 39u);
  // A host rate change prepares again, which reports the chain terms alone.
  plugin->hostSetSampleRate(44100.0);
  // Saturate is still on, but 1287 holds only the chain's terms at 44100 Hz, without its 39
  // samples.
  EXPECT_EQ(plugin->getLatency(), 1287u);
  EXPECT_EQ(plugin->preparedSampleRate(), 44100.0);
}

TEST(PluginObject, ZeroOrNegativeRateMeans48k) {
  // Both rates are replaced by 48000 before anything is derived from them, so the latency also
  // matches a real 48 kHz instance.
  for (double rate : {0.0, -1.0}) {
    auto plugin = makePlugin(rate);
    EXPECT_EQ(plugin->preparedSampleRate(), 48000.0);
    EXPECT_EQ(plugin->getLatency(), 1397u);
  }
}

// Checks the delay line lengths against the latency they have to hold. The chain's line needs a
// base length, the engine's reported terms and Tune's 40 ms, which is 1764 samples at 44100 Hz and
// 7680 at 192000 Hz.
TEST(PluginObject, LiveLinesBySampleRate) {
  struct Case {
    double rate;
    int64_t base;
    int64_t tune;
  };
  const Case cases[] = {{44100.0, 2343, 1764}, {48000.0, 2343, 1920}, {96000.0, 4391, 3840}, {192000.0, 8487, 7680}};
  for (const Case& c : cases) {
    auto plugin = makePlugin(c.rate, 512);
    const int64_t terms = plugin->chainEngine().reportedLatencyTerms();
    EXPECT_EQ(static_cast<int64_t>(plugin->latencyLineLength()), c.base + terms + c.tune) << c.rate;
    // The look-ahead is 3 ms rounded to whole samples: 132 at 44100 Hz, 144 at 48000 Hz and 576 at
    // 192000 Hz. The floor of 8 does not come into play at these rates.
    const int64_t lookahead = std::max<int64_t>(8, std::lround(0.003 * c.rate));
    EXPECT_EQ(plugin->masterChain().lookahead(), lookahead);
    // The instance has blocks of 512, but the line has room for 4096. With blocks of 8192, as
    // tested below, the larger block size takes that place.
    EXPECT_EQ(static_cast<int64_t>(plugin->masterLookaheadLineLength()), lookahead + 39 + 4096 + 1);
  }
  auto big = makePlugin(48000.0, 8192);
  EXPECT_EQ(big->masterLookaheadLineLength(), 144u + 39u + 8192u + 1u);
  EXPECT_EQ(big->scratchLength(), 8192u);
  // The smaller block size is followed by a full preparation, the point where the scratch buffers
  // could be sized down, and they still keep 8192.
  big->hostSetBufferSize(256);
  big->sampleRateChanged(48000.0);
  EXPECT_EQ(big->scratchLength(), 8192u);  // scratch never shrinks
}

TEST(PluginObject, RackGetsTheEnginesFixedDelayAndLimiterLatency) {
  auto plugin = makePlugin(48000.0);
  EXPECT_EQ(plugin->suiteRack().sampleRate(), 48000.0);
  // The fixed delay is the engine's sum without the limiter: 72 + 38 + 1200 + 39 = 1349. The rack
  // gets the limiter's 48 as a separate figure, and both together make the 1397 reported
  // elsewhere.
  EXPECT_EQ(plugin->suiteRack().fixedDelay(), 72 + 38 + 1200 + 39);
  EXPECT_EQ(plugin->suiteRack().limiterLatency(), 48);
  // The engine reaches the rack through its ChainInsert base. The cast gives the address of that
  // base part, so the comparison holds even if it does not lie at the start of the rack.
  EXPECT_EQ(plugin->chainEngine().insert, static_cast<const zd::ChainInsert*>(&plugin->suiteRack()));
}

// The exponent says how many times the rate is halved: 48000 / 2^2 = 12000 and 44100 / 2^2 =
// 11025. 16000 stays whole, and 400000 stops at 2^4 with 25000 although one more halving would
// still leave 12500.
TEST(PluginObject, EntryDecimationBySampleRate) {
  struct Case {
    double rate;
    int exponent;
    double decimated;
  };
  const Case cases[] = {{192000.0, 4, 12000.0}, {96000.0, 3, 12000.0}, {48000.0, 2, 12000.0},
                        {44100.0, 2, 11025.0},  {16000.0, 0, 16000.0}, {400000.0, 4, 25000.0}};
  for (const Case& c : cases) {
    auto plugin = makePlugin(c.rate);
    const auto& entry = plugin->entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->decimation.load(), c.exponent) << c.rate;
    EXPECT_EQ(entry->decimatedRate.load(), c.decimated) << c.rate;
    EXPECT_EQ(entry->sampleRate.load(), c.rate);
    // Before any audio has run nothing is written, and position holds -1, which no real position
    // at or after 0 can be mistaken for.
    EXPECT_EQ(entry->written.load(), 0);
    EXPECT_EQ(entry->position.load(), -1);
  }
}

TEST(PluginObject, EntryJoinsTheListForTheInstancesLife) {
  auto& list = zd::master::EntryList::initGuard();
  // The list is shared by the whole process and may already hold entries of other instances, so
  // the test compares with the count it found rather than with a fixed number.
  const size_t before = list.snapshot(nullptr).size();
  auto plugin = makePlugin(48000.0);
  auto entry = plugin->entry();
  EXPECT_EQ(list.snapshot(nullptr).size(), before + 1);
  // The local copy named entry is still in scope when the instance goes; the list has to let go of
  // it all the same.
  plugin.reset();
  EXPECT_EQ(list.snapshot(nullptr).size(), before);
}

TEST(PluginObject, RunLeavesBothOutputsSilent) {
  auto plugin = makePlugin(48000.0);
  float left[300], right[300];
  // The buffers start at 0.7 and -0.7, so a zero afterwards can only come from run() having
  // written it. The call also passes no input buffers at all.
  std::fill(std::begin(left), std::end(left), 0.7f);
  std::fill(std::begin(right), std::end(right), -0.7f);
  float* outputs[2] = {left, right};
  plugin->run(nullptr, outputs, 300);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(left[i], 0.0f);
    ASSERT_EQ(right[i], 0.0f);
  }
}

TEST(PluginObject, AudioPortsAndIdentity) {
  auto plugin = makePlugin(48000.0);
  struct Case {
    bool input;
    uint32_t index;
    const char* name;
    const char* symbol;
    uint32_t hints;
  };
  const Case cases[] = {{false, 0, "Output Left", "out_left", 0},
                        {false, 1, "Output Right", "out_right", 0},
                        {true, 0, "Input Left", "in_left", 0},
                        {true, 1, "Input Right", "in_right", 0},
                        {true, 2, "Reference Sidechain", "sc_left", DISTRHO::kAudioPortIsSidechain},
                        {true, 3, "Reference Sidechain Right", "sc_right", DISTRHO::kAudioPortIsSidechain}};
  for (const Case& c : cases) {
    // A fresh port for each case, so that a field initAudioPort leaves unset cannot pass with the
    // value of the case before.
    DISTRHO::AudioPort port;
    plugin->initAudioPort(c.input, c.index, port);
    EXPECT_EQ(port.name, c.name);
    EXPECT_EQ(port.symbol, c.symbol);
    EXPECT_EQ(port.hints, c.hints);
  }
  EXPECT_STREQ(plugin->getName(), "TESK Vora");
  EXPECT_STREQ(plugin->getLabel(), "TESK");
  EXPECT_STREQ(plugin->getMaker(), "Orlenby");
  EXPECT_STREQ(plugin->getLicense(), "Personal use");
  EXPECT_EQ(plugin->getVersion(), 0x020607u);
  EXPECT_EQ(plugin->getUniqueId(), 0x5465536B);  // 'TeSk'
  DISTRHO::State state;
  plugin->initState(6, state);
  EXPECT_EQ(state.key, "master");
  EXPECT_EQ(state.hints, 0x10u);
  EXPECT_TRUE(state.defaultValue.empty());
  // The instance reports 8 states, so 12 is past the end and falls back to the chain key. The same
  // object still held the master key, which shows that the call wrote it.
  plugin->initState(12, state);
  EXPECT_EQ(state.key, "chain");
}

// ----- rate changes during a listen -----

TEST(PluginRateChange, CancelsARunningTakeCaptureAndRestsThePhase) {
  // A cancelled take leaves listenPhase at 0 when no slot is filled and at 4 when an earlier take
  // filled one, so the display goes back to what is still there.
  struct Case {
    bool slotFilled;
    int phase;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 4}}) {
    auto plugin = makePlugin(48000.0);
    if (c.slotFilled) Access::fillSlot(*plugin, 3);
    Access::takeCapture(*plugin).state.store(1);
    Access::listenPhase(*plugin).store(1);
    plugin->sampleRateChanged(44100.0);
    EXPECT_TRUE(Access::takeCapture(*plugin).cancel.load());
    // The reference capture was idle, so its cancel flag must stay clear; only a capture in state
    // 1 is told to stop.
    EXPECT_FALSE(Access::referenceCapture(*plugin).cancel.load());
    EXPECT_EQ(Access::listenPhase(*plugin).load(), c.phase);
    EXPECT_EQ(Access::statusText(*plugin), zd::core::texts::kRateChangedWhileListening);
  }
}

TEST(PluginRateChange, NoListenNoSentenceAndSameRateNoCancel) {
  auto plugin = makePlugin(48000.0);
  // A real change of rate, but with no capture running, so no sentence is written.
  plugin->hostSetSampleRate(96000.0);
  EXPECT_EQ(Access::statusText(*plugin), "");
  Access::referenceCapture(*plugin).state.store(1);
  plugin->hostSetSampleRate(96000.0);  // same rate: nothing is cancelled
  EXPECT_FALSE(Access::referenceCapture(*plugin).cancel.load());
  plugin->activate();  // same rate through activate: the engine is only reset
  EXPECT_FALSE(Access::referenceCapture(*plugin).cancel.load());
  // Now the rate really changes while the reference capture runs. It is cancelled and writes the
  // same sentence as a take.
  plugin->hostSetSampleRate(48000.0);
  EXPECT_TRUE(Access::referenceCapture(*plugin).cancel.load());
  EXPECT_EQ(Access::statusText(*plugin), zd::core::texts::kRateChangedWhileListening);
}

// A song listen that a new rate abandons is told with its own sentence; with nothing
// published the master state falls back to none.
TEST(PluginRateChange, AbandonedSongListenWritesItsSentence) {
  auto plugin = makePlugin(48000.0);
  zd::master::SongListener& listener = Access::songListener(*plugin);
  ASSERT_TRUE(listener.beginListen());
  // This runs the whole preparation again, so the listen must survive a preparation and end only
  // on a new rate.
  plugin->sampleRateChanged(48000.0);  // same rate: the listen goes on
  EXPECT_EQ(listener.state(), zd::master::SongListener::kListening);
  EXPECT_EQ(Access::statusText(*plugin), "");
  plugin->sampleRateChanged(44100.0);
  EXPECT_EQ(listener.state(), zd::master::SongListener::kIdle);
  // The history heard so far goes with the listen, so samples from the old rate cannot be joined
  // to those of the new one.
  EXPECT_TRUE(listener.historyLeft().empty());
  EXPECT_EQ(Access::masterState(*plugin), 0);
  EXPECT_EQ(Access::statusText(*plugin), zd::core::texts::kRateChangedWhileSongListen);
}

TEST(PluginRateChange, KeyCaptureShowsTheKeptResultOrNothing) {
  // Runs once without and once with an earlier key result, since that alone decides which phase
  // the cancelled capture falls back to.
  for (bool haveResult : {false, true}) {
    auto plugin = makePlugin(48000.0);
    auto& key = Access::keyRequest(*plugin);
    key.capture.state.store(1);
    {
      // haveResult is guarded by key.mutex. The inner block gives the lock back before
      // sampleRateChanged runs on this same thread, as a std::mutex must not be locked twice by
      // one thread.
      std::lock_guard<std::mutex> lock(key.mutex);
      key.haveResult = haveResult;
    }
    Access::keyPhase(*plugin).store(1);
    plugin->sampleRateChanged(44100.0);
    EXPECT_TRUE(key.capture.cancel.load());
    EXPECT_EQ(Access::keyPhase(*plugin).load(), haveResult ? 3 : 0);
    EXPECT_EQ(Access::statusText(*plugin), "");  // the key has no sentence of its own
  }
}

// ----- service passes -----

TEST(PluginService, WaitingJobsRunOnePerPassTakeFirst) {
  using Pass = ZandrelPlugin::ServicePass;
  auto plugin = makePlugin(48000.0);
  // State 2 marks a finished capture that waits for its analysis. All three wait at once, so the
  // order of the passes shows the priority: take, reference, key.
  Access::takeCapture(*plugin).state.store(2);
  Access::referenceCapture(*plugin).state.store(2);
  Access::keyRequest(*plugin).capture.state.store(2);
  EXPECT_EQ(plugin->servicePass(), Pass::Take);
  // The first pass handled the take alone and left the reference waiting for the next one.
  EXPECT_EQ(Access::referenceCapture(*plugin).state.load(), 2);
  EXPECT_EQ(plugin->servicePass(), Pass::Reference);
  EXPECT_EQ(plugin->servicePass(), Pass::Key);
  EXPECT_EQ(plugin->servicePass(), Pass::Regular);
  // State 3 means being analysed. None of the captures may be left there once its pass has
  // returned.
  for (auto* capture : {&Access::takeCapture(*plugin), &Access::referenceCapture(*plugin),
                        &Access::keyRequest(*plugin).capture}) {
    EXPECT_NE(capture->state.load(), 3);
  }
  // A capture still running (1) or being analysed (3) is never claimed.
  Access::takeCapture(*plugin).state.store(1);
  Access::referenceCapture(*plugin).state.store(3);
  EXPECT_EQ(plugin->servicePass(), Pass::Regular);
  EXPECT_EQ(Access::takeCapture(*plugin).state.load(), 1);
}

TEST(PluginService, RegularPassDropsAKeyCaptureDisplayOnceTheCaptureIsIdle) {
  auto plugin = makePlugin(48000.0);
  Access::keyPhase(*plugin).store(1);
  Access::keyRequest(*plugin).capture.state.store(1);
  plugin->servicePass();
  // The capture still runs, so the regular pass keeps the display. It falls to 0 only after the
  // capture's state has gone back to 0.
  EXPECT_EQ(Access::keyPhase(*plugin).load(), 1);
  Access::keyRequest(*plugin).capture.state.store(0);
  plugin->servicePass();
  EXPECT_EQ(Access::keyPhase(*plugin).load(), 0);
  Access::keyPhase(*plugin).store(3);  // a shown key result stays
  plugin->servicePass();
  EXPECT_EQ(Access::keyPhase(*plugin).load(), 3);
}

TEST(PluginService, DummyInstanceRunsNoThreadAndWritesNothing) {
  const std::string folder = std::getenv("TESK_DATA_DIR");
  const int before = folderEntries(folder);
  {
    auto plugin = makePlugin(48000.0, 512, true);
    EXPECT_TRUE(plugin->isDummyInstance());
    EXPECT_FALSE(plugin->serviceRunning());
    plugin->setParameterValue(3, 50.0f);
    // A changed parameter and an activation give the instance something it could save. The inner
    // block then destroys it before the folder is counted again, so a write on destruction would
    // show as well.
    plugin->activate();
  }
  EXPECT_EQ(folderEntries(folder), before);
}

TEST(PluginService, RealInstanceRunsItsThreadUntilDestroyed) {
  auto plugin = makePlugin(48000.0, 512, false);
  EXPECT_TRUE(plugin->serviceRunning());
  // The thread claims a waiting take by itself.
  Access::takeCapture(*plugin).state.store(2);
  zd::test::waitUntil([&] { return Access::takeCapture(*plugin).state.load() == 0; });
  EXPECT_EQ(Access::takeCapture(*plugin).state.load(), 0);
  // Measured with the steady clock, which a change of the system time cannot move. Destruction has
  // to wake and join the service thread within two seconds.
  const auto start = std::chrono::steady_clock::now();
  plugin.reset();  // stop flag, join
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// ----- snapshots -----

TEST(PluginSnapshot, StatusTextIsCutTo199Bytes) {
  auto plugin = makePlugin(48000.0);
  plugin->setStatusText(std::string(250, 'a').c_str());
  ZandrelPlugin::StatusSnapshot snap;
  plugin->statusSnapshot(snap);
  EXPECT_EQ(std::string(snap.statusText), std::string(199, 'a'));
  // A null text clears the status, shown here on top of the long text stored before.
  plugin->setStatusText(nullptr);
  plugin->statusSnapshot(snap);
  EXPECT_STREQ(snap.statusText, "");
}

TEST(PluginSnapshot, StatusCarriesRateLatencyAndLearnedState) {
  auto plugin = makePlugin(48000.0);
  ZandrelPlugin::StatusSnapshot snap;
  // 480 samples at 48000 Hz are 10 ms. A reported latency of -1 comes out as a negative time
  // below, which sets an unknown latency apart from zero.
  Access::setReportedLatency(*plugin, 480);
  plugin->statusSnapshot(snap);
  EXPECT_FLOAT_EQ(snap.latencyMs, 10.0f);
  EXPECT_EQ(snap.sampleRate, 48000.0);
  Access::setReportedLatency(*plugin, -1);
  plugin->statusSnapshot(snap);
  EXPECT_LT(snap.latencyMs, 0.0f);
  EXPECT_EQ(snap.tempo, 90.0f);
  EXPECT_EQ(snap.chainFacts[0], -1);
  EXPECT_EQ(snap.filledSlots, 0);
  EXPECT_FALSE(snap.referenceValid);
  EXPECT_EQ(snap.referenceProfile[49], 4.5f);
  EXPECT_EQ(snap.referenceProfile[52], 9.0f);
  EXPECT_EQ(snap.voiceModel[1], 150.0f);
  Access::fillSlot(*plugin, 0);
  Access::fillSlot(*plugin, 9);
  plugin->statusSnapshot(snap);
  // One bit per filled slot: slots 0 and 9 give 1 + 512 = 513.
  EXPECT_EQ(snap.filledSlots, (1 << 0) | (1 << 9));
  // The reference capture's progress is shown only while it captures.
  Access::takeCapture(*plugin).voicedSeconds.store(7.0f);
  Access::referenceCapture(*plugin).voicedSeconds.store(3.0f);
  // Neither capture is running, so the take's 7 seconds are shown and the reference's 3 are held
  // back until its state becomes 1.
  plugin->statusSnapshot(snap);
  EXPECT_EQ(snap.voicedSeconds, 7.0f);
  EXPECT_EQ(snap.voicedGoal, 90.0f);
  Access::referenceCapture(*plugin).state.store(1);
  plugin->statusSnapshot(snap);
  EXPECT_EQ(snap.voicedSeconds, 3.0f);
}

TEST(PluginSnapshot, MetersAreTakenOnceExceptM2AndTheFlags) {
  auto plugin = makePlugin(48000.0);
  for (int m = 0; m <= 23; ++m) {
    // Each meter holds 100 plus its own number, so a value in the snapshot names the meter it was
    // read from. Meter 15 has no slot there and is left out.
    if (m != 15) Access::setMeter(*plugin, m, 100.0f + m);
  }
  Access::setMeterFlags(*plugin, 3);
  ZandrelPlugin::MeterSnapshot snap;
  plugin->meterSnapshot(snap);
  // Snapshot slot -> meter: 0..8 m0..m8, 9..16 m16..m23, 17..19 m9..m11, 20..22 m12..m14.
  const int source[23] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20, 21, 22, 23, 9, 10, 11, 12, 13, 14};
  for (int i = 0; i < 23; ++i) EXPECT_EQ(snap.values[i], 100.0f + source[i]) << i;
  EXPECT_TRUE(snap.flags[0]);
  EXPECT_TRUE(snap.flags[1]);
  plugin->meterSnapshot(snap);
  // The same struct is filled again, so the zeros were written by this second call: the first had
  // taken the peaks. Slot 2 still reads 102 and both flags stay set.
  for (int i = 0; i < 23; ++i) EXPECT_EQ(snap.values[i], i == 2 ? 102.0f : 0.0f) << i;
  EXPECT_TRUE(snap.flags[0]);
  EXPECT_TRUE(snap.flags[1]);
}
