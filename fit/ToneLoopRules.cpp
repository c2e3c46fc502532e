#include "fit/ToneLoopRules.hpp"

#include <algorithm>
#include <cstdio>

#include "chain/SettingsLayout.hpp"
#include "fit/FitSwitches.hpp"

namespace zd::fit {

namespace idx = chain::idx;

bool runToneLoop(chain::Settings& out, std::vector<float>& kept, int passes, ToneLoopRunner& runner) {
  float corrections[kThirdOctavePoints] = {};
  if (!runner.fit(out, 0.0f, nullptr, kept)) return false;
  float best = runner.check(out, kept, corrections);
  out[idx::kToneLoopPass] = 1.0f;
  out[idx::kToneLoopMiss] = best;

  const int allowed = passes > 0 ? passes : kToneLoopPasses;
  if (allowed < 2 || !(best > 0.0f)) {
    runner.kept(0);
    return true;
  }

  float accumulated[kThirdOctavePoints] = {};
  chain::Settings candidate;
  std::vector<float> output;
  int keptFit = 0;
  for (int n = 3;; ++n) {
    for (int k = 0; k < kThirdOctavePoints; ++k) {
      accumulated[k] = std::clamp(accumulated[k] + corrections[k], -kToneLoopCorrectionLimit,
                                  kToneLoopCorrectionLimit);
    }
    const float carry = out[idx::kComp1Makeup] + out[idx::kComp2Makeup];
    if (!runner.fit(candidate, carry, accumulated, output)) return false;
    float fresh[kThirdOctavePoints];
    const float miss = runner.check(candidate, output, fresh);
    if constexpr (kDebugSwitch) {
      std::fprintf(stderr, "    tone loop: pass %d missed by %.1f dB (pass %d: %.1f)\n", n - 1, miss, n - 2, best);
    }
    const bool keep = !(miss > best + kToneLoopTolerance);
    if (keep) {
      out = candidate;
      out[idx::kToneLoopPass] = static_cast<float>(n - 1);
      out[idx::kToneLoopMiss] = miss;
      std::copy(std::begin(fresh), std::end(fresh), std::begin(corrections));
      kept.swap(output);
      best = miss;
      keptFit = n - 2;
    }
    if (!keep || n > allowed || !(best > 0.0f)) {
      runner.kept(keptFit);
      return true;
    }
  }
}

}  // namespace zd::fit
