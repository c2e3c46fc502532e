// The running chain: the service thread composes the one current block from the learned slot,
// the presets, the level match and the user controls, and publishes it.
//
// Service thread only. settingsMutex is held for the copies in and out, levelsMutex for one
// lookup or update, takeMutex for the match renders and for the re-fit; none of them nests
// inside another here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "core/ParamIndex.hpp"
#include "core/ZandrelPlugin.hpp"
#include "fit/presets/ChainFromStyle.hpp"
#include "fit/running/ControlsHash.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/running/IntentNudge.hpp"
#include "fit/tone/IntentToneCurve.hpp"
#include "fit/presets/PresetRecipes.hpp"
#include "fit/presets/PresetTables.hpp"
#include "fit/running/RenderLoudness.hpp"
#include "fit/running/StoredFloat.hpp"
#include "fit/presets/SyntheticVoice.hpp"
#include "fit/Texts.hpp"
#include "fit/ToneLoop.hpp"
#include "fit/running/UserControls.hpp"

namespace DISTRHO {

namespace {

namespace idx = zd::chain::idx;
using zd::chain::Settings;

// An intent that moved by no more than this is the intent the block was fitted for.
constexpr float kIntentTolerance = 0.015f;
// A re-fit waits this long after the intent last moved, so that a drag fits once at its end.
constexpr std::chrono::milliseconds kRefitQuiet{600};
// Level matching: the move one compose may make, the range of the matched gain, and the
// loudness under which a render counts as silent.
constexpr double kMatchStepDb = 6.0;
constexpr double kMatchRangeDb = 24.0;
constexpr float kSilentLufs = -90.0f;
constexpr size_t kLevelMatchLimit = 32;

int32_t roundedClamp(float value, int32_t high) {
  if (!std::isfinite(value)) return 0;
  return std::clamp(static_cast<int32_t>(std::lroundf(std::clamp(value, -1.0e6f, 1.0e6f))), 0, high);
}

bool fittedFor(const float fitted[3], const zd::fit::IntentOffsets& intent) {
  return std::fabs(fitted[0] - intent.tone) <= kIntentTolerance &&
         std::fabs(fitted[1] - intent.density) <= kIntentTolerance &&
         std::fabs(fitted[2] - intent.distance) <= kIntentTolerance;
}

// The voice a chain without a take assumes: the style preset's category, Male without one.
zd::fit::VoiceCategory presetVoice(const zd::fit::StylePreset* style) {
  return style != nullptr ? zd::fit::voiceCategoryFor(style->category) : zd::fit::kMaleVoice;
}

}  // namespace

ZandrelPlugin::ChainInputs ZandrelPlugin::readChainInputs() const {
  namespace param = zd::param;
  ChainInputs in;
  in.genre = roundedClamp(paramValues[param::kStyle].load(), zd::fit::kGenreCount - 1);
  in.targetSwitch = paramValues[param::kTarget].load() > 0.5f ? 1 : 0;
  in.stylePreset = roundedClamp(paramValues[param::kStylePreset].load(), zd::fit::kStylePresetCount);
  in.fxPreset = roundedClamp(paramValues[param::kFxPreset].load(), zd::fit::kFxPresetCount);
  in.setsVersion = learnedCounter.load();
  in.sampleRate = publishedRate.load();
  const float tone = paramValues[param::kIntentTone].load();
  const float density = paramValues[param::kIntentDensity].load();
  const float distance = paramValues[param::kIntentDistance].load();
  in.intentKey = zd::fit::intentKey(tone, density, distance);
  in.intent = {tone * 0.01f, density * 0.01f, distance * 0.01f};
  return in;
}

bool ZandrelPlugin::selectionMatchesKey(const ChainInputs& in) const {
  return in.genre == chainKey.genre && in.targetSwitch == chainKey.targetSwitch &&
         in.stylePreset == chainKey.stylePreset && in.fxPreset == chainKey.fxPreset &&
         in.setsVersion == chainKey.setsVersion;
}

void ZandrelPlugin::updateChain() {
  try {
    composeChain();
  } catch (const std::bad_alloc&) {
    // The published block stays; the cache key was not stored, so the next pass composes.
  }
}

void ZandrelPlugin::composeChain() {
  // 1. The inputs; the cheap path when only the controls may have moved.
  const ChainInputs in = readChainInputs();
  if (previousIntentKey != 0 && in.intentKey != previousIntentKey) intentChangeTime = SteadyClock::now();
  previousIntentKey = in.intentKey;
  const zd::chain::Controls controls = readControls();
  zd::chain::EqAdjust adjust;
  readEqAdjust(adjust);
  const int32_t controlsHash = zd::fit::hashControls(controls, adjust);
  if (selectionMatchesKey(in) && in.intentKey == chainKey.intentKey && in.sampleRate == chainKey.sampleRate) {
    reapplyControls(controls, adjust, controlsHash);
    return;
  }

  // 2. The learned block of the genre and target, its voice, and which slots are filled.
  Settings learned;
  zd::analysis::VoiceModel voice;
  int32_t target = 0;
  bool anyFilled = false;
  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    const bool backups = backupSlots.inUse.load() && backupSlots.valid;
    const Settings* pair = (backups ? backupSlots.slots : learnedSlots) + in.genre * 2;
    target = in.targetSwitch != 0 && pair[1].isOn(idx::kChainOn) ? 1 : 0;
    learned = pair[target];
    voice = backups ? backupSlots.voiceModel : voiceModel;
    anyFilled = filledSlotMask() != 0;
  }
  const int phase = listenPhase.load();
  const bool busy =
      phase == zd::fit::kPhaseListening || phase == zd::fit::kPhaseAnalysingTake || phase == zd::fit::kPhaseBuilding;

  const zd::fit::StylePreset* style = zd::fit::stylePresetForValue(in.stylePreset);
  const zd::fit::FxPreset* fx = zd::fit::fxPresetForValue(in.fxPreset);
  const bool anyPreset = style != nullptr || fx != nullptr;
  const bool learnedFilled = learned.isOn(idx::kChainOn);
  const bool learnedFromTake = learnedFilled && learned[idx::kBuiltFromStyle] < 0.5f;

  Settings composed;  // the default block, chain off
  if (learnedFilled) {
    // 3. A learned block: a voice for it, and the intent nudged on when no take can re-fit it.
    if (voice[zd::analysis::VoiceModel::kValid] < 0.5f) voice = zd::fit::syntheticVoiceModel(presetVoice(style));
    if (learnedFromTake && !haveTake.load() && !fittedFor(&learned[idx::kIntentTone], in.intent))
      zd::fit::nudgeToIntent(learned, in.intent);
  } else {
    // 4. Nothing learned for this selection.
    if (busy && (anyFilled || !anyPreset)) return;
    if (!anyPreset && anyFilled) return;
    if (anyPreset) {
      const int32_t category = style != nullptr ? style->category : 2;
      learned = zd::fit::chainFromStyle(in.genre, category, static_cast<double>(tempo.load()));
      voice = zd::fit::syntheticVoiceModel(zd::fit::voiceCategoryFor(category));
    }
  }

  // 5. The recipes; 6. the remembered level and the controls.
  uint32_t learnedHash = 0;
  if (learned.isOn(idx::kChainOn)) {
    zd::fit::applyPresetRecipes(composed, learned, style, in.stylePreset, fx, in.fxPreset, in.sampleRate, voice);
  }
  if (composed.isOn(idx::kChainOn)) {
    learnedHash = zd::fit::learnedHash(learned);
    {
      std::lock_guard<std::mutex> lock(levelsMutex);
      for (const zd::fit::LevelMatch& m : levelMatches) {
        if (m.genre == in.genre && m.target == target && m.stylePreset == in.stylePreset && m.fxPreset == in.fxPreset &&
            m.settingsHash == learnedHash) {
          const double level = m.offsetDb;
          composed[idx::kLevelMatchOffset] = zd::fit::storedFloat(
              static_cast<double>(composed[idx::kLevelMatchOffset]) + level - composed[idx::kOutputGain]);
          composed[idx::kOutputGain] = m.offsetDb;
          break;
        }
      }
    }
    zd::fit::applyControls(composed, controls, adjust, voice, in.sampleRate);
  }

  // 7. The cache key.
  chainKey.genre = in.genre;
  chainKey.targetSwitch = in.targetSwitch;
  chainKey.stylePreset = in.stylePreset;
  chainKey.fxPreset = in.fxPreset;
  chainKey.setsVersion = in.setsVersion;
  chainKey.sampleRate = in.sampleRate;
  chainKey.intentKey = in.intentKey;
  chainKey.controlsHash = controlsHash;
  chainKey.learnedHash = learnedHash;
  chainKey.voice = voice;

  // 8. The publish.
  const bool on = composed.isOn(idx::kChainOn);
  const ChainFacts facts = {on ? in.genre : -1, target, on ? in.stylePreset : 0, on ? in.fxPreset : 0};
  publishChain(composed, facts);

  // 9. The level match, when presets sit on a chain learned from the stored take.
  if (anyPreset && learnedFromTake && haveTake.load() && on) matchPresetLevel(composed, learned, in, facts, learnedHash);
}

void ZandrelPlugin::reapplyControls(const zd::chain::Controls& controls, const zd::chain::EqAdjust& adjust,
                                    int32_t controlsHash) {
  if (controlsHash == chainKey.controlsHash) return;
  chainKey.controlsHash = controlsHash;
  Settings block;
  ChainFacts facts;
  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    block = currentSettings;
    std::copy(std::begin(chainFacts), std::end(chainFacts), facts.begin());
  }
  if (!block.isOn(idx::kChainOn)) return;
  zd::fit::applyControls(block, controls, adjust, chainKey.voice, publishedRate.load());
  if (!selectionMatchesKey(readChainInputs())) return;
  publishChain(block, facts);
}

void ZandrelPlugin::publishChain(const Settings& block, const ChainFacts& facts) {
  // The preparation reads the generation with the block under this lock: both change together.
  std::lock_guard<std::mutex> lock(settingsMutex);
  currentSettings = block;
  std::copy(facts.begin(), facts.end(), std::begin(chainFacts));
  ++currentSettingsGeneration;
}

void ZandrelPlugin::matchPresetLevel(Settings& composed, const Settings& learned, const ChainInputs& in,
                                     const ChainFacts& facts, uint32_t learnedHash) {
  const int32_t target = facts[1];
  try {
    std::lock_guard<std::mutex> lock(takeMutex);
    const int64_t taken = static_cast<int64_t>(takeSamples.size());
    if (excerptLength <= 0 || excerptStart < 0 || excerptStart > taken - excerptLength) return;
    const float* excerpt = takeSamples.data() + excerptStart;
    const int learnedKey = in.setsVersion * 16 + in.genre * 2 + target;
    if (learnedLoudnessKey != learnedKey) {
      learnedLoudness = zd::fit::renderLoudness(learned, excerpt, excerptLength, nullptr, nullptr, takeRate);
      learnedLoudnessKey = learnedKey;
    }
    const float composedLoudness = zd::fit::renderLoudness(composed, excerpt, excerptLength, nullptr, nullptr, takeRate);
    if (learnedLoudness > kSilentLufs && composedLoudness > kSilentLufs) {
      const double gain = composed[idx::kOutputGain];
      const double step = std::clamp(static_cast<double>(learnedLoudness) - composedLoudness, -kMatchStepDb, kMatchStepDb);
      const double matched = std::clamp(gain + step, -kMatchRangeDb, kMatchRangeDb);
      composed[idx::kLevelMatchOffset] =
          zd::fit::storedFloat(static_cast<double>(composed[idx::kLevelMatchOffset]) + matched - gain);
      composed[idx::kOutputGain] = static_cast<float>(matched);
    }
  } catch (const std::bad_alloc&) {
    return;  // the block published without the match stays
  }

  {
    std::lock_guard<std::mutex> lock(levelsMutex);
    findOrAddLevelMatch(in.genre, target, in.stylePreset, in.fxPreset, learnedHash).offsetDb =
        composed[idx::kOutputGain];
  }
  levelMatchUpdates.fetch_add(1);

  const zd::chain::Controls controls = readControls();
  zd::chain::EqAdjust adjust;
  readEqAdjust(adjust);
  zd::fit::applyControls(composed, controls, adjust, chainKey.voice, in.sampleRate);
  chainKey.controlsHash = zd::fit::hashControls(controls, adjust);
  if (!selectionMatchesKey(readChainInputs())) return;
  publishChain(composed, facts);
}

zd::fit::LevelMatch& ZandrelPlugin::findOrAddLevelMatch(int32_t genre, int32_t target, int32_t stylePreset,
                                                        int32_t fxPreset, uint32_t learnedHash) {
  const auto same = [&](const zd::fit::LevelMatch& m) {
    return m.genre == genre && m.target == target && m.stylePreset == stylePreset && m.fxPreset == fxPreset &&
           m.settingsHash == learnedHash;
  };
  const auto found = std::find_if(levelMatches.begin(), levelMatches.end(), same);
  if (found != levelMatches.end()) {
    std::rotate(levelMatches.begin(), found, found + 1);
  } else {
    zd::fit::LevelMatch entry;
    entry.genre = genre;
    entry.target = target;
    entry.stylePreset = stylePreset;
    entry.fxPreset = fxPreset;
    entry.settingsHash = learnedHash;
    entry.offsetDb = 0.0f;
    levelMatches.insert(levelMatches.begin(), entry);
    if (levelMatches.size() > kLevelMatchLimit) levelMatches.resize(kLevelMatchLimit);
  }
  return levelMatches.front();
}

void ZandrelPlugin::refitToIntent() {
  // 1. Only on the stored take, with the learned set in use, while nothing else is learning;
  // and not while the intent is still moving.
  if (!haveTake.load() || backupSlots.inUse.load()) return;
  const int phase = listenPhase.load();
  if (phase != zd::fit::kPhaseIdle && phase != zd::fit::kPhaseChainReady) return;
  if (intentChangeTime != SteadyClock::time_point{} && SteadyClock::now() - intentChangeTime < kRefitQuiet) return;

  // 2. The reference, and the slot in use with the intent it was fitted for.
  const ChainInputs in = readChainInputs();
  zd::fit::ReferenceProfile reference;
  int slot;
  bool on;
  float fitted[3];
  bool wanted;
  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    reference = referenceProfile;
    const Settings* pair = learnedSlots + in.genre * 2;
    const int target = in.targetSwitch != 0 && pair[1].isOn(idx::kChainOn) ? 1 : 0;
    slot = in.genre * 2 + target;
    on = pair[target].isOn(idx::kChainOn);
    std::copy(&pair[target][idx::kIntentTone], &pair[target][idx::kIntentTone] + 3, fitted);
    wanted = pair[target][idx::kRefitWanted] >= 0.5f;
  }
  // 3.
  if (!on || (fittedFor(fitted, in.intent) && !wanted)) return;

  // 4.
  namespace texts = zd::fit::texts;
  listenPhase.store(zd::fit::kPhaseBuilding);
  setStatusText(zd::fit::isNeutralIntent(&in.intent) ? texts::kRefittingAsStyleAsks : texts::kRefittingToIntent);
  fitStepsTotal.store(1);
  fitStepsDone.store(0);

  // 5. The fit on the stored take.
  Settings block;
  try {
    std::lock_guard<std::mutex> lock(takeMutex);
    zd::fit::fitWithToneLoop(block, takeAnalysis, takeSamples.data(), takeSamples.size(), in.genre,
                             slot % 2 == 1 ? &reference : nullptr, takeRate, takeTempo, 0, &in.intent, &serviceStop);
  } catch (const std::bad_alloc&) {
    listenPhase.store(restingPhase());
    setStatusText(texts::kNotEnoughMemoryToBuild);
    return;
  }
  if (serviceStop.load()) return;  // an interrupted fit is not a chain

  // 6. The slot, the version that makes the next pass compose, and the resting phase.
  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    learnedSlots[slot] = block;
    learnedCounter.fetch_add(1);
  }
  fitStepsDone.store(1);
  int building = zd::fit::kPhaseBuilding;
  if (listenPhase.compare_exchange_strong(building, zd::fit::kPhaseChainReady)) setStatusText(nullptr);
  updateChain();
}

}  // namespace DISTRHO
