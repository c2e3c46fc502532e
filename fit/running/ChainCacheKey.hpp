#pragma once
// What the running chain's current block was composed from: when a pass reads the same inputs
// (and only the controls moved) the block is not composed again. A plain value kept by the
// plug-in and touched by the service thread alone.
#include <cstdint>
#include <cstring>

#include "analysis/VoiceModel.hpp"
#include "chain/Settings.hpp"

namespace zd::fit {

struct ChainCacheKey {
  std::int32_t genre;
  std::int32_t targetSwitch;  // 0 or 1
  std::int32_t stylePreset;
  std::int32_t fxPreset;
  std::int32_t setsVersion;
  double sampleRate;
  std::int32_t intentKey;
  std::int32_t controlsHash;
  std::uint32_t learnedHash;  // of the learned block, bit 0 set; 0 when the composed block is off
  analysis::VoiceModel voice;

  // Zeroed, so the first pass always composes.
  ChainCacheKey() noexcept { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};

// One number for the three intent parameters (each -100..100, rounded), never 0 and never the
// same for two different intents: base 201 digits, offset so that the smallest is 1.
std::int32_t intentKey(float tone, float density, float distance) noexcept;

// FNV-1a over the block's 683 floats as stored, bit 0 set (so never 0).
std::uint32_t learnedHash(const chain::Settings& learned) noexcept;

}  // namespace zd::fit
