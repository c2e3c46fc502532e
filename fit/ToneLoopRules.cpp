/*
 * Alternates a runner's fits and checks and decides which fitted block survives. In runToneLoop
 * the corrections of a kept check feed the next fit, until a pass is not kept, the pass limit is
 * reached or the miss is down to 0. The ToneLoopStart filled on the way carries the kept pass's
 * fit inputs and corrections into runIntentPass, so the plain loop must have returned true first.
 */
#include "fit/ToneLoopRules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chain/SettingsLayout.hpp"
#include "fit/FitSwitches.hpp"

namespace zd::fit {

namespace idx = chain::idx;

bool runToneLoop(chain::Settings& out, std::vector<float>& kept, int passes, ToneLoopRunner& runner,
                 ToneLoopStart* keptStart) {
  ToneLoopStart unused;
  ToneLoopStart& start = keptStart != nullptr ? *keptStart : unused;
  start = ToneLoopStart{};
  float corrections[kThirdOctavePoints] = {};
  if (!runner.fit(out, 0.0f, nullptr, kept)) return false;
  float best = runner.check(out, kept, corrections);
  std::copy(std::begin(corrections), std::end(corrections), std::begin(start.checked));
  out[idx::kToneLoopPass] = 1.0f;
  out[idx::kToneLoopMiss] = best;

  const int allowed = passes > 0 ? passes : kToneLoopPasses;
  // With one pass allowed, or a first miss of 0, nothing is left to correct, and fit 0 is the kept
  // one.
  if (allowed < 2 || !(best > 0.0f)) {
    runner.kept(0);
    return true;
  }

  float accumulated[kThirdOctavePoints] = {};
  chain::Settings candidate;
  std::vector<float> output;
  int keptFit = 0;
  // n runs two ahead of the runner's fit number and one ahead of the pass number: n = 3 is pass 2,
  // fit 1. With 3 passes allowed, n = 4 is the last round.
  for (int n = 3;; ++n) {
    // Each check measures what is still missing with the earlier offsets in place, so its
    // corrections add to them. A point at 7 dB that is asked for 4 more stops at 9.
    for (int k = 0; k < kThirdOctavePoints; ++k) {
      accumulated[k] = std::clamp(accumulated[k] + corrections[k], -kToneLoopCorrectionLimit,
                                  kToneLoopCorrectionLimit);
    }
    // Read from the last kept block after its check, because the check may change the block.
    const float carry = out[idx::kComp1Makeup] + out[idx::kComp2Makeup];
    if (!runner.fit(candidate, carry, accumulated, output)) return false;
    float fresh[kThirdOctavePoints];
    const float miss = runner.check(candidate, output, fresh);
    if constexpr (kDebugSwitch) {
      std::fprintf(stderr, "    tone loop: pass %d missed by %.1f dB (pass %d: %.1f)\n", n - 1, miss, n - 2, best);
    }
    // With a best miss of 1.00, a pass at 1.04 is kept and one at 1.06 is not. A kept pass sets
    // the new best even when it is slightly worse.
    const bool keep = !(miss > best + kToneLoopTolerance);
    if (keep) {
      start.carry = carry;
      start.hasOffsets = true;
      std::copy(std::begin(accumulated), std::end(accumulated), std::begin(start.offsets));
      out = candidate;
      out[idx::kToneLoopPass] = static_cast<float>(n - 1);
      out[idx::kToneLoopMiss] = miss;
      std::copy(std::begin(fresh), std::end(fresh), std::begin(corrections));
      std::copy(std::begin(fresh), std::end(fresh), std::begin(start.checked));
      kept.swap(output);
      best = miss;
      keptFit = n - 2;
    }
    // A pass that is not kept ends the loop, so out, kept and start still describe the pass before
    // it.
    if (!keep || n > allowed || !(best > 0.0f)) {
      runner.kept(keptFit);
      return true;
    }
  }
}

namespace {

// Per point, how far the intent's move fell short of the intent: the intent pass's correction
// less the kept pass's, where the check measured both (it leaves 0 where it passed a point
// over). Returns their rms, 0 without any.
float intentShortfall(const float (&plain)[kThirdOctavePoints], const float (&intended)[kThirdOctavePoints],
                      float (&shortfall)[kThirdOctavePoints]) {
  double sum = 0.0;
  int count = 0;
  for (int k = 0; k < kThirdOctavePoints; ++k) {
    // An exact 0 on either side marks a point the check passed over. Corrections of 1.0 plain and
    // 1.5 with the intent give a shortfall of 0.5.
    const bool measured = plain[k] != 0.0f && intended[k] != 0.0f;
    shortfall[k] = measured ? intended[k] - plain[k] : 0.0f;
    if (!measured) continue;
    sum += static_cast<double>(shortfall[k]) * shortfall[k];
    ++count;
  }
  return count > 0 ? static_cast<float>(std::sqrt(sum / count)) : 0.0f;
}

}  // namespace

bool runIntentPass(chain::Settings& out, std::vector<float>& kept, const ToneLoopStart& start,
                   ToneLoopRunner& intended) {
  chain::Settings moved;
  std::vector<float> output;
  // Same carry and offsets as the kept pass, so a difference between the two checks comes from the
  // intent.
  if (!intended.fit(moved, start.carry, start.hasOffsets ? start.offsets : nullptr, output)) return false;
  float corrections[kThirdOctavePoints];
  float miss = intended.check(moved, output, corrections);
  float shortfall[kThirdOctavePoints];
  const float short1 = intentShortfall(start.checked, corrections, shortfall);
  if constexpr (kDebugSwitch) std::fprintf(stderr, "    tone loop: the intent's move falls %.2f dB short\n", short1);
  int keptFit = 0;  // of the runner's fits, the one whose block is kept
  if (short1 > kIntentShortfallLimit) {
    float offsets[kThirdOctavePoints];
    for (int k = 0; k < kThirdOctavePoints; ++k) {
      offsets[k] = std::clamp((start.hasOffsets ? start.offsets[k] : 0.0f) + shortfall[k], -kToneLoopCorrectionLimit,
                              kToneLoopCorrectionLimit);
    }
    chain::Settings again;
    std::vector<float> againOutput;
    if (!intended.fit(again, start.carry, offsets, againOutput)) return false;
    float againCorrections[kThirdOctavePoints];
    const float againMiss = intended.check(again, againOutput, againCorrections);
    float unused[kThirdOctavePoints];
    const float short2 = intentShortfall(start.checked, againCorrections, unused);
    if constexpr (kDebugSwitch) std::fprintf(stderr, "    tone loop: fitted again, it falls %.2f dB short\n", short2);
    // The second try has to fall strictly less short, otherwise the first one stays.
    if (short2 < short1) {
      moved = again;
      output.swap(againOutput);
      miss = againMiss;
      keptFit = 1;
    }
  }
  intended.kept(keptFit);
  // The pass number has to be taken from out before out is overwritten.
  moved[idx::kToneLoopPass] = out[idx::kToneLoopPass];
  moved[idx::kToneLoopMiss] = miss;
  out = moved;
  kept.swap(output);
  return true;
}

}  // namespace zd::fit
