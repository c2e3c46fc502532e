// The learn jobs the service thread runs on a completed capture: the take job and the
// reference job, and the build of the learned chains.
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

// Until the jobs are in place a claimed capture returns to idle.
void ZandrelPlugin::analyzeTake() { takeCapture.state.store(zd::fit::kCaptureIdle); }

void ZandrelPlugin::analyzeReference() { referenceCapture.state.store(zd::fit::kCaptureIdle); }

}  // namespace DISTRHO
