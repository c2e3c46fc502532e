/*
 * Lets a test set up, step and inspect a plug-in object from outside, through static functions
 * that take the object as their first argument. Setters put learned data, a take or level matches
 * in place, `updateChain` or `autosaveChain` then runs on the calling thread, and getters read the
 * outcome. Slots, voice model, backups and published block share `settingsMutex`; the take, the
 * level list and the status text each have their own lock. The setters for slots, voice and
 * backups also raise `learnedCounter`.
 */
#pragma once
// Reaches the running chain's members: the learned and backup slots, the stored take, the
// published block and its facts, the level list, the cache key's intent stamp.
#include <chrono>
#include <mutex>
#include <vector>

#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

struct RunningChainTestAccess {
  struct Published {
    zd::chain::Settings block;
    int facts[4] = {};
    int generation = 0;
  };

  // One hold of `settingsMutex` covers all three copies, so a writer that takes the same lock
  // cannot change the block between reading it and reading its generation.
  static Published published(ZandrelPlugin& p) {
    Published out;
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    out.block = p.currentSettings;
    // The length comes from the source array, so `facts` must have at least as many elements as
    // `chainFacts`.
    std::copy(std::begin(p.chainFacts), std::end(p.chainFacts), out.facts);
    out.generation = p.currentSettingsGeneration;
    return out;
  }
  static void setSlot(ZandrelPlugin& p, int slot, const zd::chain::Settings& block) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    p.learnedSlots[slot] = block;
    // Raised while the lock is still held: a reader under `settingsMutex` cannot pair the new slot
    // with the old count.
    p.learnedCounter.fetch_add(1);
  }
  static zd::chain::Settings slot(ZandrelPlugin& p, int slot) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    return p.learnedSlots[slot];
  }
  static void setVoice(ZandrelPlugin& p, const zd::analysis::VoiceModel& voice) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    p.voiceModel = voice;
    p.learnedCounter.fetch_add(1);
  }
  // Writes a single backup slot and leaves the others as they were, yet `valid` and the voice
  // model apply to the whole set.
  static void setBackups(ZandrelPlugin& p, int slot, const zd::chain::Settings& block,
                         const zd::analysis::VoiceModel& voice, bool inUse) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    p.backupSlots.slots[slot] = block;
    p.backupSlots.voiceModel = voice;
    p.backupSlots.valid = true;
    p.backupSlots.inUse.store(inUse);
    p.learnedCounter.fetch_add(1);
  }
  // The take the learn jobs would store: samples, analysis, rate, and the excerpt.
  static void setTake(ZandrelPlugin& p, const std::vector<float>& samples, const zd::analysis::TakeAnalysis& analysis,
                      double rate, int64_t excerptStart, int64_t excerptLength) {
    {
      std::lock_guard<std::mutex> lock(p.takeMutex);
      p.takeSamples = samples;
      p.takeAnalysis = analysis;
      p.takeRate = rate;
      p.excerptStart = excerptStart;
      p.excerptLength = excerptLength;
      p.learnedLoudnessKey = -1;
    }
    // Set only after the block above has stored the take, so on a first take a thread that sees
    // true finds the fields filled.
    p.haveTake.store(true);
  }
  static std::atomic<int>& learnedCounter(ZandrelPlugin& p) { return p.learnedCounter; }
  static uint32_t levelMatchUpdates(ZandrelPlugin& p) { return p.levelMatchUpdates.load(); }
  static std::atomic<int>& listenPhase(ZandrelPlugin& p) { return p.listenPhase; }
  static std::atomic<bool>& serviceStop(ZandrelPlugin& p) { return p.serviceStop; }
  static int fitStepsDone(ZandrelPlugin& p) { return p.fitStepsDone.load(); }
  static int fitStepsTotal(ZandrelPlugin& p) { return p.fitStepsTotal.load(); }
  static std::string statusText(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.statusMutex);
    return p.statusText;
  }
  static void setStatusText(ZandrelPlugin& p, const char* text) { p.setStatusText(text); }
  static std::vector<zd::fit::LevelMatch> levelMatches(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.levelsMutex);
    return p.levelMatches;
  }
  static void setLevelMatches(ZandrelPlugin& p, const std::vector<zd::fit::LevelMatch>& matches) {
    std::lock_guard<std::mutex> lock(p.levelsMutex);
    p.levelMatches = matches;
  }
  // The entry comes back by value: it outlives later growth of the list, and editing it does not
  // alter the list.
  static zd::fit::LevelMatch findOrAddLevelMatch(ZandrelPlugin& p, int genre, int target, int style, int fx,
                                                 uint32_t hash) {
    std::lock_guard<std::mutex> lock(p.levelsMutex);
    return p.findOrAddLevelMatch(genre, target, style, fx, hash);
  }
  static ZandrelPlugin::SteadyClock::time_point intentChangeTime(ZandrelPlugin& p) { return p.intentChangeTime; }
  static void autosaveChain(ZandrelPlugin& p, bool force) { p.autosaveChain(force); }
  // One compose step of the service pass alone (the benchmark times it).
  static void updateChain(ZandrelPlugin& p) { p.updateChain(); }
};

}  // namespace DISTRHO
