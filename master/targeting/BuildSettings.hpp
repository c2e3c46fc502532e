#pragma once
// zd::master::buildSettings: a whole master decided from a song measurement and the user's
// choices: target and ceiling, TONE corrections against the reference curve, the DE-HARSH
// depths, the three-band compression, the LOW and WIDTH moves, the GLUE amount and a first
// guess of the gain to target. The loudness targeting then sets the DE-HARSH thresholds
// (left at the placeholder 100 here) and the final gain.
//
// Threads: a pure function of its arguments.
#include "master/ChainSettings.hpp"
#include "master/Measurement.hpp"
#include "master/Prefs.hpp"

namespace zd::master {

// Overwrites every field of out. Works on a sanitised copy of measured; an invalid
// measurement gives a neutral master (gains 0, no dynamics, no LOW or WIDTH move) that still
// carries the user's switches, target and ceiling.
void buildSettings(ChainSettings& out, const Measurement& measured, const Prefs& prefs);

}  // namespace zd::master
