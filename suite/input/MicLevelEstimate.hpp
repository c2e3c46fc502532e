#pragma once
// zd::suite::estimateMicLevelChange: how much the mic EQ changes the level the compressor's key
// hears, for the compressor's automatic make-up. A pure function of the settings, the voice
// meter and the rate, safe on the rack's thread (it never allocates).
#include "suite/ParamBlock.hpp"
#include "suite/input/VoiceMeter.hpp"

namespace zd::suite {

// The change in dB (0 with the suite or the mic off); lowCutHz is the cut the mic runs with.
float estimateMicLevelChange(const ParamBlock& block, const VoiceMeter& meter, double sampleRate,
                             float lowCutHz) noexcept;

}  // namespace zd::suite
