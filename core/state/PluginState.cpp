// The plug-in state keys: what getState writes for each key and how setState checks,
// repairs and installs it. The text forms live in StateKeys.cpp; this file takes the locks
// and keeps the counters.
//
// Locks: settingsMutex for "sets", "reference", "model" (and "levels" when saving, with the
// levels mutex after it); the levels mutex alone when restoring "levels"; the runner's
// mutex inside its settings calls; the suite mutex and the snapshot mutex one after the
// other; the master mutex; the chain store's mutex. No key holds two locks but "levels" in
// getState.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/files/ChainNameRegistry.hpp"
#include "core/state/StateKeys.hpp"
#include "core/Texts.hpp"
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

namespace {

bool is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

}  // namespace

// The runner's own settings calls take its mutex (and round the values their own way).
zd::prep::Settings ZandrelPlugin::voraSettings() const { return zuzo.currentSettings(); }

void ZandrelPlugin::setVoraSettings(const zd::prep::Settings& settings) { zuzo.setSettings(settings); }

// Encodes the state of one key as text. An unknown key falls through every test and gives an empty
// string.
std::string ZandrelPlugin::getState(const char* key) const {
  namespace st = zd::state;
  // strcmp must not get a null pointer, so a null key becomes an empty one that matches no name.
  if (key == nullptr) key = "";

  if (is(key, "sets")) {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return st::encodeSets(learnedSlots);
  }
  if (is(key, "reference")) {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return st::encodeReference(referenceProfile);
  }
  if (is(key, "model")) {
    std::lock_guard<std::mutex> lock(settingsMutex);
    return st::encodeVoiceModel(voiceModel);
  }
  if (is(key, "levels")) {
    std::lock_guard<std::mutex> lock(settingsMutex);
    std::lock_guard<std::mutex> levels(levelsMutex);
    return st::encodeLevels(levelMatches);
  }
  if (is(key, "zuzo")) return st::encodeVoraSettings(voraSettings());
  if (is(key, "suite")) {
    // Levels and snapshot are copied out under their own locks and encoded after both are
    // released, so neither lock is held while the text is built.
    zd::suite::LearnedLevels levels;
    {
      std::lock_guard<std::mutex> lock(suiteMutex);
      levels = suiteLevels[suiteSelector != 0 ? 1 : 0];
    }
    // These are separate atomics read one by one, so an edit made during the loop may show in some
    // values and not in others.
    float editor[kEditorValueCount];
    for (int i = 0; i < kEditorValueCount; ++i) editor[i] = editorValues[i].load();
    std::vector<float> snapshot;
    {
      std::lock_guard<std::mutex> lock(suiteSnapshotMutex);
      snapshot = suiteParamSnapshot;
    }
    return st::encodeSuite(levels, editor, kEditorValueCount, snapshot);
  }
  if (is(key, "master")) {
    // One hold of the lock covers all three copies, so the records come from the same publication.
    st::MasterRecords records;
    {
      std::lock_guard<std::mutex> lock(masterService.snapshotMutex);
      records.measurement = masterService.published.measurement;
      records.settings = masterService.published.settings;
      records.vocalInMix = masterService.published.vocalInMix;
    }
    return st::encodeMaster(records);
  }
  if (is(key, "chain")) {
    std::lock_guard<std::mutex> lock(chainStore.mutex);
    return st::encodeChainName(chainStore.name, chainStore.nameSource);
  }
  std::lock_guard<std::mutex> lock(settingsMutex);
  return std::string();
}

// Decodes into local objects first and takes a lock only to install the result, so rejected text
// leaves the stored data as it was. A null value changes nothing.
void ZandrelPlugin::setState(const char* key, const char* value) {
  namespace st = zd::state;
  if (value == nullptr) return;
  if (key == nullptr) key = "";

  // Empty text is what getState gives for an unnamed chain or an absent master measurement, so
  // restoring it clears those two. For the other keys it is ignored.
  if (value[0] == '\0') {
    if (is(key, "chain")) {
      bool named;
      {
        std::lock_guard<std::mutex> lock(chainStore.mutex);
        named = !chainStore.name.empty();
        if (named) {
          chainStore.name.clear();
          chainStore.savedTime.clear();
          chainStore.error.clear();
          chainStore.nameSource = zd::kChainSourceNone;
        }
      }
      // The registry's lock is never taken under the chain store's.
      if (named) zd::ChainNameRegistry::remove(this);
    } else if (is(key, "master")) {
      bool published;
      {
        std::lock_guard<std::mutex> lock(masterService.snapshotMutex);
        // Either record being present is enough to need a reset. The counter is raised here
        // because this branch returns before the common increment below.
        published = masterService.published.measurement[0] > 0.5f || masterService.published.settings[0] > 0.5f;
      }
      if (published) {
        paramChangeCounter.fetch_add(1);
        resetMaster();
      }
    }
    return;
  }

  if (is(key, "chain")) {
    std::string name;
    int source = 0;
    // The name and source are filled only on success. This path returns before paramChangeCounter
    // is raised, so a chain name does not count as a parameter change.
    if (st::decodeChainName(value, name, source)) {
      std::lock_guard<std::mutex> lock(chainStore.mutex);
      chainStore.name = std::move(name);
      chainStore.nameSource = source;
    }
    return;
  }

  // Raised before decoding, so text that is then rejected counts too.
  paramChangeCounter.fetch_add(1);

  if (is(key, "master")) {
    st::MasterRecords records;
    // Both records must be marked present. encodeMaster looks at the measurement alone, so text
    // can decode well and still not be installed here.
    if (st::decodeMaster(value, records) && records.measurement[0] >= 0.5f && records.settings[0] >= 0.5f) {
      publishMaster(records.measurement, records.settings, records.vocalInMix, true);
    }
  } else if (is(key, "zuzo")) {
    zd::prep::Settings settings;
    if (st::decodeVoraSettings(value, settings)) setVoraSettings(settings);
  } else if (is(key, "suite")) {
    st::SuiteRestore restore;
    if (!st::decodeSuite(value, restore)) return;
    {
      std::lock_guard<std::mutex> lock(suiteMutex);
      // The restored block goes into index 1 and the selector follows under the same lock, so
      // getState then encodes this block.
      suiteLevels[1] = restore.levels;
      suiteSelector = 1;
    }
    // Only the first editorCount values are replaced; the others keep what they hold.
    for (int i = 0; i < restore.editorCount; ++i) editorValues[static_cast<size_t>(i)].exchange(restore.editorValues[i]);
    // Text that ends before the snapshot keeps the old one, while a snapshot of refused length
    // arrives empty and replaces it. After the swap the old buffer is freed outside the lock.
    if (restore.snapshotRead) {
      std::lock_guard<std::mutex> lock(suiteSnapshotMutex);
      suiteParamSnapshot.swap(restore.snapshot);
    }
  } else if (is(key, "sets")) {
    // Decoding may rederive whole slots, so it works on scratch slots before settingsMutex is
    // taken.
    std::vector<zd::chain::Settings> slots(kSlotCount);
    const st::SetsRestore result = st::decodeSets(value, slots.data(), getSampleRate());
    if (result == st::SetsRestore::OlderFormat) {
      {
        std::lock_guard<std::mutex> lock(settingsMutex);
        // Older text cannot be read into slots, so each slot is only switched off and its other
        // settings stay.
        for (zd::chain::Settings& slot : learnedSlots) slot[zd::chain::idx::kChainOn] = 0.0f;
        learnedCounter.fetch_add(1);
        int ready = zd::fit::kPhaseChainReady;
        // Moves the phase back only from chain-ready; a phase that stands for anything else is
        // left alone.
        listenPhase.compare_exchange_strong(ready, zd::fit::kPhaseIdle);
      }
      setStatusText(zd::core::texts::kOlderSetsFormat);
    } else if (result == st::SetsRestore::Restored) {
      std::lock_guard<std::mutex> lock(settingsMutex);
      for (int s = 0; s < kSlotCount; ++s) learnedSlots[s] = slots[static_cast<size_t>(s)];
      learnedCounter.fetch_add(1);
      // Chain-ready is announced only when a restored slot is filled, and only from idle, so a
      // listen in progress keeps its phase.
      if (filledSlotMask() != 0) {
        int idle = zd::fit::kPhaseIdle;
        listenPhase.compare_exchange_strong(idle, zd::fit::kPhaseChainReady);
      }
    }
  } else if (is(key, "reference")) {
    // The decoder reports no failure: unreadable text gives a default profile, which replaces the
    // current one. The voice model below behaves the same way.
    const zd::fit::ReferenceProfile profile = st::decodeReference(value);
    std::lock_guard<std::mutex> lock(settingsMutex);
    referenceProfile = profile;
    learnedCounter.fetch_add(1);
  } else if (is(key, "model")) {
    const zd::analysis::VoiceModel model = st::decodeVoiceModel(value);
    std::lock_guard<std::mutex> lock(settingsMutex);
    voiceModel = model;
    learnedCounter.fetch_add(1);
  } else if (is(key, "levels")) {
    std::vector<zd::fit::LevelMatch> matches;
    if (st::decodeLevels(value, matches)) {
      std::lock_guard<std::mutex> lock(levelsMutex);
      // An empty list is a valid result and clears the matches. The old list is freed after the
      // lock is released.
      levelMatches.swap(matches);
      learnedCounter.fetch_add(1);
    }
  }
}

}  // namespace DISTRHO
