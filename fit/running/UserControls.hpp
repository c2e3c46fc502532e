#pragma once
// The output compensations that keep the chain's loudness steady while the user's controls and
// EQ adjustments change its tone and saturation on a composed block.
//
// Threads: pure.
#include "analysis/VoiceModel.hpp"
#include "chain/Controls.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

// Writes the gated-EQ compensation and the two compensations the engine applies without the
// control record (the three indices only), so applying it again changes nothing.
void applyControls(chain::Settings& block, const chain::Controls& controls, const chain::EqAdjust& adjust,
                   const analysis::VoiceModel& voice, double sampleRate);

}  // namespace zd::fit
