// The short-click finder on made sounds: what it must take (an impulse over room noise, in
// either channel) and what it must leave (a low voice's own pulse train, a cough).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "zuzo/measure/ShortClicks.hpp"

namespace zd::prep {
namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> noise(std::size_t n, double rmsDb, unsigned seed) {
  std::vector<float> x(n);
  const double amplitude = std::pow(10.0, rmsDb / 20.0) * std::sqrt(3.0);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(amplitude * ((seed >> 8) / 8388608.0 - 1.0));
  }
  return x;
}

// A raised-cosine impulse of 0.3 ms peaking at `db` dBFS.
void addImpulse(std::vector<float>& x, std::size_t at, double db) {
  const int length = 14;
  for (int k = 0; k < length; ++k) {
    x[at + static_cast<std::size_t>(k)] += static_cast<float>(std::pow(10.0, db / 20.0) * 0.5 *
                                                              (1.0 - std::cos(2.0 * kPi * (k + 0.5) / length)));
  }
}

// A pressed low voice: sharp pulses at `f0` through broad formants at 700, 2500 and
// 3500 Hz, each ringing down within a millisecond or two, so that every pulse stands over
// its sides as a click would; a gain of 0.02 peaks near -15 dBFS.
std::vector<float> pulseVoice(std::size_t n, double f0, double gain) {
  std::vector<float> x(n, 0.0f);
  const double formants[][2] = {{700.0, 200.0}, {2500.0, 400.0}, {3500.0, 600.0}};
  for (const auto& f : formants) {
    const double r = std::exp(-kPi * f[1] / kRate);
    const double c = 2.0 * r * std::cos(2.0 * kPi * f[0] / kRate);
    double y1 = 0.0, y2 = 0.0, next = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double in = 0.0;
      if (static_cast<double>(i) >= next) {
        in = 1.0;
        next += kRate / f0;
      }
      const double y = in + c * y1 - r * r * y2;
      y2 = y1;
      y1 = y;
      x[i] += static_cast<float>(gain * y);
    }
  }
  return x;
}

bool covers(const std::vector<SampleSpan>& spans, std::size_t at) {
  for (const SampleSpan& s : spans) {
    if (s.begin <= static_cast<std::int64_t>(at) && static_cast<std::int64_t>(at) + 14 <= s.end) return true;
  }
  return false;
}

TEST(ShortClicks, TakesImpulsesAndLeavesAVoicesPulsesAndACough) {
  const std::size_t n = static_cast<std::size_t>(2.0 * kRate);
  struct Case {
    const char* what;
    std::vector<float> x;
    std::vector<std::size_t> clicks;  // where impulses were put; the spans must be these alone
  };
  std::vector<Case> cases;
  {
    std::vector<float> x = noise(n, -60.0, 3);
    for (const std::size_t at : {24000u, 60000u}) addImpulse(x, at, at == 24000u ? -30.0 : -6.0);
    cases.push_back({"impulses at -30 and -6 dBFS over room noise", x, {24000, 60000}});
  }
  const std::vector<float> floor = noise(n, -70.0, 5);
  for (const double gain : {0.02, 0.005}) {
    std::vector<float> x = pulseVoice(n, 75.0, gain);
    for (std::size_t i = 0; i < n; ++i) x[i] += floor[i];
    if (gain == 0.02) {
      cases.push_back({"a 75 Hz pulse train peaking at -15 dBFS", x, {}});
    } else {
      addImpulse(x, 50000, -12.0);
      cases.push_back({"an impulse of -12 dBFS on the pulse train at -27 dBFS", x, {50000}});
    }
  }
  {
    std::vector<float> x = noise(n, -60.0, 7);
    // A cough: 150 ms of noise rising in 5 ms and decaying with 50 ms, peaking near -8 dBFS.
    const std::vector<float> burst = noise(static_cast<std::size_t>(0.15 * kRate), -14.0, 9);
    for (std::size_t i = 0; i < burst.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      x[40000 + i] += static_cast<float>(burst[i] * std::min(1.0, t / 0.005) * std::exp(-t / 0.05));
    }
    cases.push_back({"a cough", x, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SampleSpan> spans;
    findShortClicks(c.x, kRate, spans);
    EXPECT_EQ(spans.size(), c.clicks.size());
    for (const std::size_t at : c.clicks) EXPECT_TRUE(covers(spans, at)) << at;
    for (const SampleSpan& s : spans) EXPECT_LE(s.end - s.begin, static_cast<std::int64_t>(0.003 * kRate));
  }
}

TEST(ShortClicks, AClickInEitherChannelIsAClickOfTheTake) {
  AudioBuffer take;
  take.sampleRate = kRate;
  take.channels = 2;
  take.left = noise(48000, -60.0, 11);
  take.right = noise(48000, -60.0, 13);
  addImpulse(take.left, 10000, -12.0);
  addImpulse(take.right, 30000, -12.0);
  addImpulse(take.left, 40000, -12.0);
  addImpulse(take.right, 40003, -12.0);
  std::vector<SampleSpan> spans;
  findShortClicks(take, spans);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_TRUE(covers(spans, 10000));
  EXPECT_TRUE(covers(spans, 30000));
  EXPECT_TRUE(covers(spans, 40000) && covers(spans, 40003));
}

}  // namespace
}  // namespace zd::prep
