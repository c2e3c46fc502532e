#pragma once
// zd::fit::BankSim: one pass of a band bank's detectors and of per-band energy filters over a
// mono take, kept per group of four samples, so that the bank fit can try many thresholds of a
// band (zd::fit::simulateBandGain) without rendering the take through the bank for each try.
// Built without the detectors it measures band and broadband energies of a processed signal.
//
// Threads: a local of the fit that builds it; no shared state. The constructor allocates the
// four vectors and runs its filter chains side by side in the arena the caller is in;
// simulateBandGain resizes only its output.
#include <cstdint>
#include <vector>

#include "chain/dynamics/BandBank.hpp"

namespace zd::fit {

struct BankSim {
  static constexpr int32_t kMaxBands = chain::BandBank::kMaxBands;

  int32_t samplesPerGroup = 4;
  int32_t bandCount = 0;     // min(requested count, 8)
  std::uint64_t groupCount = 0;  // whole groups; a trailing part group is ignored
  double groupRate = 0.0;    // groups per second
  // Band-major: band b, group g at b * groupCount + g.
  std::vector<float> bandLevels;  // largest detector level against the key over the group, dB; -100 without detectors
  std::vector<float> bandEnergy;  // sum of the squared energy-filter output over the group
  std::vector<float> activity;    // mean sibilance activity 0..1 over the group; 0 without detectors
  std::vector<float> broadEnergy; // sum of the squared broadband (200 Hz .. 5 kHz) output over the group

  // bands points to count band records of eight floats (as in the settings block); timing is
  // the bank's table. energiesOnly skips the detectors.
  BankSim(const std::vector<float>& samples, const float* bands, int32_t count, const chain::BankTiming& timing,
          bool energiesOnly, double sampleRate);

  float level(int32_t band, std::uint64_t group) const noexcept { return bandLevels[band * groupCount + group]; }
  float energy(int32_t band, std::uint64_t group) const noexcept { return bandEnergy[band * groupCount + group]; }
};

// The bank's gain computer for band `band` with the settings of `record` (eight floats),
// replayed per group: one linear gain per group into gains (resized to groupCount). A band
// index outside the simulation gives gain 1 everywhere.
void simulateBandGain(const BankSim& sim, int32_t band, const float* record, const chain::BankTiming& timing,
                      std::vector<float>& gains);

}  // namespace zd::fit
