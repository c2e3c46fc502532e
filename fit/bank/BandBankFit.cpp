/*
 * Fits a band bank in two stages: a threshold search per band on a simulation of the untreated
 * take, then renders through the real bank that correct those thresholds. fitBandSides resets a
 * band's record and starts a side's search only where there is enough material and a target to
 * reach. The BandFitState of each band carries its target and threshold limits from the search
 * into the check passes. The render that goes back to the caller is made with the thresholds left
 * in the records.
 */
#include "fit/bank/BandBankFit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chain/SettingsLayout.hpp"
#include "fit/FitSwitches.hpp"
#include "fit/bank/BankMeasures.hpp"
#include "fit/bank/BankSides.hpp"
#include "fit/bank/BankSim.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {
namespace {

namespace idx = chain::idx;
using analysis::FrameClass;

// At most two corrections: the third pass only renders and measures.
constexpr int kMaxPasses = 3;
constexpr float kBandTopOfRate = 0.4f;     // bands above this share of the rate are left off
constexpr std::size_t kMinVowelValues = 201;
constexpr std::size_t kMinEssValues = 51;
constexpr std::size_t kMinEssStretches = 20;
constexpr float kListEssActivity = 0.7f;   // group activity above this in a Sibilant frame
constexpr float kListVowelActivity = 0.3f; // and below this in a Voiced frame
constexpr float kMaxDropFrom = -90.0f;     // a sibilance level above this may limit the drop
constexpr float kMove = 0.05f;             // a correction smaller than this is no change
// How a pass corrects a threshold from the error e it left (dB).
constexpr float kOverBy = 0.25f, kOverGain = 1.2f;
// The steps are uneven: an error of 1 dB lowers the threshold by 1.2, an error of -2 dB raises it
// by 1.2, and anything from -1 to 0.25 leaves it alone.
constexpr float kUnderBy = -1.0f, kUnderGain = 0.6f;

// Fields 2..7 as each fit starts them: both sides off.
constexpr float kResetFields[6] = {40.0f, 0.0f, 0.6f, 40.0f, 0.0f, 0.6f};

float* bandRecord(float* bands, int32_t b) { return bands + b * idx::kRecordStride; }

// The corrected threshold for error e, inside the pass limits.
float corrected(float threshold, float e, float low, float high) {
  if (e > kOverBy) return std::max(threshold - kOverGain * e, low);
  if (e < kUnderBy) return std::min(threshold - kUnderGain * e, high);
  return threshold;
}

// Replaces the threshold in passes that may change it; true when it moved.
bool takeCandidate(float& threshold, float candidate, bool mayChange) {
  // The candidate is already limited, so a threshold resting on its limit counts as unmoved and
  // lets the passes end early.
  if (!mayChange || !(std::fabs(candidate - threshold) > kMove)) return false;
  threshold = candidate;
  return true;
}

void printBand(const char* label, const float* record, const BandFitState& s, const float* vowelTargets, int32_t b) {
  std::fprintf(stderr,
               "    %s %6.0f Hz: vowels spread %4.1f -> %4.1f (target %4.1f) thr %6.1f range %4.1f | s %6.1f -> "
               "%6.1f (target %6.1f) thr %6.1f range %4.1f\n",
               label, record[idx::kBankFrequency], s.spreadBefore, s.spreadAfter, vowelTargets ? vowelTargets[b] : 0.0f,
               record[idx::kBankVowelThreshold], record[idx::kBankVowelRange], s.essBefore, s.essAfter,
               s.hasEssTarget ? s.essTarget : 0.0f, record[idx::kBankSibilanceThreshold],
               record[idx::kBankSibilanceRange]);
}

// Fits both sides of band b on its record.
void fitBandSides(const BankSideContext& context, int32_t b, float* bands, double sampleRate,
                  const float* vowelTargets, const float* vowelRanges, const float* essRanges, BandFitState& s) {
  const analysis::TakeAnalysis& take = context.take;
  const BankSim& sim = context.sim;
  const BankProbe& stretches = context.probe;
  float* record = bandRecord(bands, b);
  // Resetting before the first return means that a band skipped for any reason ends up with both
  // sides off, whatever its record held before.
  std::copy(kResetFields, kResetFields + 6, record + idx::kBankVowelThreshold);
  // At a rate of 22050 Hz the limit is 8820 Hz, so a band at 10000 Hz stays off.
  if (record[idx::kBankFrequency] > kBandTopOfRate * sampleRate) return;

  std::vector<float> vowelList, essList;
  // Every second group is enough for the lists, and the minimum counts apply to this halved
  // number. A frame has to match in both class and activity, which keeps the transitions between
  // vowels and esses out of both lists.
  for (std::uint64_t g = 0; g < sim.groupCount; g += 2) {
    const FrameClass c = frameClassAt(take, static_cast<std::int64_t>(4 * g));
    const float k = sim.activity[g];
    if (c == FrameClass::Sibilant && k > kListEssActivity) essList.push_back(sim.level(b, g));
    if (c == FrameClass::Voiced && k < kListVowelActivity) vowelList.push_back(sim.level(b, g));
  }
  if (vowelList.size() >= kMinVowelValues) s.spreadBefore = voicedSpread(frameBandLevels(sim, take, b, nullptr), take);
  s.essBefore = frameLevelsDb(sim, stretches, b, nullptr);

  // The null checks come first because the later terms index the arrays. A spread already at or
  // under its target needs no vowel side.
  if (vowelRanges && vowelTargets && vowelList.size() >= kMinVowelValues && vowelRanges[b] > 0.0f &&
      s.spreadBefore > vowelTargets[b]) {
    fitVowelSide(context, b, record, vowelList, vowelTargets[b], vowelRanges[b], s);
  }
  // The stretches count as well as the list: the levels before and after are measured over the
  // stretches, so too few of them give nothing to steer by.
  if (s.hasEssTarget && essRanges && essRanges[b] > 0.0f && essList.size() >= kMinEssValues &&
      stretches.essChunks.size() >= kMinEssStretches) {
    fitEssSide(context, b, record, essList, essRanges[b], s);
  }
}

}  // namespace

void fitBandBank(const analysis::TakeAnalysis& take, std::vector<float>& samples, int32_t blockSize, float* bands,
                 int32_t count, const chain::BankTiming& timing, double sampleRate, const float* vowelTargets,
                 const float* vowelRanges, const float* essTargets, const float* essRanges,
                 float* vowelReductionOut, float* essReductionOut, const char* label, const BankProbe* probe,
                 const float* essMaxDrop) {
  // Hands over to the overload below with the real bank as the check render.
  fitBandBank(take, samples, blockSize, bands, count, timing, sampleRate, vowelTargets, vowelRanges, essTargets,
              essRanges, vowelReductionOut, essReductionOut, label, probe, essMaxDrop, renderThroughBank);
}

void fitBandBank(const analysis::TakeAnalysis& take, std::vector<float>& samples, int32_t blockSize, float* bands,
                 int32_t count, const chain::BankTiming& timing, double sampleRate, const float* vowelTargets,
                 const float* vowelRanges, const float* essTargets, const float* essRanges,
                 float* vowelReductionOut, float* essReductionOut, const char* label, const BankProbe* probe,
                 const float* essMaxDrop, const BankRender& render) {
  // Built before the bands are reset and shared by all of them, so no band's search sees the
  // effect of another band. That interplay first shows in the check passes.
  const BankSim sim(samples, bands, count, timing, false, sampleRate);
  const int32_t n = sim.bandCount;

  BankProbe stretches;
  if (probe) {
    // Copied, because the reference level is replaced on the next step and the caller's probe must
    // stay as it was.
    stretches = *probe;
  } else {
    pickBankFrames(stretches, take, sim);
  }
  stretches.referenceLevel = bankLevelsDb(sim, stretches);

  std::vector<BandFitState> state(static_cast<std::size_t>(n));
  for (int32_t b = 0; b < n; ++b) {
    if (!essTargets) continue;
    BandFitState& s = state[b];
    s.hasEssTarget = true;
    s.essTarget = essTargets[b];
    const float level = frameLevelsDb(sim, stretches, b, nullptr);
    // Limits how far the band is pulled down: with a target of -50, a level of -30 and a largest
    // drop of 12, the target becomes -42. A level at or below -90 keeps the plain target.
    if (essMaxDrop && level > kMaxDropFrom) s.essTarget = std::max(essTargets[b], level - essMaxDrop[b]);
  }

  // Each band is fitted on its own record from the one simulation, so the bands are fitted
  // side by side.
  const BankSideContext context{sim, take, timing, stretches};
  // A chunk writes only the records and states of its own bands; everything else it uses is shared
  // and must stay unchanged while the chunks run.
  prep::forEachChunk(n, 1, [&](std::int64_t first, std::int64_t last) {
    for (auto b = static_cast<int32_t>(first); b < last; ++b) {
      fitBandSides(context, b, bands, sampleRate, vowelTargets, vowelRanges, essRanges, state[b]);
    }
  });

  // Check passes: render the take through the real bank and correct the thresholds by what
  // the render left.
  std::vector<float> work;
  std::vector<float> blockReductions;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    // Each pass starts again from the untreated samples, since the render works in place and would
    // otherwise stack one pass on another.
    work = samples;
    render(work, blockSize, bands, count, timing, sampleRate, blockReductions);
    const BankSim after(work, bands, count, timing, true, sampleRate);
    // The reference level has to come from the rendered take, while stretches keeps the one from
    // before the bank.
    BankProbe measured = stretches;
    measured.referenceLevel = bankLevelsDb(after, measured);

    // No threshold may move after the last render, or the returned samples would no longer match
    // the records.
    const bool mayChange = pass < kMaxPasses - 1;
    bool changed = false;
    for (int32_t b = 0; b < n; ++b) {
      float* record = bandRecord(bands, b);
      BandFitState& s = state[b];
      // The reset left the range at 0 where no search ran, so such a band is at most measured and
      // its threshold stays put.
      if (record[idx::kBankVowelRange] > 0.0f) {
        s.spreadAfter = voicedSpread(frameBandLevels(after, take, b, nullptr), take);
        const float candidate = corrected(record[idx::kBankVowelThreshold], s.spreadAfter - vowelTargets[b],
                                          s.vowelLow, s.vowelHigh);
        // takeCandidate stands before the or so that it runs for every band; the other way round,
        // the first change would skip the corrections after it.
        changed = takeCandidate(record[idx::kBankVowelThreshold], candidate, mayChange) || changed;
      } else if (vowelTargets) {
        s.spreadAfter = voicedSpread(frameBandLevels(after, take, b, nullptr), take);
      }
      if (s.hasEssTarget || record[idx::kBankSibilanceRange] > 0.0f) {
        s.essAfter = frameLevelsDb(after, measured, b, nullptr);
        if (record[idx::kBankSibilanceRange] > 0.0f) {
          const float candidate =
              corrected(record[idx::kBankSibilanceThreshold], s.essAfter - s.essTarget, s.essLow, s.essHigh);
          changed = takeCandidate(record[idx::kBankSibilanceThreshold], candidate, mayChange) || changed;
        }
      }
    }
    // With no threshold moved, another render would give the same result.
    if (!changed) break;
  }

  if (kDebugSwitch) {
    for (int32_t b = 0; b < n; ++b) printBand(label ? label : "", bandRecord(bands, b), state[b], vowelTargets, b);
  }
  // The last render matches the final thresholds, whether the loop ended early or on its measuring
  // pass.
  samples = std::move(work);
  const int32_t blockLength = std::max(1, blockSize);
  if (vowelReductionOut) *vowelReductionOut = classMedianOfBlocks(blockReductions, blockLength, take, FrameClass::Voiced);
  if (essReductionOut) *essReductionOut = classMedianOfBlocks(blockReductions, blockLength, take, FrameClass::Sibilant);
}

}  // namespace zd::fit
