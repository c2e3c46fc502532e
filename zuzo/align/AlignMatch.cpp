/*
 * Finds for each lead frame how far the take runs behind or ahead of it. A dynamic-programming
 * pass fills a cost table row by row, and a walk back through its stored steps yields a raw shift
 * per lead frame plus a mark where both sides are active. The smoothing pass trusts just the
 * marked shifts and rebuilds the rest from them, while the refining pass moves marked shifts by
 * comparing 1 ms envelopes. Both depend on the marks, so the match has to run before either of
 * them.
 */
#include "zuzo/align/AlignMatch.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

namespace zd::prep {

namespace {

// Finite on purpose: adding a distance or penalty to 1e30 leaves a float unchanged, so a path
// through an outside cell stays at kOutside and fails the final test.
constexpr float kOutside = 1e30f;  // cost of a cell whose take frame lies outside the take
constexpr int kRandomPairs = 3000;

// valid() checks the values alone; active is indexed by frame number too, so its length needs its
// own test.
bool usable(const AlignProfile& p) {
  return p.valid() && p.active.size() == static_cast<std::size_t>(p.frames) &&
         p.levels.size() == static_cast<std::size_t>(p.frames);
}

// For a profile with frames the list is never empty, which keeps the modulo in randomPairCost from
// dividing by zero.
std::vector<int> activeOrAll(const AlignProfile& p) {
  std::vector<int> list;
  for (int i = 0; i < p.frames; ++i) {
    if (p.active[static_cast<std::size_t>(i)] != 0) list.push_back(i);
  }
  if (list.empty()) {
    list.resize(static_cast<std::size_t>(p.frames));
    for (int i = 0; i < p.frames; ++i) list[static_cast<std::size_t>(i)] = i;
  }
  return list;
}

// The mean distance of seeded random pairs: the scale a good match is measured against.
// The generator's raw outputs pick the frames (lead first, then take), so the figure is
// the same on every run and every machine.
float randomPairCost(const AlignProfile& lead, const AlignProfile& take) {
  const std::vector<int> leadList = activeOrAll(lead);
  const std::vector<int> takeList = activeOrAll(take);
  // std::uniform_int_distribution would not do here, because its mapping from generator output to
  // range differs between standard libraries.
  std::mt19937 generator(12345);
  double sum = 0.0;
  for (int n = 0; n < kRandomPairs; ++n) {
    const int a = leadList[generator() % leadList.size()];
    const int b = takeList[generator() % takeList.size()];
    sum += frameDistance(lead.frame(a), take.frame(b));
  }
  return static_cast<float>(sum / kRandomPairs);
}

}  // namespace

float frameDistance(const float* a, const float* b) noexcept {
  // Four running sums over the first 24 values, then the last two: a fixed order that
  // the compiler keeps in vector registers. This distance is the inner step of the match.
  float s[4] = {};
  for (int k = 0; k < 24; k += 4) {
    for (int j = 0; j < 4; ++j) {
      const float d = a[k + j] - b[k + j];
      s[j] += d * d;
    }
  }
  const float d24 = a[24] - b[24];
  const float d25 = a[25] - b[25];
  // Float addition depends on grouping, so another order could change the last bits of a cost. If
  // all 26 values differ by 1, the sum is 26 and the distance 1.
  const float sum = ((s[0] + s[2]) + (s[1] + s[3])) + (d24 * d24 + d25 * d25);
  return std::sqrt(sum / static_cast<float>(kAlignValues));
}

bool matchProfiles(const AlignProfile& lead, const AlignProfile& take, int band, std::vector<float>& shift,
                   std::vector<std::uint8_t>& marks, float& matchedCost, float& randomCost,
                   const Progress& progress) {
  const int nL = std::max(lead.frames, 0);
  const int nT = take.frames;
  // The outputs are sized and zeroed before the first exit, so even a refused match leaves one
  // shift and one mark per lead frame.
  shift.assign(static_cast<std::size_t>(nL), 0.0f);
  marks.assign(static_cast<std::size_t>(nL), 0);
  matchedCost = 0.0f;
  randomCost = 0.0f;
  if (nL < 2 || nT < 2 || !usable(lead) || !usable(take)) return false;

  randomCost = randomPairCost(lead, take);
  // Charged for each step where one side holds, so the path leaves the diagonal only when the
  // distances repay it. A random cost of 1.0 gives 0.35; the 0.2 minimum keeps it at 0.07 or more
  // when all frames look alike.
  const float penalty = std::max(randomCost, 0.2f) * 0.35f;

  // Lead row k holds 2B + 1 cells; cell c is take frame k - B + c. Only two rows of costs
  // are kept, and one back-pointer byte per cell: 0 both advance, 1 the take holds,
  // 2 the lead holds.
  const int B = std::max(band, 1);
  const int width = 2 * B + 1;
  const auto w = static_cast<std::size_t>(width);
  std::vector<float> prev(w), cur(w);
  std::vector<std::uint8_t> back(static_cast<std::size_t>(nL) * w, 0);

  float best = std::numeric_limits<float>::infinity();
  int bestRow = -1, bestCell = -1;
  // Reads cur, so it must run before the rows are swapped. The strict comparison keeps the
  // earliest of equal ends.
  const auto consider = [&](int k, int c) {
    if (cur[static_cast<std::size_t>(c)] < best) {
      best = cur[static_cast<std::size_t>(c)];
      bestRow = k;
      bestCell = c;
    }
  };

  for (int k = 0; k < nL; ++k) {
    if ((k & 127) == 0 && !progress.report(static_cast<float>(k) / static_cast<float>(nL))) return false;
    const float* leadFrame = lead.frame(k);
    std::uint8_t* codes = back.data() + static_cast<std::size_t>(k) * w;
    for (int c = 0; c < width; ++c) {
      const int j = k - B + c;
      if (j < 0 || j >= nT) {
        cur[static_cast<std::size_t>(c)] = kOutside;
        continue;
      }
      const float d = frameDistance(leadFrame, take.frame(j));
      // The first row adds nothing for its position, so the path may begin at whichever take frame
      // the band reaches there.
      if (k == 0) {
        cur[static_cast<std::size_t>(c)] = d;
        continue;
      }
      // The band slides one take frame per row, so the same cell in the previous row is take frame
      // j - 1: both sides advance.
      float cost = prev[static_cast<std::size_t>(c)] + d;
      std::uint8_t code = 0;
      if (c < width - 1) {
        // One cell up in the previous row is the same take frame j. The band's last cell has no
        // such neighbour.
        const float held = prev[static_cast<std::size_t>(c) + 1] + d + penalty;
        if (held < cost) {
          cost = held;
          code = 1;
        }
      }
      if (c > 0) {
        // The cell to the left in this row is take frame j - 1 for the same lead frame, so cells
        // must be filled in rising order.
        const float waited = cur[static_cast<std::size_t>(c) - 1] + d + penalty;
        if (waited < cost) {
          cost = waited;
          code = 2;
        }
      }
      cur[static_cast<std::size_t>(c)] = cost;
      codes[c] = code;
    }
    // The path may end on the take's last frame in any row, or anywhere in the last row.
    if (k < nL - 1) {
      // The cell holding the take's last frame: with 100 take frames, k = 95 and B = 10 it is 14,
      // and 95 - 10 + 14 = 99.
      const int endCell = nT - 1 - k + B;
      if (endCell >= 0 && endCell < width) consider(k, endCell);
    } else {
      for (int c = 0; c < width; ++c) consider(k, c);
    }
    prev.swap(cur);
  }
  // best is still infinite if nothing was considered and equals kOutside if just outside cells
  // were; neither leaves a path to trace.
  if (!(best < kOutside)) return false;

  std::vector<double> visitedSum(static_cast<std::size_t>(nL), 0.0);
  std::vector<int> visits(static_cast<std::size_t>(nL), 0);
  // Walks from the end back to row 0. Code 2 stays in its row, so one lead frame can collect
  // several take frames; rows after bestRow are never visited and keep shift 0 and no mark.
  for (int k = bestRow, c = bestCell;;) {
    visitedSum[static_cast<std::size_t>(k)] += k - B + c;
    ++visits[static_cast<std::size_t>(k)];
    if (k == 0) break;
    const std::uint8_t code = back[static_cast<std::size_t>(k) * w + static_cast<std::size_t>(c)];
    if (code == 0) {
      --k;
    } else if (code == 1) {
      if (c + 1 >= width) break;
      --k;
      ++c;
    } else {
      if (c == 0) break;
      --c;
    }
  }

  double matchedSum = 0.0;
  int matched = 0;
  for (int k = 0; k < nL; ++k) {
    const int n = visits[static_cast<std::size_t>(k)];
    if (n == 0) continue;
    // Several visits are averaged: lead frame 40 matched to take frames 43 and 44 gives 43.5, a
    // shift of 3.5, and rounds to take frame 44 for the activity test.
    const double mean = visitedSum[static_cast<std::size_t>(k)] / n;
    shift[static_cast<std::size_t>(k)] = static_cast<float>(mean - k);
    const int j = std::clamp(static_cast<int>(std::round(mean)), 0, nT - 1);
    if (lead.active[static_cast<std::size_t>(k)] != 0 && take.active[static_cast<std::size_t>(j)] != 0) {
      marks[static_cast<std::size_t>(k)] = 1;
      matchedSum += frameDistance(lead.frame(k), take.frame(j));
      ++matched;
    }
  }
  // With no marked frame the cost equals the random one, so the match reads as no better than
  // chance.
  matchedCost = matched > 0 ? static_cast<float>(matchedSum / matched) : randomCost;
  return true;
}

// Works in place, and the order matters: gaps are filled from marked frames first, the median
// drops lone outliers before the mean can spread them, and the limits come last.
void smoothWarpPath(std::vector<float>& shift, const std::vector<std::uint8_t>& marks, int medianWidth, int radius,
                    float limit) {
  const std::size_t n = std::min(shift.size(), marks.size());
  std::size_t first = n, last = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (marks[i] == 0) continue;
    if (first == n) first = i;
    last = i;
  }
  // Also catches empty input, so count is at least 1 further down and count - 1 cannot wrap.
  if (first == n) {
    std::fill(shift.begin(), shift.end(), 0.0f);
    return;
  }
  for (std::size_t i = 0; i < first; ++i) shift[i] = shift[first];
  for (std::size_t i = last + 1; i < shift.size(); ++i) shift[i] = shift[last];
  for (std::size_t a = first; a < last;) {
    // marks[last] is set and a stays below last, so the search for the next mark stops inside the
    // array.
    std::size_t b = a + 1;
    while (marks[b] == 0) ++b;
    const double va = shift[a], vb = shift[b];
    for (std::size_t i = a + 1; i < b; ++i) {
      // Shifts of 2 at frame 10 and 6 at frame 14 put 3, 4 and 5 on the frames between.
      shift[i] = static_cast<float>(va + (vb - va) * static_cast<double>(i - a) / static_cast<double>(b - a));
    }
    a = b;
  }

  const std::size_t count = shift.size();
  std::vector<float> source;
  if (medianWidth >= 3) {
    // With an even count (cut at the ends) the upper of the two middle values is taken.
    const std::size_t h = std::min<std::size_t>(static_cast<std::size_t>(medianWidth / 2), 7);
    // Windows read this copy, so values already replaced do not feed later medians. h is at most
    // 7, hence 15 slots are enough.
    source = shift;
    float window[15];
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t lo = i >= h ? i - h : 0;
      const std::size_t hi = std::min(i + h, count - 1);
      const std::size_t m = hi - lo + 1;
      std::copy(source.begin() + static_cast<std::ptrdiff_t>(lo), source.begin() + static_cast<std::ptrdiff_t>(hi) + 1,
                window);
      std::nth_element(window, window + m / 2, window + m);
      shift[i] = window[m / 2];
    }
  }
  if (radius > 0) {
    source = shift;
    const auto last_ = static_cast<std::ptrdiff_t>(count) - 1;
    for (std::ptrdiff_t i = 0; i <= last_; ++i) {
      double sum = 0.0, weights = 0.0;
      for (int k = -radius; k <= radius; ++k) {
        // Radius 2 gives the weights 1, 2, 3, 2, 1 over a total of 9; positions past an end repeat
        // the end value.
        const double weight = radius + 1 - std::abs(k);
        sum += weight * source[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i + k, 0, last_))];
        weights += weight;
      }
      shift[static_cast<std::size_t>(i)] = static_cast<float>(sum / weights);
    }
  }
  constexpr float kSlope = 0.3f;
  // Shifts 0, 2, 2 become 0, 0.3, 0.6. With steps of at most 0.3 the take position i + s(i)
  // advances 0.7 to 1.3 frames per lead frame, so it never runs backwards.
  for (std::size_t i = 1; i < count; ++i) {
    shift[i] = std::clamp(shift[i], shift[i - 1] - kSlope, shift[i - 1] + kSlope);
  }
  for (std::size_t i = count - 1; i-- > 0;) {
    shift[i] = std::clamp(shift[i], shift[i + 1] - kSlope, shift[i + 1] + kSlope);
  }
  // Clamping to one fixed range cannot widen the gap between neighbours, so the slope limit still
  // holds afterwards.
  for (float& v : shift) v = std::clamp(v, -limit, limit);
}

void refineWarpPath(const AlignProfile& lead, const AlignProfile& take, std::vector<float>& shift,
                    const std::vector<std::uint8_t>& marks) {
  const std::vector<float>& le = lead.envelope;
  const std::vector<float>& te = take.envelope;
  if (le.size() < 200 || te.size() < 200) return;
  constexpr int kHalf = 50;  // 101-point windows
  constexpr int kPoints = 2 * kHalf + 1;
  constexpr int kReach = 12;  // ms either way
  const auto leadPoints = static_cast<std::int64_t>(le.size());
  const auto takePoints = static_cast<std::int64_t>(te.size());
  std::vector<float> refined(shift);
  double centred[kPoints];

  const std::size_t n = std::min(shift.size(), marks.size());
  for (std::size_t f = 0; f < n; ++f) {
    const auto i = static_cast<std::int64_t>(f);
    // Keeps the lead window inside the envelope: frame 5 starts at point 5 where frame 4 would
    // start at -5, and the last point read is 10i + 55.
    if (marks[f] == 0 || i <= 4 || 10 * i >= leadPoints - 55) continue;
    const std::int64_t leadStart = 10 * i + 5 - kHalf;
    double mean = 0.0;
    for (int k = 0; k < kPoints; ++k) mean += le[static_cast<std::size_t>(leadStart + k)];
    mean /= kPoints;
    double leadVar = 0.0;
    for (int k = 0; k < kPoints; ++k) {
      centred[k] = le[static_cast<std::size_t>(leadStart + k)] - mean;
      leadVar += centred[k] * centred[k];
    }
    leadVar /= kPoints;
    if (mean < 1e-4 || 0.35 * mean > std::sqrt(leadVar)) continue;  // too quiet or too flat to place

    const double s = shift[f];
    // Frame i is centred on millisecond 10i + 5. Shift 2.34 at frame 100 gives 1028.4, so the
    // search is centred on 1028.
    const auto takeCentre = static_cast<std::int64_t>(std::round(10.0 * (s + static_cast<double>(i)) + 5.0));
    double best = -std::numeric_limits<double>::infinity();
    int bestOffset = 0;
    for (int j = -kReach; j <= kReach; ++j) {
      const std::int64_t start = takeCentre + j - kHalf;
      if (start < 0 || start + kPoints > takePoints) continue;
      double sum = 0.0, sq = 0.0, cross = 0.0;
      for (int k = 0; k < kPoints; ++k) {
        const double t = te[static_cast<std::size_t>(start + k)];
        sum += t;
        sq += t * t;
        cross += centred[k] * t;  // the lead window is centred, so this is the covariance sum
      }
      const double takeMean = sum / kPoints;
      const double takeVar = sq / kPoints - takeMean * takeMean;
      // A constant take window has no correlation to speak of; the negated test also drops NaN.
      if (!(takeVar >= 1e-12)) continue;
      const double r = (cross / kPoints) / std::sqrt(std::max(leadVar * takeVar, 1e-20));
      // Each millisecond of distance costs 0.004, so of two similar peaks the nearer wins. An
      // offset of 10 needs a correlation above 0.64 to pass the 0.6 test.
      const double score = r - 0.004 * std::abs(j);
      if (score > best) {
        best = score;
        bestOffset = j;
      }
    }
    if (best > 0.6) {
      // Takes the rounding of takeCentre back out. Continuing that example with offset 3: (1028 -
      // 1023.4 - 5 + 3) / 10 = 0.26, so 2.34 becomes 2.60, which is centred on 1031.
      refined[f] = static_cast<float>(
          s + (static_cast<double>(takeCentre) - 10.0 * (s + static_cast<double>(i)) - 5.0 + bestOffset) / 10.0);
    }
  }
  shift.swap(refined);
}

}  // namespace zd::prep
