#pragma once
// Reaches into the plug-in object's members that no public call sets in this edition (capture
// states, the meter block, the reported latency), so that tests can put it in those states.
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

struct ZandrelPluginTestAccess {
  static zd::fit::ListenCapture& takeCapture(ZandrelPlugin& p) { return p.takeCapture; }
  static zd::fit::ListenCapture& referenceCapture(ZandrelPlugin& p) { return p.referenceCapture; }
  static zd::fit::KeyRequest& keyRequest(ZandrelPlugin& p) { return p.keyRequest; }
  static std::atomic<int>& keyPhase(ZandrelPlugin& p) { return p.keyPhase; }
  static std::atomic<int>& listenPhase(ZandrelPlugin& p) { return p.listenPhase; }
  static std::string statusText(ZandrelPlugin& p) {
    std::lock_guard<std::mutex> lock(p.statusMutex);
    return p.statusText;
  }
  static void fillSlot(ZandrelPlugin& p, int slot) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    p.learnedSlots[slot][zd::chain::idx::kChainOn] = 1.0f;
  }
  // The file reader has not yet finished its body.
  static bool readerRunning(ZandrelPlugin& p) { return p.readerRunning.load(); }
  static void setReportedLatency(ZandrelPlugin& p, int32_t frames) { p.reportedLatency = frames; }
  // Meter m<i> for i in 0..14 and 16..23; i = 15 is the flag word.
  static void setMeter(ZandrelPlugin& p, int i, float value) {
    if (i < 15) p.meters.low[i].store(value);
    if (i > 15) p.meters.high[i - 16].store(value);
  }
  static void setMeterFlags(ZandrelPlugin& p, uint32_t flags) { p.meters.flags.store(flags); }
  // The state keys and the chain store.
  static int learnedCounter(ZandrelPlugin& p) { return p.learnedCounter.load(); }
  static int masterPublished(ZandrelPlugin& p) { return p.masterService.publishCount.load(); }
  static zd::chain::Settings learnedSlot(ZandrelPlugin& p, int slot) {
    std::lock_guard<std::mutex> lock(p.settingsMutex);
    return p.learnedSlots[slot];
  }
  static void autosaveChain(ZandrelPlugin& p, bool force) { p.autosaveChain(force); }
  // The song listener, which no control starts in this edition, and the master state.
  static zd::master::SongListener& songListener(ZandrelPlugin& p) { return p.songListener; }
  static int masterState(ZandrelPlugin& p) { return p.masterService.state.load(); }
  static zd::master::MasterService& masterService(ZandrelPlugin& p) { return p.masterService; }
  static void serviceMaster(ZandrelPlugin& p) { p.serviceMaster(); }
};

}  // namespace DISTRHO
