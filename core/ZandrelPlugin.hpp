#pragma once
// DISTRHO::ZandrelPlugin: the one plug-in object. It owns every engine and job object as a
// direct member and lives from createPlugin to the end of the run.
//
// Threads:
// - main thread: construction, destruction, activate, sampleRateChanged, the description
//   calls and, through them, prepareForRate;
// - audio thread: run only (zeroes its outputs and lets the Vora runner play);
// - service thread (not for the dummy instance): serviceLoop, started by the constructor and
//   joined by the destructor;
// - fit threads: a build's fits side by side, started and joined by buildVocalChains on the
//   service thread;
// - file-reader thread: listenFileThread, started by listenToFile and joined by the next
//   listenToFile or by the destructor;
// - parameter calls from any thread: paramValues and paramChangeCounter are atomics.
// Locks: settingsMutex (learned slots, reference, voice model, backups, current block),
// levelsMutex (level matches), statusMutex (statusText), suiteMutex, suiteSnapshotMutex,
// the master snapshot's mutex, the key request's mutex, the chain store's mutex. The nestings are
// settingsMutex, then levelsMutex; and in the master service pass the song listener's mutex, then
// the master snapshot's, then statusMutex. Snapshots and preparation take the others one at a time.
//
// Members are declared in construction order; that order is part of the design (the chain
// engine first, the chain-store fields and the change counter last).
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "analysis/VoiceModel.hpp"
#include "chain/Controls.hpp"
#include "chain/Engine.hpp"
#include "chain/Settings.hpp"
#include "core/files/ChainStore.hpp"
#include "core/ParamRows.hpp"
#include "dsp/loudness/LoudnessMeter.hpp"
#include "fit/running/ChainCacheKey.hpp"
#include "fit/FitChain.hpp"
#include "fit/running/LevelMatch.hpp"
#include "fit/learn/ListenCapture.hpp"
#include "fit/measure/ReferenceProfile.hpp"
#include "fit/ToneLoop.hpp"
#include "host/Plugin.hpp"
#include "master/ChainSettings.hpp"
#include "master/engine/Engine.hpp"
#include "master/Entry.hpp"
#include "master/job/FileJob.hpp"
#include "master/service/MasterService.hpp"
#include "master/Measurement.hpp"
#include "master/Prefs.hpp"
#include "master/Records.hpp"
#include "master/analysis/SongListener.hpp"
#include "master/service/VocalMatcher.hpp"
#include "suite/LearnedLevels.hpp"
#include "suite/Rack.hpp"
#include "zuzo/Runner.hpp"
#include "zuzo/VoraSettings.hpp"

namespace DISTRHO {

class ZandrelPlugin : public Plugin {
 public:
  static constexpr uint32_t kStateCount = 8;
  static constexpr int kSlotCount = 10;  // genre x 2 + target
  static constexpr int kMeterCount = 23;
  static constexpr int kEditorValueCount = 24;
  static constexpr size_t kStatusTextSize = 200;

  using SteadyClock = std::chrono::steady_clock;

  // What the user interface copies once per frame (see statusSnapshot).
  struct StatusSnapshot {
    int listenPhase = 0;
    float voicedSeconds = 0.0f;
    float voicedGoal = 0.0f;
    int filledSlots = 0;
    int fitStepsDone = 0;
    int fitStepsTotal = 0;
    bool haveTake = false;
    bool backupValid = false;
    bool backupInUse = false;
    bool referenceValid = false;
    bool reserved = false;
    int chainFacts[4] = {-1, 0, 0, 0};
    float tempo = 90.0f;
    float latencyMs = 0.0f;
    double sampleRate = 48000.0;
    zd::chain::Settings currentSettings;
    zd::analysis::VoiceModel voiceModel;
    float referenceProfile[zd::fit::ReferenceProfile::kSize] = {};
    char statusText[kStatusTextSize] = {};
  };

  // The meters since the previous snapshot (see meterSnapshot).
  struct MeterSnapshot {
    float values[kMeterCount] = {};
    bool flags[2] = {false, false};
  };

  ZandrelPlugin();
  ~ZandrelPlugin() override;

  // Descriptive getters.
  const char* getName() const override;
  const char* getLabel() const override;
  const char* getDescription() const override;
  const char* getMaker() const override;
  const char* getHomePage() const override;
  const char* getLicense() const override;
  uint32_t getVersion() const override;
  int64_t getUniqueId() const override;

  // Description.
  void initAudioPort(bool input, uint32_t index, AudioPort& port) override;
  void initParameter(uint32_t index, Parameter& parameter) override;
  void initState(uint32_t index, State& state) override;
  void initState(uint32_t index, std::string& stateKey, std::string& defaultStateValue) override;
  bool isStateFile(uint32_t index) override;

  // Parameters and state.
  float getParameterValue(uint32_t index) const override;
  void setParameterValue(uint32_t index, float value) override;
  std::string getState(const char* key) const override;
  void setState(const char* key, const char* value) override;

  // Processing.
  void activate() override;
  void deactivate() override;
  void run(const float** inputs, float** outputs, uint32_t frames) override;
  void sampleRateChanged(double newSampleRate) override;

  // Sets the engines up for a rate (0 or less means 48000). Main thread.
  void prepareForRate(double rate);

  // Under statusMutex: statusText becomes text, or empty for null.
  void setStatusText(const char* text);
  // 10-bit mask, bit i set when learned slot i is filled. The caller holds settingsMutex.
  int filledSlotMask() const;

  // Called by the user interface once per frame.
  void statusSnapshot(StatusSnapshot& out) const;
  void meterSnapshot(MeterSnapshot& out);

  // Starts learning a vocal chain from the file at `path` on a reader thread. The outcome is
  // the status text and the listen phase. Main thread.
  void listenToFile(std::string path);

  // Master results.
  void publishMaster(const zd::master::Measurement& measurement, const zd::master::ChainSettings& settings,
                     const zd::master::VocalInMix& vocalInMix, bool restored);
  void resetMaster();
  // Fingerprint of the user's master choices (the thirteen master parameters), lowest bit set.
  int masterParameterHash() const;

  // The user's main controls and EQ adjustments from the current parameter values. Any thread.
  zd::chain::Controls readControls() const;
  void readEqAdjust(zd::chain::EqAdjust& out) const;

  // Read-only views for the host's user interface and for tests.
  int32_t reportedLatencyFrames() const noexcept { return reportedLatency; }
  double preparedSampleRate() const noexcept { return preparedRate; }
  uint32_t parameterChangeCount() const noexcept { return paramChangeCounter.load(); }
  bool serviceRunning() const noexcept { return serviceThread.joinable(); }
  const zd::chain::Engine& chainEngine() const noexcept { return chain; }
  const zd::suite::Rack& suiteRack() const noexcept { return rack; }
  const std::shared_ptr<zd::master::Entry>& entry() const noexcept { return masterEntry; }
  const zd::master::Engine& masterChain() const noexcept { return masterEngine; }
  size_t latencyLineLength() const noexcept { return latencyLines[0].size(); }
  size_t masterLookaheadLineLength() const noexcept { return masterLookaheadLines[0].size(); }
  size_t scratchLength() const noexcept { return scratch[0].size(); }
  zd::prep::Runner& runner() noexcept { return zuzo; }
  // The generation the running chain published with the current block.
  int currentBlockGeneration() const {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return currentSettingsGeneration;
  }
  zd::master::FileJob& masterJob() noexcept { return masterFileJob; }
  // Editor values (0 view mode, 11 window size index, ...), saved with the "suite" state key.
  float editorValue(int index) const noexcept { return index >= 0 && index < kEditorValueCount ? editorValues[static_cast<size_t>(index)].load() : 0.0f; }
  void setEditorValue(int index, float value) noexcept { if (index >= 0 && index < kEditorValueCount) editorValues[static_cast<size_t>(index)].store(value); }

  // What the chain store holds now, copied under its mutex.
  struct ChainStoreView {
    std::string name;
    int32_t nameSource = 0;
    std::string path;
    std::string savedTime;
    std::string error;
  };
  ChainStoreView chainStoreView() const;

  // What one pass of the service loop did.
  enum class ServicePass { Take, Reference, Key, Regular };
  // One pass of the service loop without its sleep: a waiting take, reference or key job
  // (claimed by a compare-and-swap from 2 to 3, in that order), else the regular pass.
  // Service thread; a test may drive it on a dummy instance, which runs no thread.
  ServicePass servicePass();

 private:
  friend struct ZandrelPluginTestAccess;
  // The running chain's, the learn jobs' and the key job's tests reach their own members.
  friend struct RunningChainTestAccess;
  friend struct LearnJobsTestAccess;
  friend struct KeyJobTestAccess;

  // Steps of the service loop. The listen-and-learn jobs, the running chain, the master
  // service and the chain autosave fill these in; the loop's order is fixed in servicePass.
  // The learn jobs (core/service/LearnJobs.cpp).
  void analyzeTake();
  void analyzeReference();
  // Fits and stores the learned chains of the take store: every genre's, or with referenceOnly
  // only the reference's. Stops after the current fit once buildCancel or serviceStop rises.
  void buildVocalChains(bool referenceOnly);
  // Ends a learn job that ran out of memory: the capture it still holds idle, the phase at
  // rest, the sentence that says so. The slots stored so far stay.
  void endLearnJobWithoutMemory(zd::fit::ListenCapture* capture) noexcept;
  // The key job (core/service/KeyJob.cpp).
  void serviceKey();
  // The running chain (core/service/RunningChain.cpp).
  // What a pass reads from the parameters and the plug-in before composing.
  struct ChainInputs {
    int32_t genre = 0;
    int32_t targetSwitch = 0;
    int32_t stylePreset = 0;
    int32_t fxPreset = 0;
    int32_t setsVersion = 0;
    double sampleRate = 48000.0;
    int32_t intentKey = 0;
    zd::fit::IntentOffsets intent;
  };
  // The published numbers that go with the current block: genre (-1 off), target in use,
  // style preset, FX preset.
  using ChainFacts = std::array<int, 4>;
  ChainInputs readChainInputs() const;
  // Whether genre, target switch, presets and sets version still equal the cache key's.
  bool selectionMatchesKey(const ChainInputs& in) const;
  // Composes the current block and publishes it; the controls-only path when only they moved.
  void updateChain();
  void composeChain();
  void reapplyControls(const zd::chain::Controls& controls, const zd::chain::EqAdjust& adjust, int32_t controlsHash);
  // Under settingsMutex: the block, its facts and a new generation, in one locked section.
  void publishChain(const zd::chain::Settings& block, const ChainFacts& facts);
  // The level match of a composed block on the learned block it came from; may publish again.
  void matchPresetLevel(zd::chain::Settings& composed, const zd::chain::Settings& learned, const ChainInputs& in,
                        const ChainFacts& facts, uint32_t learnedHash);
  // The entry for these keys, moved to (or made at) the front. The caller holds levelsMutex.
  zd::fit::LevelMatch& findOrAddLevelMatch(int32_t genre, int32_t target, int32_t stylePreset, int32_t fxPreset,
                                           uint32_t learnedHash);
  void refitToIntent();
  void serviceMaster();
  zd::master::Prefs masterPrefs() const;
  // The chain store: writes the chain file when it changed and has stayed unchanged for
  // 2 s (force: at once); chooses and claims the name; builds the file's text.
  // One write's name as claimed, its source and its file. The write carries this name, not
  // the store's, which a restore may replace at any moment with one not claimed yet.
  struct ChainTarget {
    std::string name;
    int32_t source = 0;
    std::string path;  // empty when there is no data folder
  };
  void autosaveChain(bool force);
  ChainTarget refreshChainPath();
  std::string buildChainFile(const ChainTarget& target, std::string& savedTime) const;
  void gather();

  void serviceLoop();
  // The reader thread's body: decodes the file and feeds it to the take capture.
  void listenFileThread(std::string path);
  // ChainReady when a learned slot is filled, else Idle. Takes settingsMutex.
  int restingPhase() const;

  // The six Vora controls of the "zuzo" state key, through the runner.
  zd::prep::Settings voraSettings() const;
  void setVoraSettings(const zd::prep::Settings& settings);
  // The stem of the Vora take's file name while the runner has one; else empty.
  std::string voraFileStem() const;

  struct MeterBlock {
    std::array<std::atomic<float>, 15> low{};   // m0..m14
    std::atomic<uint32_t> flags{0};              // bit 0 and bit 1 read by the snapshot
    std::array<std::atomic<float>, 8> high{};    // m16..m23
  };

  struct BackupSlots {
    zd::chain::Settings slots[kSlotCount];
    zd::analysis::VoiceModel voiceModel;
    bool valid = false;
    std::atomic<bool> inUse{false};
  };

  // Fields of the chain file store. The strings and the name source are guarded by
  // `mutex`; the gate and `text` belong to the thread running autosaveChain.
  struct ChainStore {
    mutable std::mutex mutex;
    std::string name;        // after sanitising and claiming; or as restored until then
    int32_t nameSource = 0;  // 0 none, 1 file, 2 track, 3 time, 4 user
    std::string path;
    std::string savedTime;   // local time of the last successful write
    std::string error;       // "could not write <path>" after a failed write
    std::atomic<bool> activated{false};
    zd::ChainWriteGate gate;  // fingerprints and the two clocks
    std::string text;         // last text written or found on disk, without its saved= line
  };
  // Members in construction order.
  std::array<std::atomic<float>, zd::kParamCount> paramValues{};
  zd::chain::Engine chain;
  double preparedRate = 0.0;
  int appliedSettingsKey = -1;
  mutable std::mutex settingsMutex;
  zd::chain::Settings learnedSlots[kSlotCount];
  zd::fit::ReferenceProfile referenceProfile;
  zd::analysis::VoiceModel voiceModel;
  BackupSlots backupSlots;
  std::atomic<int> learnedCounter{1};
  zd::chain::Settings currentSettings;
  int currentSettingsGeneration = 0;     // published by updateChain with the block
  int chainFacts[4] = {-1, 0, 0, 0};     // the first is -1 while the running chain is off
  zd::fit::ListenCapture takeCapture;
  zd::fit::ListenCapture referenceCapture;
  mutable std::mutex levelsMutex;
  std::vector<zd::fit::LevelMatch> levelMatches;
  // Updates of levelMatches by the matching step, for the chain file's change fingerprint.
  std::atomic<uint32_t> levelMatchUpdates{0};
  zd::fit::KeyRequest keyRequest;
  std::atomic<int> keyPhase{0};          // 1 a key capture is shown, 3 a key result is shown
  std::atomic<int> listenPhase{zd::fit::kPhaseIdle};
  std::atomic<bool> serviceStop{false};
  std::atomic<bool> buildCancel{false};   // a running build stops after its current job
  std::atomic<int> fitStepsDone{0};
  std::atomic<int> fitStepsTotal{0};
  std::atomic<bool> haveTake{false};
  std::atomic<float> tempo{90.0f};
  std::atomic<double> publishedRate{48000.0};
  MeterBlock meters;
  mutable std::mutex statusMutex;
  std::string statusText;
  std::thread serviceThread;
  std::thread readerThread;
  std::atomic<bool> readerRunning{false};  // readerThread has not yet finished its body
  // The take store: the last learned take, its analysis and excerpt, and the learned-loudness
  // cache of the level match. Guarded by takeMutex, which is never held while calling a step
  // that takes it (updateChain); it nests inside no other lock. Only the service thread writes
  // the take, so a build's fits read it unlocked while the service thread runs the build.
  mutable std::mutex takeMutex;
  std::vector<float> takeSamples;
  zd::analysis::TakeAnalysis takeAnalysis;
  double takeRate = 48000.0;
  float takeTempo = 90.0f;
  int64_t excerptStart = 0;
  int64_t excerptLength = 0;
  float learnedLoudness = -100.0f;
  int learnedLoudnessKey = -1;
  // The running chain's service-thread state: what the current block was composed from, and
  // the intent key of the previous pass with the time it last changed (0: no change seen).
  zd::fit::ChainCacheKey chainKey;
  int32_t previousIntentKey = 0;
  SteadyClock::time_point intentChangeTime{};
  // The fitter of one learned chain; null means zd::fit::fitWithToneLoop. Tests put a stand-in
  // here before the first build starts.
  using ChainFitter = decltype(&zd::fit::fitWithToneLoop);
  ChainFitter chainFitter = nullptr;
  // The fits a build runs at once at most: 0 for as many as the cores (within the memory
  // budget). Tests set it before a build starts.
  int fitThreads = 0;
  zd::prep::Runner zuzo;
  zd::suite::Rack rack;
  mutable std::mutex suiteMutex;
  zd::suite::LearnedLevels suiteLevels[2];
  uint8_t suiteSelector = 0;
  std::array<std::atomic<float>, kEditorValueCount> editorValues{};
  mutable std::mutex suiteSnapshotMutex;
  std::vector<float> suiteParamSnapshot;
  zd::master::SongListener songListener;
  zd::master::Engine masterEngine;
  std::shared_ptr<zd::master::Entry> masterEntry;
  std::unique_ptr<zd::master::VocalMatcher> vocalMatcher;
  std::atomic<int64_t> gatherUntilMs{0};
  SteadyClock::time_point lastGather{};
  zd::LoudnessMeter liveMeters[2];
  int32_t reportedLatency = -1;
  // Live path: two latency-compensation lines, two master look-ahead lines, four scratch
  // buffers. Sized by the preparation; not fed in this edition.
  std::vector<float> latencyLines[2];
  size_t latencyLineIndex = 0;
  std::vector<float> masterLookaheadLines[2];
  size_t masterLookaheadPosition = 0;
  bool masterLookaheadFlag = false;
  float masterLookaheadGain = 1.0f;
  std::vector<float> scratch[4];
  // The published master result, its counters and state, and the service pass's clocks.
  zd::master::MasterService masterService;
  zd::master::FileJob masterFileJob;
  ChainStore chainStore;
  std::atomic<uint32_t> paramChangeCounter{0};
};

}  // namespace DISTRHO
