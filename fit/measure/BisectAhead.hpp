#pragma once
// A bisection that tries the points it may need next side by side: the halvings
//   for each step: mid = 0.5 (lo + hi); (movesLow(eval(mid)) ? lo : hi) = mid
// decided exactly as that loop decides them, but with the points of the next few steps,
// both halves of each, evaluated at once, so that a search whose every trial is a render of
// the take waits for a round of trials where it waited for each. Only the decisions taken
// are reported to `seen`, in their order; the trials of the half not taken are dropped. The
// points are the same floats the loop computes, so the result is the loop's to the bit on any
// number of threads.
//
// Threads: eval runs on the threads of the arena the caller is in, several at once; it must
// only read what the others read and write what it alone writes (its lane's scratch: eval is
// called with the lane number, below `lanes`). movesLow and seen run on the caller's thread.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "zuzo/measure/WorkSplit.hpp"

namespace zd::fit {

// Trials at once in the fit's searches: two steps ahead, three trials a round for two
// decisions, so a search waits about half as long for half as much work again.
inline constexpr int kSearchLanes = 3;

// How many trials a search may run at once here: 1 on one thread, else `wanted` (a tree of
// 2^d - 1 points looks d steps ahead). Only the layout follows it, never a result.
inline int lanesHere(int wanted) {
  return prep::severalThreadsHere() ? std::max(1, wanted) : 1;
}

// The steps a round of `lanes` trials looks ahead: the deepest full tree that fits.
inline int stepsAhead(int lanes) noexcept {
  int depth = 1;
  while ((2 << depth) - 1 <= lanes) ++depth;
  return depth;
}

// Runs `steps` halvings of [lo, hi]. eval(t, lane) gives a Value for point t; movesLow(v) says
// whether lo moves up to t (else hi moves down); seen(t, v, movedLow) hears every decision
// taken, in order. lanes: trials at once (1: the plain loop).
template <typename Value, typename Eval, typename MovesLow, typename Seen>
void bisectAhead(float& lo, float& hi, int steps, int lanes, Eval&& eval, MovesLow&& movesLow, Seen&& seen) {
  lanes = std::max(1, lanes);
  const int ahead = stepsAhead(lanes);
  std::vector<float> points;
  std::vector<float> los;
  std::vector<float> his;
  std::vector<Value> values;
  while (steps > 0) {
    const int depth = std::min(ahead, steps);
    const auto nodes = static_cast<std::size_t>((1 << depth) - 1);
    // The tree in breadth order: node k's halves are 2k + 1 (hi moved down) and 2k + 2 (lo up).
    points.assign(nodes, 0.0f);
    los.assign(nodes, lo);
    his.assign(nodes, hi);
    for (std::size_t k = 0; k < nodes; ++k) {
      const float mid = 0.5f * (los[k] + his[k]);
      points[k] = mid;
      if (2 * k + 2 < nodes) {
        los[2 * k + 1] = los[k];
        his[2 * k + 1] = mid;
        los[2 * k + 2] = mid;
        his[2 * k + 2] = his[k];
      }
    }
    values.assign(nodes, Value{});
    if (nodes == 1) {
      values[0] = eval(points[0], 0);
    } else {
      const auto lanesUsed = static_cast<std::int64_t>(std::min<std::size_t>(nodes, static_cast<std::size_t>(lanes)));
      const auto perLane = (static_cast<std::int64_t>(nodes) + lanesUsed - 1) / lanesUsed;
      prep::forEachChunk(lanesUsed, 1, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t lane = begin; lane < end; ++lane) {
          const std::int64_t first = lane * perLane;
          const std::int64_t last = std::min<std::int64_t>(first + perLane, static_cast<std::int64_t>(nodes));
          for (std::int64_t k = first; k < last; ++k) {
            values[static_cast<std::size_t>(k)] = eval(points[static_cast<std::size_t>(k)], static_cast<int>(lane));
          }
        }
      });
    }
    std::size_t k = 0;
    for (int level = 0; level < depth; ++level) {
      const float t = points[k];
      const bool up = movesLow(values[k]);
      seen(t, values[k], up);
      (up ? lo : hi) = t;
      k = 2 * k + (up ? 2 : 1);
    }
    steps -= depth;
  }
}

}  // namespace zd::fit
