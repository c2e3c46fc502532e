// The plate and echo impulse measures: checked against renders made here through the chain's
// own FX sends and the published 48 kHz K-weighting coefficients, and against the closed form
// of a single repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "chain/fx/FxSends.hpp"
#include "dsp/AudioBlock.hpp"
#include "fit/measure/FxSendMeasures.hpp"

namespace {

using zd::fit::measureEcho;
using zd::fit::measurePlate;
using zd::fit::plateMeasureLength;

constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// BS.1770's K-weighting at 48 kHz as the standard tabulates it: shelf, then high-pass.
struct PublishedKWeighting {
  double z[2][2] = {{0, 0}, {0, 0}};
  static double section(const double* b, const double* a, double* z, double x) {
    const double y = b[0] * x + z[0];
    z[0] = b[1] * x - a[1] * y + z[1];
    z[1] = b[2] * x - a[2] * y;
    return y;
  }
  double operator()(double x) {
    static constexpr double shelfB[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    static constexpr double shelfA[3] = {1.0, -1.69065929318241, 0.73248077421585};
    static constexpr double highB[3] = {1.0, -2.0, 1.0};
    static constexpr double highA[3] = {1.0, -1.99004745483398, 0.99007225036621};
    return section(highB, highA, z[1], section(shelfB, shelfA, z[0], x));
  }
};

double db(double energy) { return 10.0 * std::log10(energy); }

// K-weighted energy (half the sum over both sides) of what the chain's FX sends add to a
// stereo impulse over n samples at 48 kHz, with only the plate or only the echo open.
struct Render {
  zd::chain::FxSends sends;
  Render() {
    sends.prepare(kRate);
    sends.setDuckDepths(0.0f, 0.0f);
    sends.setLevelOffset(-18.0f);
  }
  double energyDb(std::int64_t n) {
    std::vector<float> left(static_cast<std::size_t>(n), 0.0f), right(left);
    left[0] = right[0] = 1.0f;
    for (std::int64_t start = 0; start < n; start += 256) {
      zd::AudioBlock block;
      block.channels[0] = left.data() + start;
      block.channels[1] = right.data() + start;
      sends.process(block, 2, static_cast<int>(std::min<std::int64_t>(256, n - start)));
    }
    left[0] -= 1.0f;
    right[0] -= 1.0f;
    PublishedKWeighting kl, kr;
    double e = 0.0;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const double l = kl(left[i]), r = kr(right[i]);
      e += 0.5 * (l * l + r * r);
    }
    return db(e);
  }
};

TEST(FxSendMeasures, PlateLengthCountsTheValuesAsGivenUpToSevenSeconds) {
  struct Case {
    float decay, preDelay;
    std::int64_t samples;
  };
  const Case cases[] = {
      {0.1f, 20.0f, 21600},    // 0.45 s: the decay is not raised to the plate's 0.2 s here
      {10.0f, 500.0f, 336000}, // 13.8 s capped at 7 s
      {2.0f, 300.0f, 153600},  // the whole 300 ms, though the plate holds 190 ms
      {-1.0f, 0.0f, 0},        // negative: nothing to render
      {kNaN, 25.0f, 0},        // not a number of samples: nothing
      {1.0f, -kInf, 0},
      {kInf, 25.0f, 336000},   // an endless decay still stops at the cap
  };
  for (const Case& c : cases)
    EXPECT_EQ(plateMeasureLength(c.decay, c.preDelay), c.samples) << c.decay << " s, " << c.preDelay << " ms";
}

TEST(FxSendMeasures, NothingToRenderReadsMinus300dB) {
  EXPECT_FLOAT_EQ(measurePlate(1.0f, kNaN, 25.0f, 300.0f, 8000.0f, 0.35f), -300.0f);
  EXPECT_FLOAT_EQ(measurePlate(1.0f, -1.0f, 0.0f, 300.0f, 8000.0f, 0.35f), -300.0f);
}

// Each case: the measure's arguments, and the plate values the render gets (what the plate
// holds them to); the render always runs the measure's own length.
TEST(FxSendMeasures, PlateMatchesTheChainsPlateSendOnAnImpulse) {
  struct Case {
    const char* what;
    float size, decay, preDelay, lowCut, highCut, damping;
    float heldSize, heldDecay, heldPreDelay, heldHighCut, heldDamping;
  };
  const Case cases[] = {
      {"default plate", 1.0f, 1.5f, 25.0f, 300.0f, 8000.0f, 0.35f, 1.0f, 1.5f, 25.0f, 8000.0f, 0.35f},
      {"decay 0.1 s runs as 0.2 s", 0.85f, 0.1f, 10.0f, 250.0f, 9000.0f, 0.4f, 0.85f, 0.2f, 10.0f, 9000.0f, 0.4f},
      {"300 ms pre-delay held at 190 ms", 1.1f, 1.2f, 300.0f, 300.0f, 7000.0f, 0.3f, 1.1f, 1.2f, 190.0f, 7000.0f, 0.3f},
      {"damping 0: no damping filter", 1.0f, 1.0f, 20.0f, 450.0f, 6500.0f, 0.0f, 1.0f, 1.0f, 20.0f, 6500.0f, 0.0f},
      {"damping 1 acts as 0.95", 1.0f, 1.0f, 20.0f, 450.0f, 6500.0f, 1.0f, 1.0f, 1.0f, 20.0f, 6500.0f, 0.95f},
      {"high cut 30 kHz designed at 21.6 kHz", 2.0f, 0.8f, 22.0f, 20.0f, 30000.0f, 0.45f, 1.5f, 0.8f, 22.0f, 21600.0f, 0.45f},
  };
  for (const Case& c : cases) {
    Render r;
    r.sends.setPlate(c.heldSize, c.heldDecay, c.heldPreDelay, c.lowCut, c.heldHighCut, c.heldDamping);
    r.sends.setSends(1.0f, 0.0f, 0.0f, true);
    const double expected = r.energyDb(plateMeasureLength(c.decay, c.preDelay));
    EXPECT_NEAR(measurePlate(c.size, c.decay, c.preDelay, c.lowCut, c.highCut, c.damping), expected, 0.01)
        << c.what;
  }
}

TEST(FxSendMeasures, PlateValuesThePlateHoldsGiveTheSameMeasure) {
  // Same length on both sides of each pair, so only the holding shows.
  EXPECT_EQ(measurePlate(1.0f, 1.0f, 20.0f, 450.0f, 6500.0f, 1.0f), measurePlate(1.0f, 1.0f, 20.0f, 450.0f, 6500.0f, 0.95f));
  EXPECT_EQ(measurePlate(0.3f, 1.0f, 20.0f, 450.0f, 30000.0f, 0.3f), measurePlate(0.5f, 1.0f, 20.0f, 450.0f, 21600.0f, 0.3f));
  EXPECT_NE(measurePlate(1.0f, 1.0f, 20.0f, 450.0f, 6500.0f, 0.0f), measurePlate(1.0f, 1.0f, 20.0f, 450.0f, 6500.0f, 0.3f));
  // A longer decay rings louder.
  EXPECT_GT(measurePlate(1.0f, 3.0f, 20.0f, 300.0f, 8000.0f, 0.3f), measurePlate(1.0f, 1.0f, 20.0f, 300.0f, 8000.0f, 0.3f) + 1.5f);
}

TEST(FxSendMeasures, EchoWithoutFeedbackIsOneUnfilteredRepeatOnEachLine) {
  // Both lines hold the impulse 12000 samples and repeat it once, before any filter: the
  // K-weighted energy of an impulse over what remains of the 192000 samples.
  PublishedKWeighting k;
  double e = 0.0;
  for (int n = 0; n < 192000 - 12000; ++n) {
    const double y = k(n == 0 ? 1.0 : 0.0);
    e += y * y;
  }
  for (float highCut : {5000.0f, 30000.0f}) EXPECT_NEAR(measureEcho(0.0f, 0.5f, 300.0f, highCut), db(e), 0.01);
}

TEST(FxSendMeasures, EchoMatchesTheChainsEchoSendOnAnImpulse) {
  struct Case {
    float feedback, crossFeed, lowCut, highCut;
  };
  const Case cases[] = {{0.25f, 1.0f, 350.0f, 5500.0f}, {0.5f, 0.3f, 200.0f, 4000.0f}, {0.9f, 0.0f, 450.0f, 21600.0f}};
  for (const Case& c : cases) {
    Render r;
    r.sends.echo.setFilters(c.lowCut, c.highCut);
    r.sends.echo.setTimes(12000.0f, 12000.0f, c.feedback, c.crossFeed, 0.5f, true);
    r.sends.setSends(0.0f, 1.0f, 0.0f, true);
    EXPECT_NEAR(measureEcho(c.feedback, c.crossFeed, c.lowCut, c.highCut), r.energyDb(192000), 0.01)
        << "feedback " << c.feedback << ", cross-feed " << c.crossFeed;
  }
}

TEST(FxSendMeasures, EchoValuesOutOfRangeAreHeld) {
  EXPECT_EQ(measureEcho(2.0f, 0.5f, 300.0f, 5000.0f), measureEcho(0.9f, 0.5f, 300.0f, 5000.0f));
  EXPECT_EQ(measureEcho(0.5f, 0.5f, 300.0f, 30000.0f), measureEcho(0.5f, 0.5f, 300.0f, 21600.0f));
  const float none = measureEcho(0.5f, 0.0f, 300.0f, 5000.0f);
  EXPECT_EQ(measureEcho(0.5f, -1.0f, 300.0f, 5000.0f), none);
  EXPECT_EQ(measureEcho(0.5f, kNaN, 300.0f, 5000.0f), none);
  EXPECT_EQ(measureEcho(0.5f, 3.0f, 300.0f, 5000.0f), measureEcho(0.5f, 1.0f, 300.0f, 5000.0f));
  // Feedback adds repeats, band-limited ones: little of the impulse's weighted energy.
  EXPECT_GT(measureEcho(0.5f, 0.0f, 300.0f, 5000.0f), measureEcho(0.0f, 0.0f, 300.0f, 5000.0f) + 0.1f);
}

}  // namespace
