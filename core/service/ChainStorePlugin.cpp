// The plug-in object's chain store: it keeps a text copy of the whole chain setting in
// "<data>/chains/<name>.teskchain", written a short while after the setting last changed
// and once more at destruction, never when the content would stay the same.
//
// autosaveChain runs on the service thread, and once on the destroying thread after that
// thread is joined; never twice at a time. Locks: the settings-file mutex first and alone;
// the runner's and the master file job's mutexes each on its own; the chain store's mutex
// only for short copies, and never while the name registry's is taken. Formatting, reading
// and writing happen with no lock held.
#include <cstdio>

#include "core/files/AppSettings.hpp"
#include "core/files/AtomicFile.hpp"
#include "core/files/ChainFile.hpp"
#include "core/files/ChainNameRegistry.hpp"
#include "core/files/DataFolder.hpp"
#include "core/files/FileNames.hpp"
#include "core/ParamIndex.hpp"
#include "core/Parameters.hpp"
#include "core/state/StateKeys.hpp"
#include "core/Texts.hpp"
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

namespace {

// Parameters that say how the chain is heard, not what it is: never written to a chain file.
constexpr uint32_t kSpecDelta = 405;
bool leftOutOfChainFile(uint32_t index) {
  return index == zd::param::kBypass || index == zd::param::kCompare || index == kSpecDelta ||
         index == zd::param::kTracking;
}

// The keys a chain file carries, in file order ("chain" names the file and is not one).
constexpr const char* kChainFileKeys[] = {"sets", "reference", "model", "levels", "zuzo", "suite", "master"};

// A restore of the "chain" key between choosing a name and storing it makes the choice
// start again, a few times at most; the restored name is never overwritten by a stale one.
constexpr int kNameAttempts = 4;

}  // namespace

std::string ZandrelPlugin::voraFileStem() const {
  const zd::prep::Status status = zuzo.statusCopy();
  if (status.code == zd::prep::StatusCode::Idle || status.fileName.empty()) return std::string();
  return zd::fileStem(status.fileName);
}

ZandrelPlugin::ChainStoreView ZandrelPlugin::chainStoreView() const {
  ChainStoreView view;
  std::lock_guard<std::mutex> lock(chainStore.mutex);
  view.name = chainStore.name;
  view.nameSource = chainStore.nameSource;
  view.path = chainStore.path;
  view.savedTime = chainStore.savedTime;
  view.error = chainStore.error;
  return view;
}

void ZandrelPlugin::autosaveChain(bool force) {
  const SteadyClock::time_point now = SteadyClock::now();
  const uint32_t changes = paramChangeCounter.load();
  // A matched preset level is learned data too, counted apart so that it forces no compose.
  const uint32_t learned = static_cast<uint32_t>(learnedCounter.load()) + levelMatchUpdates.load();
  const uint32_t fingerprint =
      zd::chainFingerprint(changes, learned, static_cast<uint32_t>(masterService.publishCount.load()));
  bool autosave;
  {
    std::lock_guard<std::mutex> lock(zd::appSettingsMutex());
    zd::loadAppSettings();
    autosave = zd::appSettings().autosave;
  }
  zd::ChainWriteGate::Conditions conditions;
  conditions.activated = chainStore.activated.load();
  conditions.autosave = autosave;
  conditions.changeCounter = changes;
  conditions.force = force;
  if (!chainStore.gate.check(fingerprint, now, conditions)) return;

  // The file goes out under the name just claimed, whatever is restored meanwhile.
  const ChainTarget target = refreshChainPath();
  std::string savedTime;
  const std::string text = buildChainFile(target, savedTime);
  const std::string compared = zd::withoutSavedLine(text);

  const std::string& path = target.path;
  if (path.empty()) {
    // No data folder: nothing may be written anywhere. Try again later.
    chainStore.gate.failed(now);
    return;
  }

  const bool onDisk = zd::isRegularFile(path);
  if (chainStore.text.empty() && onDisk) {
    std::string existing;
    if (zd::readChainFileText(path, existing)) chainStore.text = zd::withoutSavedLine(existing);
  }
  if (onDisk && compared == chainStore.text) {
    chainStore.gate.saved(fingerprint, now, false);
    return;
  }

  zd::makeDirectories(zd::chainsFolderPath());
  const bool written = zd::writeFileAtomically(path, text);
  std::lock_guard<std::mutex> lock(chainStore.mutex);
  if (written) {
    chainStore.savedTime = savedTime;
    chainStore.error.clear();
    chainStore.text = compared;
    chainStore.gate.saved(fingerprint, now, true);
  } else {
    chainStore.error = std::string(zd::core::texts::kChainWriteFailed) + path;
    chainStore.gate.failed(now);
  }
}

ZandrelPlugin::ChainTarget ZandrelPlugin::refreshChainPath() {
  // What the user works on names the chain: the Vora take, else the master's song file.
  std::string stem = voraFileStem();
  if (stem.empty()) {
    const zd::master::FileJob::Status status = masterFileJob.statusCopy();
    if (status.state != zd::master::FileJob::State::None && !status.fileName.empty())
      stem = zd::fileStem(status.fileName);
  }

  for (int attempt = 1;; ++attempt) {
    std::string storedName;
    int32_t storedSource;
    {
      std::lock_guard<std::mutex> lock(chainStore.mutex);
      storedName = chainStore.name;
      storedSource = chainStore.nameSource;
    }
    std::string name;
    int32_t source;
    if (storedSource == zd::kChainSourceUser && !storedName.empty()) {
      name = storedName;
      source = zd::kChainSourceUser;
    } else if (!stem.empty()) {
      name = stem;
      source = zd::kChainSourceFile;
    } else if (storedSource == zd::kChainSourceTime && !storedName.empty()) {
      name = storedName;
      source = zd::kChainSourceTime;
    } else {
      name = std::string(zd::core::texts::kChainTimeNamePrefix) + zd::timestampText(true);
      source = zd::kChainSourceTime;
    }

    // A restored name reaches the path only through these two steps: one safe file name
    // inside the chains folder, unique in this process.
    name = zd::ChainNameRegistry::claim(zd::sanitizeFileName(name), this);
    const std::string folder = zd::chainsFolderPath();

    ChainTarget target;
    target.path = folder.empty() ? std::string() : folder + "/" + name + zd::core::texts::kChainFileExtension;
    target.name = std::move(name);
    target.source = source;

    std::lock_guard<std::mutex> lock(chainStore.mutex);
    const bool restoredMeanwhile = chainStore.name != storedName || chainStore.nameSource != storedSource;
    if (restoredMeanwhile && attempt < kNameAttempts) continue;
    if (restoredMeanwhile) {
      // Restores keep coming: this write goes out under the claimed name, and the newest
      // restore stays for the next write to claim.
      chainStore.savedTime.clear();
      chainStore.error.clear();
    } else if (target.name != chainStore.name || target.source != chainStore.nameSource) {
      chainStore.name = target.name;
      chainStore.nameSource = target.source;
      chainStore.savedTime.clear();
      chainStore.error.clear();
    }
    chainStore.path = target.path;
    return target;
  }
}

std::string ZandrelPlugin::buildChainFile(const ChainTarget& target, std::string& savedTime) const {
  zd::ChainFileRecord record;
  record.name = target.name;
  record.source = zd::chainNameSourceKeyword(target.source);
  record.plugin = zd::core::texts::kChainFilePluginVersion;
  record.parameters.reserve(zd::kParamCount);
  char symbol[64];
  for (uint32_t i = 0; i < zd::kParamCount; ++i) {
    if (leftOutOfChainFile(i)) continue;
    zd::parameterSymbol(i, symbol, sizeof symbol);
    record.parameters.push_back({symbol, paramValues[i].load()});
  }
  for (const char* key : kChainFileKeys) {
    std::string value = getState(key);
    if (!value.empty()) record.state.push_back({key, std::move(value)});
  }
  savedTime = zd::timestampText(false);
  record.saved = savedTime;
  return zd::formatChainFile(record);
}

}  // namespace DISTRHO
