#pragma once
// Reaches the learn jobs' members: the captures they consume, the take store they fill, the
// slots, backups and voice model they write, and the seam through which a test puts a stand-in
// in place of the chain fitter.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

struct LearnJobsTestAccess {
  using Fitter = ZandrelPlugin::ChainFitter;

  // Before the first build starts (the service thread reads it when a build begins).
  static void setFitter(ZandrelPlugin& p, Fitter fitter) { p.chainFitter = fitter; }
  // Before a build starts: the fits it runs at once at most (0 as many as the cores).
  static void setFitThreads(ZandrelPlugin& p, int threads) { p.fitThreads = threads; }
  static void analyzeTake(ZandrelPlugin& p) { p.analyzeTake(); }
  static void analyzeReference(ZandrelPlugin& p) { p.analyzeReference(); }
  static void buildVocalChains(ZandrelPlugin& p, bool referenceOnly) { p.buildVocalChains(referenceOnly); }
  static const std::atomic<bool>* serviceStopFlag(ZandrelPlugin& p) { return &p.serviceStop; }

  static zd::fit::ListenCapture& takeCapture(ZandrelPlugin& p) { return p.takeCapture; }
  static zd::fit::ListenCapture& referenceCapture(ZandrelPlugin& p) { return p.referenceCapture; }
  static std::atomic<int>& listenPhase(ZandrelPlugin& p) { return p.listenPhase; }
  static std::atomic<int>& keyPhase(ZandrelPlugin& p) { return p.keyPhase; }
  static std::string statusText(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.statusMutex);
    return p.statusText;
  }
  static int stepsDone(ZandrelPlugin& p) { return p.fitStepsDone.load(); }
  static int stepsTotal(ZandrelPlugin& p) { return p.fitStepsTotal.load(); }
  static bool haveTake(ZandrelPlugin& p) { return p.haveTake.load(); }
  static int learnedCounter(ZandrelPlugin& p) { return p.learnedCounter.load(); }

  static zd::chain::Settings slot(ZandrelPlugin& p, int i) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    return p.learnedSlots[i];
  }
  static void setSlot(ZandrelPlugin& p, int i, const zd::chain::Settings& block) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    p.learnedSlots[i] = block;
  }
  static int filledSlots(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    return p.filledSlotMask();
  }
  static zd::analysis::VoiceModel voiceModel(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    return p.voiceModel;
  }
  static zd::fit::ReferenceProfile referenceProfile(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    return p.referenceProfile;
  }
  static void setReferenceProfile(ZandrelPlugin& p, const zd::fit::ReferenceProfile& profile) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    p.referenceProfile = profile;
  }

  struct Backups {
    zd::chain::Settings slots[ZandrelPlugin::kSlotCount];
    zd::analysis::VoiceModel voiceModel;
    bool valid = false;
    bool inUse = false;
  };
  static Backups backups(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    Backups b;
    for (int i = 0; i < ZandrelPlugin::kSlotCount; ++i) b.slots[i] = p.backupSlots.slots[i];
    b.voiceModel = p.backupSlots.voiceModel;
    b.valid = p.backupSlots.valid;
    b.inUse = p.backupSlots.inUse.load();
    return b;
  }
  static void setBackupsInUse(ZandrelPlugin& p, bool inUse) { p.backupSlots.inUse.store(inUse); }

  static void addLevelMatch(ZandrelPlugin& p, const zd::fit::LevelMatch& match) {
    std::lock_guard<std::mutex> lock(p.levelsMutex);
    p.levelMatches.push_back(match);
  }
  static size_t levelMatchCount(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.levelsMutex);
    return p.levelMatches.size();
  }

  // The take store as it stands.
  struct TakeStore {
    std::vector<float> samples;
    double rate = 0.0;
    float tempo = 0.0f;
    int64_t excerptStart = 0;
    int64_t excerptLength = 0;
    int learnedLoudnessKey = 0;
    bool analysisValid = false;
    int64_t analysedCount = 0;
  };
  static TakeStore takeStore(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.takeMutex);
    return {p.takeSamples,  p.takeRate,           p.takeTempo,           p.excerptStart,
            p.excerptLength, p.learnedLoudnessKey, p.takeAnalysis.valid, p.takeAnalysis.sampleCount};
  }
  static void setLearnedLoudnessKey(ZandrelPlugin& p, int key) {
    std::lock_guard<std::mutex> lock(p.takeMutex);
    p.learnedLoudnessKey = key;
  }
  // The block the engine was last given (main thread) and the one published.
  static int appliedSettingsKey(ZandrelPlugin& p) { return p.appliedSettingsKey; }
  static int currentGeneration(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    return p.currentSettingsGeneration;
  }
  // Holds the take store's lock: a take job stops before it writes the store.
  static std::unique_lock<std::mutex> holdTakeStore(ZandrelPlugin& p) { return std::unique_lock<std::mutex>(p.takeMutex); }
};

}  // namespace DISTRHO
