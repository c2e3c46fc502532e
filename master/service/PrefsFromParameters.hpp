#pragma once
// The user's master choices as the thirteen master parameters hold them, their fingerprint,
// and whether a published chain still carries them. Pure functions: any thread.
#include <array>
#include <cstdint>

#include "master/ChainSettings.hpp"
#include "master/Prefs.hpp"

namespace zd::master {

// The thirteen master parameters in their table order after master_on:
// target, loudness, ceiling, tone, tone amount, dynamics, dynamics amount, low mono, width,
// de-harsh, glue, glue amount, limiter.
using MasterParameterValues = std::array<float, 13>;

// Target index lroundf(target); switches > 0.5; amounts given in percent, × 0.01.
Prefs prefsFromParameters(const MasterParameterValues& v) noexcept;

// 32-bit FNV-1a over an explicit 32-byte little-endian image of the choices (the target
// index, the two floats' bits, the seven switch bytes, a zero byte, the three amounts' bits),
// lowest bit set so that 0 never stands for a hash. The struct's own bytes hold padding and
// are never hashed.
std::uint32_t prefsHash(const Prefs& p) noexcept;

// True when the chain's target loudness and ceiling (the custom ones for Custom, else the
// target row's) lie within 0.01 of the choices, its seven switches equal them and its three
// amounts lie within 0.005 of them limited to 0..1.5.
bool settingsMatchPrefs(const ChainSettings& s, const Prefs& p) noexcept;

}  // namespace zd::master
