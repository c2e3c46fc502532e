#pragma once
// The parameters the master's output limiter runs with, read from a settings block: a fixed
// threshold at the ceiling (0 dBFS with LIMITER off, so the limiter always runs), true-peak
// detection, no makeup, release, auto release and knee from the block. The engine's limiter
// and the loudness targeting's stand-in for it both take them from here.
//
// Threads: a pure function of its argument.
#include "dsp/dynamics/Limiter.hpp"
#include "master/ChainSettings.hpp"

namespace zd::master {

// settings must be sanitised.
LimiterParameters masterLimiterParameters(const ChainSettings& settings) noexcept;

}  // namespace zd::master
