#pragma once
// A mono take rendered through a prepared chain engine as its owner in the plug-in drives it:
// no insert, a fresh control record, the owner protocol per block, 256-frame blocks. The
// engine's latency is dropped, so sample i of the result lines up with sample i of the take.
#include <vector>

#include "chain/Settings.hpp"

namespace zd::learntool {

// The take's length; the left channel of the render (both channels carry the mono take).
std::vector<float> renderThroughEngine(const chain::Settings& block, const std::vector<float>& take, double rate);

}  // namespace zd::learntool
