// The running chain: the service thread composes the one current block from the learned slot,
// the presets, the level match and the user controls, and publishes it.
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

// Nothing is composed yet, so the running chain stays off.
void ZandrelPlugin::updateChain() {}

void ZandrelPlugin::refitToIntent() {}

}  // namespace DISTRHO
