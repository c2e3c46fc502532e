// The service thread: slow work that must not run on the audio or the user-interface thread.
// It polls; nothing wakes it.
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/ZandrelPlugin.hpp"
#include "master/EntryList.hpp"

namespace DISTRHO {

namespace {

constexpr std::chrono::milliseconds kRegularPassSleep{15};
constexpr int64_t kGatherIntervalNs = 1999999999;

bool claim(zd::fit::ListenCapture& capture) {
  int32_t expected = zd::fit::kCaptureCaptured;
  return capture.state.compare_exchange_strong(expected, zd::fit::kCaptureAnalysing);
}

}  // namespace

void ZandrelPlugin::serviceLoop() {
  if (serviceStop.load()) return;
  for (;;) {
    // Job passes follow each other at once; a regular pass ends with its sleep.
    if (servicePass() == ServicePass::Regular) std::this_thread::sleep_for(kRegularPassSleep);
    if (serviceStop.load()) return;
  }
}

ZandrelPlugin::ServicePass ZandrelPlugin::servicePass() {
  // Whoever wins the exchange from 2 to 3 runs the job; the take goes first.
  if (claim(takeCapture)) {
    analyzeTake();
    return ServicePass::Take;
  }
  if (claim(referenceCapture)) {
    analyzeReference();
    return ServicePass::Reference;
  }
  if (claim(keyRequest.capture)) {
    serviceKey();
    return ServicePass::Key;
  }

  if (keyPhase.load() == 1 && keyRequest.capture.state.load() == zd::fit::kCaptureIdle) keyPhase.store(0);
  updateChain();
  refitToIntent();
  serviceMaster();
  autosaveChain(false);
  gather();
  return ServicePass::Regular;
}

// The vocal side of the vocal-in-mix match, at most every 2 s while the gather deadline lies
// ahead. No operation of this edition moves the deadline, so it stays idle.
void ZandrelPlugin::gather() {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count();
  const int64_t last = std::chrono::duration_cast<std::chrono::nanoseconds>(lastGather.time_since_epoch()).count();
  if (gatherUntilMs.load() >= now / 1000000 && now - last > kGatherIntervalNs) {
    lastGather = SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::nanoseconds(now)));
    zd::master::VocalMatcher::matchAsVocal(vocalMatcher, zd::master::EntryList::initGuard(), masterEntry);
  }
}

void ZandrelPlugin::serviceMaster() {
  const zd::master::MasterService::StatusSink status = [this](const std::string& text) { setStatusText(text.c_str()); };
  const double rate = getSampleRate();
  masterService.pass({songListener, zd::master::EntryList::initGuard(), *masterEntry, masterPrefs(),
                      rate > 0.0 ? rate : 48000.0, status, serviceStop, SteadyClock::now()});
}

}  // namespace DISTRHO
