// The band split's shelf at every order against the closed-form Butterworth shelf magnitude,
// |H|^2 = (1 + G^2 W^2N) / (1 + W^2N) on the cut side, W the prewarped frequency ratio scaled so
// that half the cut (in dB) falls on the corner; at no cut the split is the input itself; and the
// mixes worked out in lanes are the per-sample mix, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/filters/ShelfSplit.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;

// dB at f of the split held at one cut, from the DFT of its impulse response.
double measuredDb(zd::ShelfSplit split, float cutDb, double f) {
  const zd::ShelfSplit::Mix mix = split.mix(cutDb);
  std::complex<double> sum = 0.0;
  for (int n = 0; n < 1 << 15; ++n) sum += split.process(mix, 0, n == 0 ? 1.0 : 0.0) * std::polar(1.0, -2.0 * kPi * f * n / kRate);
  return 20.0 * std::log10(std::abs(sum));
}

std::uint64_t bitsOf(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

double closedFormDb(zd::ShelfSplit::Side side, int order, double corner, double cutDb, double f) {
  const double g = std::pow(10.0, -cutDb / 20.0);
  double w = std::tan(kPi * f / kRate) / std::tan(kPi * corner / kRate);
  if (side == zd::ShelfSplit::Side::low) w = 1.0 / w;
  const double x = std::pow(w, 2.0 * order) / g;  // W^2N with half the cut at the corner
  return 10.0 * std::log10((1.0 + g * g * x) / (1.0 + x));
}

TEST(ShelfSplit, EveryOrderIsTheButterworthShelfWithHalfTheCutAtTheCorner) {
  const struct {
    zd::ShelfSplit::Side side;
    int order;
    double corner;
    float cut;
  } rows[] = {{zd::ShelfSplit::Side::low, 2, 150.0, 12.0f},  {zd::ShelfSplit::Side::high, 2, 4500.0, 20.0f},
              {zd::ShelfSplit::Side::high, 4, 4500.0, 20.0f}, {zd::ShelfSplit::Side::high, 8, 4500.0, 10.0f},
              {zd::ShelfSplit::Side::high, 8, 4500.0, 40.0f}, {zd::ShelfSplit::Side::low, 8, 300.0, 30.0f}};
  for (const auto& row : rows) {
    zd::ShelfSplit split;
    split.design(row.side, kRate, row.corner, row.order);
    for (double ratio : {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0}) {
      const double f = row.corner * ratio;
      EXPECT_NEAR(measuredDb(split, row.cut, f), closedFormDb(row.side, row.order, row.corner, row.cut, f), 0.02)
          << "order " << row.order << ", corner " << row.corner << ", cut " << row.cut << ", at " << f << " Hz";
    }
  }
}

TEST(ShelfSplit, AtNoCutEveryOrderGivesTheInputItself) {
  for (int order : {2, 4, 6, 8}) {
    zd::ShelfSplit split;
    split.design(zd::ShelfSplit::Side::high, kRate, 4500.0, order);
    const zd::ShelfSplit::Mix none = split.mix(0.0f);
    for (int n = 0; n < 512; ++n) {
      const double x = std::sin(0.37 * n) + 0.3 * std::cos(2.9 * n);
      ASSERT_EQ(split.process(none, 1, x), x) << "order " << order << " at sample " << n;
    }
  }
}


// The fitter renders whole takes through the shelf with the mixes worked out in lanes ahead of
// the state updates; its results stand for the stage's only while every lane and every output
// sample has the bits of the per-sample mix. The cuts glide and jump, and take the values the
// per-sample path treats specially: none, negative, a denormal, NaN, beyond any range.
TEST(ShelfSplit, TheLaneMixesGiveTheBitsOfThePerSampleMix) {
  constexpr int kLanes = zd::ShelfSplit::MixLanes::kLanes;
  std::vector<float> cuts;
  for (int n = 0; n < 3 * kLanes + 17; ++n) cuts.push_back(static_cast<float>(20.0 + 19.9 * std::sin(0.013 * n)));
  const float odd[] = {0.0f, -0.0f, -3.0f, std::numeric_limits<float>::denorm_min(), 1e-30f,
                       std::numeric_limits<float>::quiet_NaN(), 900.0f, std::numeric_limits<float>::infinity(), 0.25f};
  for (int n = 0; n < static_cast<int>(std::size(odd)); ++n) cuts[static_cast<std::size_t>(40 + 7 * n)] = odd[n];
  auto lanes = std::make_unique<zd::ShelfSplit::MixLanes>();
  for (zd::ShelfSplit::Side side : {zd::ShelfSplit::Side::low, zd::ShelfSplit::Side::high}) {
    for (int order : {2, 4, 6, 8}) {
      zd::ShelfSplit perSample, inLanes;
      perSample.design(side, kRate, side == zd::ShelfSplit::Side::low ? 250.0 : 4500.0, order);
      inLanes = perSample;
      for (std::size_t base = 0; base < cuts.size(); base += kLanes) {
        const int count = static_cast<int>(std::min<std::size_t>(kLanes, cuts.size() - base));
        inLanes.mixes(cuts.data() + base, count, *lanes);
        for (int i = 0; i < count; ++i) {
          const std::size_t n = base + static_cast<std::size_t>(i);
          const zd::ShelfSplit::Mix m = perSample.mix(cuts[n]);
          ASSERT_EQ(bitsOf(lanes->m0[i]), bitsOf(m.m0)) << "order " << order << " at " << n;
          ASSERT_EQ(bitsOf(lanes->m2[i]), bitsOf(m.m2)) << "order " << order << " at " << n;
          for (int s = 0; s < perSample.sections; ++s) {
            ASSERT_EQ(bitsOf(lanes->a1[s][i]), bitsOf(m.a1[s])) << "order " << order << " at " << n;
            ASSERT_EQ(bitsOf(lanes->a2[s][i]), bitsOf(m.a2[s])) << "order " << order << " at " << n;
            ASSERT_EQ(bitsOf(lanes->a3[s][i]), bitsOf(m.a3[s])) << "order " << order << " at " << n;
            ASSERT_EQ(bitsOf(lanes->m1[s][i]), bitsOf(m.m1[s])) << "order " << order << " at " << n;
          }
          const double x = std::sin(0.37 * static_cast<double>(n)) + 0.3 * std::cos(2.9 * static_cast<double>(n));
          ASSERT_EQ(bitsOf(inLanes.process(*lanes, i, 1, x)), bitsOf(perSample.process(m, 1, x)))
              << "order " << order << " at " << n;
        }
      }
    }
  }
}

}  // namespace
