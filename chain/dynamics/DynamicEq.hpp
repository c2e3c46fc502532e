#pragma once
// The chain's dynamic EQ family: one band algorithm (zd::DynamicBandCore) at three band counts.
// The corrective EQ takes six tone plan bands, the tone EQ three, and each of the chain's two
// dynamic bands one; every band glides to its request and can cut itself dynamically.
//
// Threads: the engine (or a fit) owns each stage and makes every call; prepare, the setters
// and process neither allocate nor lock.
#include <cstdint>

#include "chain/TonePlan.hpp"
#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/DynamicBandCore.hpp"

namespace zd::chain {

// The chain's prepare bypasses every section until a band asks for gain.
inline constexpr DynamicBandOptions kChainBandOptions{true, false};

// A tone plan band {on, type, Hz, gain, Q, slope, dynamics, extra} as a band request: the
// dynamics field is the range and the extra field the threshold, both in dB.
DynamicBandRequest bandRequest(const float (&band)[TonePlan::kFields]) noexcept;

template <int32_t Bands>
class DynamicEq {
 public:
  static constexpr int32_t kBands = Bands;

  DynamicEq() noexcept : core(Bands, kChainBandOptions) {}

  void prepare(int32_t channels, double sampleRate) noexcept { core.prepare(channels, sampleRate); }
  void setBand(int32_t index, const float (&band)[TonePlan::kFields], bool force) noexcept {
    core.setBand(index, bandRequest(band), force);
  }
  void setDetector(int32_t index) noexcept { core.setDetector(index); }
  void process(AudioBlock block, int32_t frames) noexcept { core.process(block, frames); }
  void clear() noexcept { core.clear(); }

  float reductionNow(int32_t index) const noexcept { return core.reductionNow[index]; }
  float reductionMeter(int32_t index) const noexcept { return core.reductionMeter[index]; }
  void clearMeters() noexcept { core.clearMeters(); }

  DynamicBandCore core;
};

// After the plosive guard: tone plan bands 2, 4, 5, 9, 10 and 11, in that order.
class CorrectiveEq : public DynamicEq<6> {};

// After the second dynamic band: tone plan bands 3, 6 and 7.
class ToneEq : public DynamicEq<3> {};

// One band, before the first compressor and after the second.
class DynamicBand : public DynamicEq<1> {
 public:
  void set(int32_t index, const float (&band)[TonePlan::kFields], bool force) noexcept {
    setBand(index, band, force);
  }
};

}  // namespace zd::chain
