#include "core/state/LearnedLevelsRepair.hpp"

#include <cmath>

namespace zd {

namespace {

// lo <= x <= hi; false for NaN.
bool inside(float x, double lo, double hi) noexcept { return x >= lo && x <= hi; }
// lo < x <= hi; false for NaN.
bool aboveUpTo(float x, double lo, double hi) noexcept { return x > lo && x <= hi; }

void resetOutside(float* b, int first, int last, double lo, double hi, float value) noexcept {
  for (int i = first; i <= last; ++i) {
    if (!inside(b[i], lo, hi)) b[i] = value;
  }
}

void fill(float* b, int first, int last, float value) noexcept {
  for (int i = first; i <= last; ++i) b[i] = value;
}

// True when every value of b[first..last] has a magnitude of at most limit.
bool magnitudesWithin(const float* b, int first, int last, double limit) noexcept {
  for (int i = first; i <= last; ++i) {
    if (!(std::fabs(b[i]) <= limit)) return false;
  }
  return true;
}

}  // namespace

void sanitizeLearnedLevels(suite::LearnedLevels& block) noexcept { sanitizeLearnedLevels(block.values); }

void sanitizeLearnedLevels(float* b) noexcept {
  // 1. The head: learned time and the three levels.
  if (!inside(b[0], 0.0, 1000000.0) || !inside(b[1], -130.0, 30.0) || !inside(b[2], -130.0, 30.0) ||
      !inside(b[3], -130.0, 30.0)) {
    static constexpr float kHead[10] = {0.0f, -100.0f, -100.0f, -120.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 10; ++i) b[i] = kHead[i];
  }
  // 2.-4.
  resetOutside(b, 4, 9, -120.0, 40.0, 0.0f);
  resetOutside(b, 10, 10, -130.0, 30.0, -120.0f);
  resetOutside(b, 11, 12, -130.0, 30.0, -100.0f);
  resetOutside(b, 13, 13, 0.0, 10.0, 0.0f);
  resetOutside(b, 14, 14, 0.0, 1.0, 0.0f);

  // 5. A histogram and its total; the total follows the bins when it disagrees.
  resetOutside(b, 16, 115, 0.0, 1e9, 0.0f);
  double total = 0.0;
  for (int i = 16; i <= 115; ++i) total += b[i];
  if (!inside(b[15], 0.0, 1e9) || std::fabs(b[15] - total) > 0.05 * total + 0.01) b[15] = static_cast<float>(total);

  // 6.-7.
  resetOutside(b, 116, 123, -119.0, 0.0, -120.0f);
  resetOutside(b, 124, 139, -150.0, 20.0, -200.0f);
  resetOutside(b, 140, 140, 3000.0, 12000.0, 0.0f);
  resetOutside(b, 141, 141, -60.0, 40.0, -200.0f);
  resetOutside(b, 142, 143, -90.0, 10.0, -200.0f);

  // 8.-10. Curves with their weights: a bad value or weight drops the whole group.
  if (!magnitudesWithin(b, 144, 159, 40.0) || !aboveUpTo(b[160], 0.0, 1e7)) fill(b, 144, 160, 0.0f);
  resetOutside(b, 161, 161, 50.0, 1600.0, 0.0f);
  if (!magnitudesWithin(b, 162, 178, 60.0) || !aboveUpTo(b[179], 0.0, 1e8)) fill(b, 162, 179, 0.0f);

  // 11. A rising run with its weight.
  bool runValid = aboveUpTo(b[210], 0.0, 1e6);
  for (int i = 180; i <= 209 && runValid; ++i) {
    if (!inside(b[i], -45.0, 25.0) || (i > 180 && b[i] < b[i - 1])) runValid = false;
  }
  if (!runValid) fill(b, 180, 210, 0.0f);

  // 12. Two values that belong to the run.
  if (!(runValid && inside(b[211], 40.0, 500.0) && inside(b[212], 100.0, 1200.0))) {
    b[211] = 0.0f;
    b[212] = 0.0f;
  }
}

}  // namespace zd
