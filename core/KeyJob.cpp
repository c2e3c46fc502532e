// The key job: the service thread estimates the key of a completed key capture.
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

// Until the estimate is in place a claimed capture returns to idle.
void ZandrelPlugin::serviceKey() { keyRequest.capture.state.store(zd::fit::kCaptureIdle); }

}  // namespace DISTRHO
