#pragma once
// A de-esser pass without the detector: the detector's level and amount of every sample are
// taken once, and each candidate threshold then costs one pass that turns detector values
// into reductions, runs the take through the stage's shelf at those reductions and sums the
// de-essed sibilance band's energy per frame, as the de-esser stage would leave it. The part
// of the sibilance band above the split frequency (V) is also summed once per frame, to weigh the
// vowels' reductions.
//
// Threads: one owner thread. prepareSplitDeEss allocates the per-sample buffers;
// simulateSplitDeEss reuses them and allocates only its per-frame level lists.
// simulateSplitDeEssIn only reads the context, so several run at once, each on a scratch of
// its own (widenSplitDeEss makes them).
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "dsp/filters/ShelfSplit.hpp"

namespace zd::fit {

// What one simulation needs for itself: the reduction of every sample (dB, then its gain),
// sums per chunk of gcd(hop, frameLength) samples, then per frame. Several simulations of one
// context run side by side each with a scratch of its own.
struct SplitDeEssScratch {
  std::vector<float> reductions;
  std::vector<double> chunkEnergy;
  std::vector<double> chunkGain;
  std::vector<float> frameEnergy;
  std::vector<double> frameGain;
  std::vector<float> vowelReductions;
  std::vector<ShelfSplit::MixLanes> shelfLanes;  // one, kept off the stack (tens of kB)
};

// What a simulation at one threshold reports.
struct SplitDeEssResult {
  float excess = 0.0f;  // zd::analysis::essVsVoice of the de-essed frame energies
  float essVsVoiceAfter = -99.0f;
  float vowelReductionP90 = 0.0f;  // dB
  float vowelTopReduction = 0.0f;  // dB
};

struct SplitDeEssContext {
  const analysis::TakeAnalysis* take = nullptr;
  double sampleRate = 48000.0;

  // Per sample of the take: detector level (dB) and amount (0..1).
  std::vector<float> levels;
  std::vector<float> amounts;
  // The signal the context was prepared for (held by the caller, unchanged while the context
  // is used), and per frame the energy of the sibilance band of the split's high side (V).
  const std::vector<float>* input = nullptr;
  std::vector<double> frameHighEnergy;  // per frame, sum V^2
  std::vector<double> chunkEnergy;      // per chunk, sum V^2, on the way to frameHighEnergy

  float frequency = 6500.0f;  // Hz, the sibilance band
  float split = 4500.0f;      // Hz
  float slope = 0.8f;         // from the ratio
  float range = 10.0f;        // dB
  float attack = 0.0f;        // the reduction's glide coefficients and lookahead of the stage
  float release = 0.0f;
  int lookahead = 0;

  float voiceLevel = 0.0f;     // dB, 0 when not measured
  bool sideEngaged = false;    // report the ess vs voice after

  // Reports of the last simulation.
  float essVsVoiceAfter = -99.0f;
  float vowelReductionP90 = 0.0f;  // dB
  float vowelTopReduction = 0.0f;  // dB
  int simulations = 0;

  // One scratch a simulation that may run at once; the first is simulateSplitDeEss's.
  std::vector<SplitDeEssScratch> scratch;
};

// Fills the context for take and W (which must outlive it unchanged): the detector values from a de-esser prepared for one
// channel and 0.8 ms with its filters at settings 117 and 118, the split parts at those
// frequencies, the slope from settings 120 and the range settings 121. voiceLevel and
// sideEngaged are the caller's.
void prepareSplitDeEss(SplitDeEssContext& context, const analysis::TakeAnalysis& take, const std::vector<float>& w,
                       const chain::Settings& settings, double sampleRate);

// Recomputes V for a new split frequency.
void moveSplit(SplitDeEssContext& context, const std::vector<float>& w, float split);

// The excess (zd::analysis::essVsVoice of the de-essed frame energies) after de-essing at
// threshold dB; fills the context's reports.
float simulateSplitDeEss(SplitDeEssContext& context, float threshold);

// Gives the context `lanes` scratches (at least one), for that many simulations at once.
void widenSplitDeEss(SplitDeEssContext& context, int lanes);

// The simulation at threshold dB on a scratch of the context's, neither counted nor reported in
// the context: the same bits simulateSplitDeEss gives.
SplitDeEssResult simulateSplitDeEssIn(const SplitDeEssContext& context, SplitDeEssScratch& scratch, float threshold);

}  // namespace zd::fit
