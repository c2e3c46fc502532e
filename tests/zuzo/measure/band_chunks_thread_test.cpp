// The band meter and the band applier run as pipelines over fixed chunks: on takes several
// chunks long, whatever the chunks they are fed and however many threads the arena has,
// they give the bits of one plain pass over the whole signal.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "zuzo/measure/BandEnvelope.hpp"
#include "BandPassesReference.hpp"
#include "zuzo/measure/GainCurves.hpp"

namespace {

using zd::AudioBuffer;
using zd::prep::BandEnvelopeMeter;
using zd::prep::CurveGrid;
using zd::prep::EnvelopeBand;

// Noise under a slow swell with a tone on top, long enough for three pipeline chunks and
// ending off the grid's hop.
std::vector<float> voiceLike(double rate, std::int64_t frames, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> x(static_cast<std::size_t>(frames));
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double swell = 0.3 + 0.7 * std::fabs(std::sin(2.0 * 3.14159265358979 * 2.5 * t));
    x[static_cast<std::size_t>(i)] =
        static_cast<float>(swell * (noise(rng) + 0.3 * std::sin(2.0 * 3.14159265358979 * 230.0 * t)));
  }
  return x;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The meter fed the chunks [0, step), [step, 2 step), ... on the calling thread.
void feedInSteps(const std::vector<float>& x, std::int64_t step, BandEnvelopeMeter& meter) {
  const auto n = static_cast<std::int64_t>(x.size());
  for (std::int64_t begin = 0; begin < n; begin += step) {
    for (int s = 0; s < meter.stages(); ++s) meter.run(s, x.data(), begin, std::min(n, begin + step));
  }
  meter.finish();
}

TEST(VoraBandChunks, MeterGivesOnePassBitsForAnyChunksAndThreads) {
  struct Case { EnvelopeBand a, b; };
  const Case cases[] = {
      {{0, 1, 150.0, 0.7071, 12.0f}, {1, 1, 1700.0, 0.5, 12.0f}},   // a build-up and its reference
      {{2, 2, 3900.0, 0.7071, 1.5f}, {0, 2, 3900.0, 0.7071, 1.5f}},  // the de-esser's two cascades
      {{2, 2, 4000.0, 0.7071, 5.0f}, {3, 1, 1000.0, 0.7071, 0.0f}},  // a cascade beside the broadband
  };
  for (const double rate : {44100.0, 48000.0}) {
    const std::vector<float> x = voiceLike(rate, 3 * BandEnvelopeMeter::kChunk + 1001, 3);
    const CurveGrid grid = CurveGrid::forTake(rate, static_cast<std::int64_t>(x.size()));
    for (const Case& c : cases) {
      std::vector<float> wholeA, wholeB;
      BandEnvelopeMeter whole(static_cast<std::int64_t>(x.size()), grid, rate, c.a, wholeA, &c.b, &wholeB);
      feedInSteps(x, static_cast<std::int64_t>(x.size()), whole);
      ASSERT_EQ(static_cast<std::int64_t>(wholeA.size()), grid.points);

      for (const std::int64_t step : {std::int64_t{1000}, std::int64_t{7 * 4096 + 3}}) {
        std::vector<float> a, b;
        BandEnvelopeMeter meter(static_cast<std::int64_t>(x.size()), grid, rate, c.a, a, &c.b, &b);
        feedInSteps(x, step, meter);
        EXPECT_TRUE(sameBits(a, wholeA) && sameBits(b, wholeB)) << rate << " Hz, chunks of " << step;
      }
      for (const int threads : {1, 4}) {
        std::vector<float> a, b, single;
        oneapi::tbb::task_arena arena(threads);
        arena.execute([&] {
          zd::prep::bandEnvelopes(x, grid, rate, c.a, a, c.b, b);
          zd::prep::bandEnvelope(x, grid, c.b.kind, c.b.order, single, rate, c.b.frequencyHz, c.b.q,
                                 c.b.smoothingMs);
        });
        EXPECT_TRUE(sameBits(a, wholeA) && sameBits(b, wholeB)) << rate << " Hz, " << threads << " threads";
        EXPECT_TRUE(sameBits(single, wholeB)) << rate << " Hz, " << threads << " threads";
      }
    }
  }
}

// The applier's definition, one pass after another over each whole channel from cleared
// states, against the pipeline on one or four threads and against its stages fed odd
// chunks by hand.
TEST(VoraBandChunks, ApplierGivesOnePassBitsForAnyChunksAndThreads) {
  const double rate = 44100.0;
  const std::int64_t frames = 200003;
  const CurveGrid grid = CurveGrid::forTake(rate, frames);
  std::vector<float> curve(static_cast<std::size_t>(grid.points));
  for (std::size_t j = 0; j < curve.size(); ++j) {
    curve[j] = (j / 500) % 3 == 0 ? 0.0f : -6.0f + 5.0f * std::sin(static_cast<float>(j) * 0.003f);
  }
  for (const int kind : {zd::prep::kBandBell, zd::prep::kBandHigh, zd::prep::kBandLow}) {
    for (const int passes : {1, 2, 3}) {
      for (const int channels : {1, 2}) {
        AudioBuffer dry;
        dry.sampleRate = rate;
        dry.channels = channels;
        dry.left = voiceLike(rate, frames, 5);
        if (channels == 2) dry.right = voiceLike(rate, frames, 6);

        const AudioBuffer expected = zd::test::passByPass(dry, curve, grid, kind, passes, 3000.0);
        const auto same = [&](const AudioBuffer& a) {
          return sameBits(a.left, expected.left) && (channels == 1 || sameBits(a.right, expected.right));
        };

        for (const int threads : {1, 4}) {
          AudioBuffer audio = dry;
          oneapi::tbb::task_arena arena(threads);
          arena.execute([&] { zd::prep::applyBandGain(audio, curve, grid, kind, passes, 3000.0, 0.7071); });
          EXPECT_TRUE(same(audio)) << "kind " << kind << ", " << passes << " passes, " << channels << " channels, "
                                   << threads << " threads";
        }

        AudioBuffer audio = dry;
        zd::prep::BandGainChunks chunks(audio, curve, grid, kind, passes, 3000.0, 0.7071);
        ASSERT_GT(chunks.stages(), 0);
        const std::int64_t step = 4093;
        for (std::int64_t begin = 0; begin < frames; begin += step) {
          for (int s = 0; s < chunks.stages(); ++s) chunks.run(s, begin, std::min(frames, begin + step));
        }
        EXPECT_TRUE(same(audio)) << "kind " << kind << ", " << passes << " passes, " << channels
                                 << " channels, chunks by hand";
      }
    }
  }
}

}  // namespace
