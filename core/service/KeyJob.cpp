// The key job: the service thread estimates the key of a completed key capture.
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "analysis/KeyEstimate.hpp"
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

void ZandrelPlugin::serviceKey() {
  zd::fit::KeyRequest& request = keyRequest;
  zd::fit::ListenCapture& capture = request.capture;
  try {
    // No lock: nothing feeds a capture in state 3.
    const std::vector<float> samples = capture.captured();
    const double rate = capture.decimatedRate;
    capture.state.store(zd::fit::kCaptureIdle);

    const zd::analysis::KeyEstimate estimate =
        zd::analysis::estimateKey(samples.data(), static_cast<int64_t>(samples.size()), rate);
    {
      std::lock_guard<std::mutex> lock(request.mutex);
      request.keyEstimate = estimate;
      request.haveResult = true;
      request.keyResultCount.fetch_add(1);
    }
    keyPhase.store(3);
    return;
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  // Out of memory: nothing is published, the capture is idle and an earlier result, if any,
  // stays on show.
  capture.state.store(zd::fit::kCaptureIdle);
  bool haveResult = false;
  {
    std::lock_guard<std::mutex> lock(request.mutex);
    haveResult = request.haveResult;
  }
  keyPhase.store(haveResult ? 3 : 0);
}

}  // namespace DISTRHO
