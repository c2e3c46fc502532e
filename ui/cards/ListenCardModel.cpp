/*
 * Works out the numbers and texts behind the waveform panel. Pixel columns become half-open ranges
 * of overview points, which are then reduced to a peak or a ride value. The time functions turn
 * pointer and playback positions into seconds and text. Nothing is kept between calls.
 */
#include "ui/cards/ListenCardModel.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "ui/Texts.hpp"

namespace zd::ui {
namespace {

// The product is formed in 64 bits so j * m cannot overflow; n must not be 0. With j = 3, span =
// 1, n = 10, m = 4 both quotients are 1, and a + 1 widens the range to [1, 2).
PointRange pointsSpanning(int j, int span, int n, int m) {
  const std::int64_t a = static_cast<std::int64_t>(j) * m / n;
  const std::int64_t b = std::max(static_cast<std::int64_t>(j + span) * m / n, a + 1);
  return {static_cast<int>(std::min<std::int64_t>(a, m)), static_cast<int>(std::min<std::int64_t>(b, m))};
}

}  // namespace

int waveColumnCount(float width, float zoom) { return std::max(1, static_cast<int>(width - 8.0f * zoom)); }

PointRange columnPoints(int j, int n, int m) { return pointsSpanning(j, 1, n, m); }

PointRange ridePoints(int j, int n, int m) { return pointsSpanning(j, 2, n, m); }

void columnBoundaries(int n, int m, std::vector<int>& out) {
  out.resize(static_cast<std::size_t>(n) + 2);
  // Quotient and remainder of k m / n, stepped by m / n and m % n.
  const std::int64_t step = m / n;
  // For m = 10, n = 4 the steps are 2 remainder 2, giving 0, 2, 5, 7, 10, 10. One carry per step
  // is enough, as r and rest are both below n.
  const std::int64_t rest = m % n;
  std::int64_t q = 0;
  std::int64_t r = 0;
  for (int k = 0; k <= n + 1; ++k) {
    out[static_cast<std::size_t>(k)] = static_cast<int>(std::min<std::int64_t>(q, m));
    q += step;
    r += rest;
    if (r >= n) {
      ++q;
      r -= n;
    }
  }
}

int usablePoints(const prep::WaveOverview& o) {
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  std::size_t m = static_cast<std::size_t>(std::max(o.points, 0));
  m = std::min({m, o.sourceEnvelope.size(), o.preparedEnvelope.size(), o.levelChange.size()});
  return static_cast<int>(m);
}

float columnPeak(const std::vector<float>& values, PointRange r) {
  float e = 0.0f;
  for (int i = r.begin; i < r.end; ++i) e = std::max(e, values[static_cast<std::size_t>(i)]);
  return e;
}

float largestRide(const std::vector<float>& values, PointRange r) {
  float g = 0.0f;
  for (int i = r.begin; i < r.end; ++i) {
    const float v = values[static_cast<std::size_t>(i)];
    if (std::fabs(v) > std::fabs(g)) g = v;
  }
  return g;
}

double seekTime(float mouseX, float x0, int columns, double duration) {
  const double share = (static_cast<double>(mouseX) - x0) / std::max(columns, 1);
  // A pointer left or right of the columns gives 0 or the full duration. 50 px into 200 columns of
  // a 60 s take gives 15 s.
  return std::clamp(share, 0.0, 1.0) * duration;
}

void formatClock(double seconds, char (&text)[32]) {
  // Whole tenths first, so that 59.97 s reads 1:00.0 and never 0:60.0.
  const long long tenths = std::llround(std::max(0.0, seconds) * 10.0);
  const int minutes = static_cast<int>(tenths / 600);
  const double rest = static_cast<double>(tenths % 600) / 10.0;
  std::snprintf(text, sizeof text, ui::texts::kClockFormat, minutes, rest);
}

void formatPlayTime(double position, double length, char (&text)[80]) {
  char a[32];
  char b[32];
  formatClock(position, a);
  formatClock(length, b);
  std::snprintf(text, sizeof text, ui::texts::kPlayTimeFormat, a, b);
}

}  // namespace zd::ui
