/*
 * Owns the life of the plug-in object: it registers the instance, prepares the signal path, starts
 * and stops the service thread, and answers the host's calls. Parameter writes land in atomics,
 * which preparation, activation and the master preferences read later. prepareForRate does the
 * bulk of the setup and is reached from the constructor, from a rate change and from activate.
 * Latency is reported in two stages, first the chain engine's share and then the full sum on
 * activation. Mutexes guard the status text, the settings and the published master results.
 */
#include "core/ZandrelPlugin.hpp"

#include <algorithm>
#include <cmath>

#include "core/files/ChainNameRegistry.hpp"
#include "core/ParamIndex.hpp"
#include "core/Parameters.hpp"
#include "core/Texts.hpp"
#include "master/EntryList.hpp"
#include "master/service/PrefsFromParameters.hpp"
#include "suite/tune/Tune.hpp"

namespace DISTRHO {

namespace {

// Longest live block the preparation sizes its lines and scratch buffers for, at the least.
constexpr uint32_t kMinLiveBlock = 4096;

// Base length of the latency-compensation lines for a rate band.
int64_t latencyLineBase(double rate) {
  // The upper limits are inclusive: 44100 and 48000 give 2343, 88200 and 96000 give 4391, and
  // 192000 gives 8487.
  if (rate <= 50000.0) return 2343;
  if (rate <= 100000.0) return 4391;
  return 8487;
}

}  // namespace

// The order matters. prepareForRate uses masterEntry and reads parameter values, so the entry and
// the defaults come first; the service thread starts last, when the object it runs on is set up.
ZandrelPlugin::ZandrelPlugin() : Plugin(zd::kParamCount, 0, kStateCount) {
  // Members are built by now, in declaration order.
  masterEntry = zd::master::EntryList::initGuard().add();

  const SteadyClock::time_point now = SteadyClock::now();
  masterService.lastCollect = masterService.lastMatch = masterService.lastHashChange = now;
  chainStore.gate.changeTime = now;
  chainStore.gate.writeTime = now;

  // Defaults by exchange: a write, not a change, so paramChangeCounter stays 0.
  for (uint32_t i = 0; i < zd::kParamCount; ++i) paramValues[i].exchange(zd::parameterDefault(i));

  for (std::atomic<float>& m : meters.low) m.exchange(0.0f);
  meters.flags.exchange(0);
  for (std::atomic<float>& m : meters.high) m.exchange(0.0f);
  for (std::atomic<float>& v : editorValues) v.exchange(0.0f);

  prepareForRate(getSampleRate());

  // The description-only instance never runs a thread.
  if (!isDummyInstance()) {
    // std::thread throws when the system cannot start a thread, and by then the instance is
    // already in the entry list.
    try {
      serviceThread = std::thread(&ZandrelPlugin::serviceLoop, this);
    } catch (...) {
      // The destructor will not run: leave the entry list as it was before passing the
      // failure on to the host.
      zd::master::EntryList::initGuard().remove(masterEntry);
      throw;
    }
  }
}

// The stop and cancel flags are raised before the joins, so both threads can see them while the
// destructor waits.
ZandrelPlugin::~ZandrelPlugin() {
  serviceStop.store(true);
  buildCancel.store(true);
  takeCapture.cancel.store(true);

  // A thread that was never started, such as the service thread of a description-only instance, is
  // not joinable, and joining it would throw.
  if (readerThread.joinable()) readerThread.join();
  if (serviceThread.joinable()) serviceThread.join();

  // Saved only after the joins, so neither thread runs alongside the last save, and before the
  // members it reads are destroyed.
  if (!isDummyInstance()) autosaveChain(true);
  zd::ChainNameRegistry::remove(this);
  zd::master::EntryList::initGuard().remove(masterEntry);
  // The members go in reverse order: the master file job joins its worker, the Vora runner
  // its worker, the chain engine last.
}

// ----- descriptive getters -----

const char* ZandrelPlugin::getName() const { return zd::core::texts::kPluginName; }
const char* ZandrelPlugin::getLabel() const { return zd::core::texts::kPluginLabel; }
const char* ZandrelPlugin::getDescription() const { return zd::core::texts::kPluginDescription; }
const char* ZandrelPlugin::getMaker() const { return zd::core::texts::kPluginMaker; }
const char* ZandrelPlugin::getHomePage() const { return zd::core::texts::kPluginHomePage; }
const char* ZandrelPlugin::getLicense() const { return zd::core::texts::kPluginLicense; }
uint32_t ZandrelPlugin::getVersion() const { return 0x020607; }
int64_t ZandrelPlugin::getUniqueId() const {
  // Four characters packed into one number, first character highest: 0x54, 0x65, 0x53, 0x6B give
  // 0x5465536B. Hosts may tell plug-ins apart by this value, so it has to stay fixed.
  return (static_cast<int64_t>('T') << 24) | (static_cast<int64_t>('e') << 16) | (static_cast<int64_t>('S') << 8) |
         static_cast<int64_t>('k');
}

// ----- description -----

void ZandrelPlugin::initAudioPort(bool input, uint32_t index, AudioPort& port) {
  using namespace zd::core::texts;
  struct Row {
    const char* name;
    const char* symbol;
    uint32_t hints;
  };
  static const Row kOutputs[] = {{kOutputLeftName, kOutputLeftSymbol, 0}, {kOutputRightName, kOutputRightSymbol, 0}};
  static const Row kInputs[] = {{kInputLeftName, kInputLeftSymbol, 0},
                                {kInputRightName, kInputRightSymbol, 0},
                                {kSidechainLeftName, kSidechainLeftSymbol, kAudioPortIsSidechain},
                                {kSidechainRightName, kSidechainRightSymbol, kAudioPortIsSidechain}};
  // An index outside the two tables leaves row null and the port untouched.
  const Row* row = nullptr;
  if (input && index < 4) row = &kInputs[index];
  if (!input && index < 2) row = &kOutputs[index];
  if (row == nullptr) return;
  port.name = row->name;
  port.symbol = row->symbol;
  port.hints = row->hints;
  port.groupId = kPortGroupNone;
}

void ZandrelPlugin::initParameter(uint32_t index, Parameter& parameter) { zd::describeParameter(index, parameter); }

void ZandrelPlugin::initState(uint32_t index, State& state) {
  // An index past the end gets the last state, "chain", rather than a read beyond the arrays.
  if (index > 7) index = 7;
  state.key = zd::core::texts::kStateKeys[index];
  state.label = zd::core::texts::kStateLabels[index];
  state.defaultValue.clear();
  state.hints = kStateIsPluginOnly;
}

void ZandrelPlugin::initState(uint32_t index, std::string& stateKey, std::string& defaultStateValue) {
  (void)index;
  (void)stateKey;
  (void)defaultStateValue;
}

bool ZandrelPlugin::isStateFile(uint32_t index) {
  (void)index;
  return false;
}

// ----- parameters -----

float ZandrelPlugin::getParameterValue(uint32_t index) const {
  if (index >= zd::kParamCount) return 0.0f;
  return paramValues[index].load();
}

void ZandrelPlugin::setParameterValue(uint32_t index, float value) {
  if (index >= zd::kParamCount) return;
  // The host's value is normalised before it is stored, so readers can rely on range and rounding.
  const float stored = zd::normalizeParameterValue(index, value);
  const float previous = paramValues[index].exchange(stored);
  // Compares stored values, not the ones passed in: with Style at 2, writing 2.2 stores 2 again
  // and the counter stays put. The exchange returns exactly the value this write replaced, even
  // with several writers.
  if (previous != stored) paramChangeCounter.fetch_add(1);
}

// ----- processing -----

void ZandrelPlugin::sampleRateChanged(double newSampleRate) { prepareForRate(newSampleRate); }

// The steps build on each other: the rack needs the chain's delays, the line lengths need the
// prepared chain and master engine, and the old preparedRate must survive until step 1 has
// compared it.
void ZandrelPlugin::prepareForRate(double rate) {
  // Zero, negative and NaN rates all fail the comparison and become 48000.
  const double r = rate > 0.0 ? rate : 48000.0;

  // 1. A rate change cancels a listen that is running.
  if (preparedRate > 0.0 && preparedRate != r) {
    bool wasCapturing = false;
    if (takeCapture.state.load() == zd::fit::kCaptureRunning) {
      // Only the request to cancel is set here; the capture state itself is left alone.
      takeCapture.cancel.store(true);
      wasCapturing = true;
    }
    if (referenceCapture.state.load() == zd::fit::kCaptureRunning) {
      referenceCapture.cancel.store(true);
      wasCapturing = true;
    }
    if (wasCapturing) {
      // restingPhase locks settingsMutex itself, so this call has to stay outside the locked block
      // of step 7.
      listenPhase.store(restingPhase());
      setStatusText(zd::core::texts::kRateChangedWhileListening);
    }
    if (keyRequest.capture.state.load() == zd::fit::kCaptureRunning) {
      keyRequest.capture.cancel.store(true);
      bool haveResult;
      {
        std::lock_guard<std::mutex> lock(keyRequest.mutex);
        // Copied under the lock and used after it, so the mutex is held for the read alone. A key
        // found earlier brings the phase back to 3; without one it returns to 0.
        haveResult = keyRequest.haveResult;
      }
      keyPhase.store(haveResult ? 3 : 0);
    }
  }

  // 2.-3. The chain engine, then the rack as its insert.
  chain.prepare(r);
  // The rack takes over the delays the chain has just worked out, so chain.prepare has to run
  // first.
  rack.prepare(r, chain.fixedDelay(), chain.fixedDelayRemainder());
  chain.insert = &rack;

  // 4. Spectral switches from the parameters.
  chain.spectral.onSwitch = paramValues[zd::param::kSpectralOn].load() > 0.5f ? 1 : 0;
  // The amounts are stored as percentages and used as fractions: 50 becomes 0.5.
  chain.spectral.resonance = paramValues[zd::param::kSpectralResonance].load() * 0.01f;
  chain.spectral.noise = paramValues[zd::param::kSpectralNoise].load() * 0.01f;
  chain.spectral.room = paramValues[zd::param::kSpectralRoom].load() * 0.01f;
  chain.spectral.breath = paramValues[zd::param::kSpectralBreath].load() * 0.01f;
  chain.spectral.update();
  chain.updateLatency();

  // 5. Tracking.
  const bool tracking = paramValues[zd::param::kTracking].load() > 0.5f;
  if (tracking != chain.tracking) chain.setTracking(tracking);

  // 6.
  preparedRate = r;
  publishedRate.store(r);

  // 7. The running chain, when it is on.
  {
    // The settings and their generation are read under one lock, so the recorded key belongs to
    // the settings that were applied. With the chain off, -1 records that none are.
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (currentSettings.isOn(zd::chain::idx::kChainOn)) {
      chain.applySettings(currentSettings, true);
      appliedSettingsKey = currentSettingsGeneration;
    } else {
      appliedSettingsKey = -1;
    }
  }

  // 8. A song listen that the rate change reset.
  if (songListener.prepare(r)) {
    float measured;
    {
      std::lock_guard<std::mutex> lock(masterService.snapshotMutex);
      // Entry 0 serves as a flag that a measurement exists: above 0.5 the state goes to 3,
      // otherwise to 0.
      measured = masterService.published.measurement[0];
    }
    masterService.state.store(measured > 0.5f ? 3 : 0);
    setStatusText(zd::core::texts::kRateChangedWhileSongListen);
  }

  // 9.
  masterEngine.prepare(r);

  // 10. Live-path buffers.
  const size_t block = std::max(kMinLiveBlock, getBufferSize());
  // Room for both master delays plus a whole block and one sample. The block is at least 4096,
  // even when the host announces a smaller one.
  const size_t lookaheadLength =
      static_cast<size_t>(masterEngine.lookahead()) + zd::chain::kSaturatorLatency + block + 1;
  // assign clears as well as resizes, so no audio from the old rate remains in the lines.
  for (std::vector<float>& line : masterLookaheadLines) line.assign(lookaheadLength, 0.0f);
  masterLookaheadPosition = 0;
  masterLookaheadFlag = false;
  masterLookaheadGain = 1.0f;
  // The fixed mode's 40 ms is the longest delay the tune module can add.
  const int64_t delay = latencyLineBase(r) + chain.reportedLatencyTerms() + zd::suite::Tune::latencyFor(false, r);
  for (std::vector<float>& line : latencyLines) line.assign(static_cast<size_t>(delay), 0.0f);
  // The old index could lie past the end of a line that has become shorter.
  latencyLineIndex = 0;
  for (std::vector<float>& buffer : scratch) {
    if (buffer.size() < block) buffer.resize(block, 0.0f);
  }

  // 11. This instance's entry: decimation, rates, ring restarted.
  masterEntry->prepare(r);

  // 12.
  for (zd::LoudnessMeter& meter : liveMeters) meter.prepare(r);

  // 13. Only the chain engine's terms; activate adds the rack's and the master's.
  const int32_t latency = chain.reportedLatencyTerms();
  // Remembered so that activate calls setLatency only when its full sum differs.
  reportedLatency = latency;
  setLatency(static_cast<uint32_t>(latency));
}

void ZandrelPlugin::activate() {
  chainStore.activated.store(true);

  const double rate = getSampleRate();
  if (rate != preparedRate || std::isnan(rate) || std::isnan(preparedRate)) {
    prepareForRate(rate);
  } else {
    // At an unchanged rate the buffers keep their sizes, and only the running state is cleared.
    chain.reset();
    masterLookaheadFlag = false;
  }

  const size_t block = getBufferSize();
  // The host may have raised its block size since the last preparation. The buffers only ever grow
  // here.
  for (std::vector<float>& buffer : scratch) {
    if (buffer.size() < block) buffer.resize(block, 0.0f);
  }

  // The saturator and tune delays count only while the whole suite is on; the tracking switch
  // selects which tune latency is added.
  int32_t suite = 0;
  if (paramValues[zd::param::kSuiteOn].load() > 0.5f) {
    if (paramValues[zd::param::kSaturateOn].load() > 0.5f) suite += zd::chain::kSaturatorLatency;
    if (paramValues[zd::param::kTuneOn].load() > 0.5f) {
      suite += zd::suite::Tune::latencyFor(paramValues[zd::param::kTracking].load() > 0.5f, preparedRate);
    }
  }
  const int32_t master = paramValues[zd::param::kMasterOn].load() > 0.5f
                             ? masterEngine.lookahead() + zd::chain::kSaturatorLatency
                             : 0;
  const int32_t latency = chain.reportedLatencyTerms() + suite + master;
  if (latency != reportedLatency) {
    reportedLatency = latency;
    setLatency(static_cast<uint32_t>(latency));
  }
}

void ZandrelPlugin::deactivate() {}

void ZandrelPlugin::run(const float** inputs, float** outputs, uint32_t frames) {
  (void)inputs;  // the live path is not fed in this edition
  float* left = outputs[0];
  float* right = outputs[1];
  // The host's buffers may hold old samples, so both channels start from silence before playback
  // is rendered into them.
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);
  zuzo.renderPlayback(left, right, frames, getSampleRate());
}

// ----- status -----

void ZandrelPlugin::setStatusText(const char* text) {
  std::lock_guard<std::mutex> lock(statusMutex);
  // Null clears the text; assigning a null pointer to a std::string would be undefined.
  if (text == nullptr) {
    statusText.clear();
  } else {
    statusText = text;
  }
}

// Bit i stands for slot i: slots 0 and 2 filled give 1 + 4 = 5. It takes no lock itself;
// restingPhase calls it with settingsMutex held.
int ZandrelPlugin::filledSlotMask() const {
  int mask = 0;
  for (int i = 0; i < kSlotCount; ++i) {
    if (learnedSlots[i].isOn(zd::chain::idx::kChainOn)) mask |= 1 << i;
  }
  return mask;
}

int ZandrelPlugin::restingPhase() const {
  // std::mutex is not recursive, so a caller must not already hold settingsMutex.
  std::lock_guard<std::mutex> lock(settingsMutex);
  return filledSlotMask() != 0 ? zd::fit::kPhaseChainReady : zd::fit::kPhaseIdle;
}

// ----- master results -----

void ZandrelPlugin::publishMaster(const zd::master::Measurement& measurement,
                                  const zd::master::ChainSettings& settings,
                                  const zd::master::VocalInMix& vocalInMix, bool restored) {
  masterService.publish(measurement, settings, vocalInMix, restored, songListener, *masterEntry, masterPrefs());
}

void ZandrelPlugin::resetMaster() { masterService.reset(*masterEntry); }

zd::master::Prefs ZandrelPlugin::masterPrefs() const {
  zd::master::MasterParameterValues v;
  // The master choices lie in consecutive parameters, so v[0] is 219, v[1] is 220 and so on. Each
  // is loaded on its own, so a write during the loop can mix old and new values.
  for (size_t i = 0; i < v.size(); ++i) v[i] = paramValues[zd::param::kMasterTarget + i].load();
  return zd::master::prefsFromParameters(v);
}

int ZandrelPlugin::masterParameterHash() const {
  // Hashes the derived preferences rather than the raw parameter values.
  return static_cast<int>(zd::master::prefsHash(masterPrefs()));
}

// ----- factory -----

Plugin* createPlugin() {
  // new frees the storage when the constructor throws; the exception goes on to the host.
  return new ZandrelPlugin();
}

}  // namespace DISTRHO
