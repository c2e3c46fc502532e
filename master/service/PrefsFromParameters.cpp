/*
 * Turns the parameter floats into a Prefs and answers two questions about it: prefsHash shows
 * whether the choices moved since the last look, settingsMatchPrefs whether a chain still carries
 * them. The hash works on exact bits and the match on tolerances, so a tiny move changes the hash
 * and can still count as a match.
 */
#include "master/service/PrefsFromParameters.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "master/Tables.hpp"

namespace zd::master {
namespace {

// Shifts put the lowest byte first on any machine: 0x01020304 is stored as 04 03 02 01.
void putWord(std::uint8_t* at, std::uint32_t w) noexcept {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(w >> (8 * i));
}

std::uint32_t bitsOf(float f) noexcept {
  std::uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// A NaN on either side makes the comparison false, so it counts as a mismatch.
bool within(float a, float b, float tolerance) noexcept { return std::fabs(a - b) <= tolerance; }

}  // namespace

Prefs prefsFromParameters(const MasterParameterValues& v) noexcept {
  Prefs p;
  p.targetIndex = static_cast<int>(std::lroundf(v[0]));
  p.customLufs = v[1];
  p.customCeiling = v[2];
  p.tone = v[3] > 0.5f;
  p.toneAmount = v[4] * 0.01f;
  p.dynamics = v[5] > 0.5f;
  p.dynamicsAmount = v[6] * 0.01f;
  p.low = v[7] > 0.5f;
  p.width = v[8] > 0.5f;
  p.deHarsh = v[9] > 0.5f;
  p.glue = v[10] > 0.5f;
  p.glueAmount = v[11] * 0.01f;
  p.limiter = v[12] > 0.5f;
  return p;
}

std::uint32_t prefsHash(const Prefs& p) noexcept {
  std::uint8_t image[32] = {};
  putWord(image + 0, static_cast<std::uint32_t>(p.targetIndex));
  putWord(image + 4, bitsOf(p.customLufs));
  putWord(image + 8, bitsOf(p.customCeiling));
  const bool switches[7] = {p.tone, p.dynamics, p.low, p.width, p.deHarsh, p.glue, p.limiter};
  for (int i = 0; i < 7; ++i) image[12 + i] = switches[i] ? 1 : 0;
  image[19] = 0;
  putWord(image + 20, bitsOf(p.toneAmount));
  putWord(image + 24, bitsOf(p.dynamicsAmount));
  putWord(image + 28, bitsOf(p.glueAmount));

  std::uint32_t h = 0x811c9dc5u;
  for (std::uint8_t byte : image) {
    h ^= byte;
    h *= 16777619u;
  }
  // Hashes that differ only in the lowest bit become equal: 0x10 and 0x11 both end as 0x11.
  return h | 1u;
}

bool settingsMatchPrefs(const ChainSettings& s, const Prefs& p) noexcept {
  float lufs = p.customLufs;
  float ceiling = p.customCeiling;
  if (p.targetIndex != kCustomTarget) {
    // The clamp keeps the lookup inside the table: a negative index other than the custom one
    // takes the first row.
    const MasterTarget& row = kMasterTargets[static_cast<std::size_t>(std::clamp(p.targetIndex, 0, kMasterTargetCount - 1))];
    lufs = row.lufs;
    ceiling = row.truePeak;
  }
  if (!within(s[settings::kTargetLufs], lufs, 0.01f) || !within(s[settings::kCeilingDb], ceiling, 0.01f)) return false;

  const struct {
    bool chosen;
    int at;
  } switches[7] = {{p.tone, settings::kToneOn},       {p.dynamics, settings::kDynamicsOn}, {p.low, settings::kLowOn},
                   {p.width, settings::kWidthOn},     {p.deHarsh, settings::kDeHarshOn},   {p.glue, settings::kGlueOn},
                   {p.limiter, settings::kLimiterOn}};
  for (const auto& sw : switches)
    if (sw.chosen != (s[sw.at] > 0.5f)) return false;

  const struct {
    float chosen;
    int at;
  } amounts[3] = {{p.toneAmount, settings::kToneAmount},
                  {p.dynamicsAmount, settings::kDynamicsAmount},
                  {p.glueAmount, settings::kGlueAmount}};
  // The choice is limited before it is compared, so 2.0 is held against the chain as 1.5.
  // Unlimited, it could never match a chain that holds the limited amount, and rederive would keep
  // rebuilding it.
  for (const auto& a : amounts)
    if (!within(s[a.at], std::clamp(a.chosen, 0.0f, 1.5f), 0.005f)) return false;
  return true;
}

}  // namespace zd::master
