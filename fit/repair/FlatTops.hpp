#pragma once
// The de-clip fit: flat-topped peaks in the working take, the marks a clipping converter or a
// hard limiter leaves. With enough of them the chain's de-clip threshold is set just under
// their typical level.
//
// Threads: a pure function on its arguments; allocates its list of levels per call.
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"

namespace zd::analysis {

// Clears the de-clip threshold and the flat-top share, then sets both when the take holds at
// least 40 flat tops covering at least 0.03 % of its sounding samples. A flat top is a run of
// two or more samples of one sign (zero counts as positive), all at or above 0.985 of the peak
// and within 0.006 of the peak of each other. Takes under a second or quieter than 0.05 peak
// are left alone.
void findFlatTops(const TakeAnalysis& take, const std::vector<float>& working, chain::Settings& settings,
                  double sampleRate);

}  // namespace zd::analysis
