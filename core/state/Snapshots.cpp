// What the user interface reads of the plug-in once per frame.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

void ZandrelPlugin::statusSnapshot(StatusSnapshot& out) const {
  out.listenPhase = listenPhase.load();
  // The reference capture's progress while it captures, else the take capture's.
  const zd::fit::ListenCapture& shown =
      referenceCapture.state.load() == zd::fit::kCaptureRunning ? referenceCapture : takeCapture;
  out.voicedSeconds = shown.voicedSeconds.load();
  out.voicedGoal = shown.goalSeconds;
  out.haveTake = haveTake.load();
  out.reserved = false;
  out.tempo = tempo.load();
  const double rate = publishedRate.load();
  out.sampleRate = rate;
  out.latencyMs = static_cast<float>(reportedLatency * 1000.0 / std::max(rate, 1.0));

  {
    std::lock_guard<std::mutex> lock(settingsMutex);
    out.filledSlots = filledSlotMask();
    out.backupValid = backupSlots.valid;
    out.backupInUse = backupSlots.valid && backupSlots.inUse.load();
    out.referenceValid = referenceProfile.valid();
    std::copy(std::begin(referenceProfile.values), std::end(referenceProfile.values), out.referenceProfile);
    out.voiceModel = voiceModel;
    out.currentSettings = currentSettings;
    std::copy(std::begin(chainFacts), std::end(chainFacts), out.chainFacts);
  }
  {
    std::lock_guard<std::mutex> lock(statusMutex);
    std::snprintf(out.statusText, sizeof out.statusText, "%s", statusText.c_str());
  }

  out.fitStepsDone = fitStepsDone.load();
  out.fitStepsTotal = fitStepsTotal.load();
}

void ZandrelPlugin::meterSnapshot(MeterSnapshot& out) {
  // Each value reports what arrived since the previous snapshot; m2 is a level that persists.
  for (int i = 0; i <= 8; ++i) out.values[i] = i == 2 ? meters.low[2].load() : meters.low[i].exchange(0.0f);
  for (int i = 0; i < 8; ++i) out.values[9 + i] = meters.high[i].exchange(0.0f);   // m16..m23
  for (int i = 0; i < 3; ++i) out.values[17 + i] = meters.low[9 + i].exchange(0.0f);   // m9..m11
  for (int i = 0; i < 3; ++i) out.values[20 + i] = meters.low[12 + i].exchange(0.0f);  // m12..m14
  const uint32_t flags = meters.flags.load();
  out.flags[0] = (flags & 1u) != 0;
  out.flags[1] = (flags & 2u) != 0;
}

}  // namespace DISTRHO
