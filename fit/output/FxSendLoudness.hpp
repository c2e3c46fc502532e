#pragma once
// The loudness of one FX send's return alone on an excerpt of the fitted voice: the chain's
// FX sends set from the block, one send fully open and the other shut, rendered over the
// voice, with the dry voice taken away again. The space stage turns wanted send levels into
// send gains with it.
//
// Threads: pure; every call prepares and releases its own FX sends (3 s echo lines, the
// plate's lines) and two copies of the samples.
#include <cstdint>
#include <vector>

#include "chain/Settings.hpp"

namespace zd::fit {

enum class FxSend : std::int32_t { echo = 0, plate = 1 };

// Integrated loudness (LUFS) of the wet left and right channels of the send `which` over
// the samples at the rate, the echo timed from tempo (BPM); -100 when not measurable.
float measureFxSend(const chain::Settings& settings, const std::vector<float>& samples, FxSend which,
                    double sampleRate, double tempo);

}  // namespace zd::fit
