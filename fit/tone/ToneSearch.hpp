#pragma once
// The tone fit's tools: the candidate lists from which each EQ band's type,
// centre and Q are chosen, the solver that fits every band gain at once within
// its bounds, and the weighted error of a band set. All work on the take
// analysis' band grid and model a band by the dB response of the section
// zd::designBiquad gives for it.
//
// Threads: pure functions of their arguments; any thread, concurrently. They
// allocate their work arrays per call.
#include <cstdint>
#include <span>
#include <vector>

namespace zd::fit {

// Band types of the tone fit.
inline constexpr std::int32_t kToneBell = 0;
inline constexpr std::int32_t kToneLowShelf = 1;
inline constexpr std::int32_t kToneHighShelf = 2;

// Ids of the tone fit's bands: the EQ plan band each one sets.
inline constexpr std::int32_t kToneLow = 1;
inline constexpr std::int32_t kToneBody = 2;
inline constexpr std::int32_t kToneMud = 3;
inline constexpr std::int32_t kToneBox = 4;
inline constexpr std::int32_t kTonePresence = 5;
inline constexpr std::int32_t kToneAir = 6;

// One band of the fit set.
struct ToneBand {
  std::int32_t id;    // EQ plan band 1..6 (and index of chain::kEqBandNames)
  std::int32_t type;  // kToneBell, kToneLowShelf, kToneHighShelf
  float freq;         // Hz
  float q;
  float minGain;  // dB
  float maxGain;  // dB
  float gain;     // dB
};

struct BandCandidate {
  float freq;  // Hz
  std::int32_t type;
  float q;
};

// What the candidate lists read besides the band set (values of the tone fit).
struct ToneSearchContext {
  std::span<const ToneBand> bands;  // the set, with its current frequencies
  const float* limits;              // the genre's row of kGenreToneLimits
  double lowAnchor;                 // c, Hz
  double bodyLow, bodyHigh;
  double mudLow, mudHigh;
  double presCutTop;
  bool topCut;
  bool topLift;
  double airLow;
};

// The solver's normal equations hold this many unknowns; bands beyond it keep gain 0.
inline constexpr int kMaxToneBands = 8;

// Candidates of band `index` of the context's set, chosen by the band's id.
std::vector<BandCandidate> bandCandidates(const ToneSearchContext& context, int index);

// Three bells per centre, in centre order: Q = 0.7 q, q, 1.45 q, each clamped to lowQ..highQ.
std::vector<BandCandidate> qCandidates(std::span<const float> centres, float q, float lowQ, float highQ);

// Fits every band's gain to target at the grid centres whose weight is above 0
// (ten damped Gauss-Newton steps from 0 dB, each gain held to its bounds).
// Only the gains change.
void solveEqBands(std::span<ToneBand> bands, std::span<const float> grid, std::span<const double> target,
                  std::span<const double> weights, double sampleRate);

// Sum over the centres with weight above 0 of weight x (target - model)^2.
double eqFitError(std::span<const ToneBand> bands, std::span<const float> grid, std::span<const double> target,
                  std::span<const double> weights, double sampleRate);

// dB of one band at f Hz: 10 log10(|N|^2 / max(1e-300, |D|^2) + 1e-300) of its
// designed section; 0 dB when |gain| is below 1e-4 dB.
double toneBandDb(std::int32_t type, double freq, double q, double gainDb, double f, double sampleRate) noexcept;

}  // namespace zd::fit
