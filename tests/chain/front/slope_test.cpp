// Slope filters: the Butterworth responses against the closed-form analog prototype, the
// section count for a slope, the corner limits, and the fade out and back in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FrontStagesTesting.hpp"
#include "chain/front/SlopeFilter.hpp"

namespace {

using namespace fronttest;
using zd::chain::SlopeFilter;

SlopeFilter forcedOn(double rate, bool highPass, float corner, float slope) {
  SlopeFilter f;
  f.prepare(2, rate, highPass);
  f.set(true, true, corner, slope);
  return f;
}

double cascadeDb(const SlopeFilter& f, double hz) {
  double db = 0.0;
  for (uint32_t k = 0; k < f.sections; ++k) db += sectionDb(f.section[k].coeffs, hz, f.sampleRate);
  return db;
}

// The analog Butterworth of order 2 sections, read through the bilinear map the designs
// use (their corner is matched exactly): |H|^2 = 1 / (1 + W^(2 order)).
double butterworthDb(bool highPass, int sections, double corner, double hz, double rate) {
  double w = std::tan(kPi * hz / rate) / std::tan(kPi * corner / rate);
  if (highPass) w = 1.0 / w;
  return -10.0 * std::log10(1.0 + std::pow(w, 4.0 * sections));
}

TEST(SlopeFilter, ResponsesFollowTheButterworthPrototypeAtEveryRateAndCount) {
  struct Kind {
    bool highPass;
    float corner;
  };
  const Kind kinds[] = {{true, 100.0f}, {true, 1000.0f}, {false, 8000.0f}, {false, 2500.0f}};
  const double offsets[] = {0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0};
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (const Kind& kind : kinds) {
      for (int sections = 1; sections <= 4; ++sections) {
        const SlopeFilter f = forcedOn(rate, kind.highPass, kind.corner, 12.0f * sections);
        ASSERT_EQ(f.sections, static_cast<uint32_t>(sections));
        // The corner as stored is a float log2, so the design corner is 2^float(log2 f).
        const double corner = std::exp2(static_cast<double>(f.currentLog2));
        EXPECT_NEAR(cascadeDb(f, corner), -3.0103, 1e-4) << rate << " " << kind.corner << " " << sections;
        for (double m : offsets) {
          const double hz = kind.corner * m;
          // Tolerance: the table's Qs carry 8 digits.
          EXPECT_NEAR(cascadeDb(f, hz), butterworthDb(kind.highPass, sections, corner, hz, rate), 2e-3)
              << rate << " Hz, corner " << kind.corner << ", " << sections << " sections, at " << hz;
        }
      }
    }
  }
}

TEST(SlopeFilter, EachSectionAddsTwelveDbPerOctaveFarFromTheCorner) {
  // "12 dB" is 40 log10(2) = 12.041 dB per section. Five octaves and more from the corner;
  // the tolerance covers the bilinear warping of the low-pass's octave (0.2 % at 2 kHz of
  // 96 kHz, 0.0093 dB per order, 0.075 dB at eight) and the prototype's "1 +" term.
  const double perSection = 40.0 * std::log10(2.0);
  for (int sections = 1; sections <= 4; ++sections) {
    const SlopeFilter hp = forcedOn(48000.0, true, 6400.0f, 12.0f * sections);
    EXPECT_NEAR(cascadeDb(hp, 100.0) - cascadeDb(hp, 50.0), perSection * sections, 0.01) << sections;
    const SlopeFilter lp = forcedOn(96000.0, false, 30.0f, 12.0f * sections);
    EXPECT_NEAR(cascadeDb(lp, 1000.0) - cascadeDb(lp, 2000.0), perSection * sections, 0.08) << sections;
  }
}

TEST(SlopeFilter, ProcessingAToneAtTheCornerLosesThreeDb) {
  SlopeFilter f = forcedOn(48000.0, true, 200.0f, 48.0f);
  const double corner = std::exp2(static_cast<double>(f.currentLog2));
  const std::vector<float> in = sine(48000, corner, 48000.0, 0.5f);
  std::vector<float> left = in, right = in;
  for (int start = 0; start < 48000; start += 256)
    f.process(block(left.data() + start, right.data() + start), std::min(256, 48000 - start));
  // A whole number of periods, 0.5 s after the onset.
  const std::size_t periods = static_cast<std::size_t>(0.4 * corner);
  const std::size_t span = static_cast<std::size_t>(std::lround(periods * 48000.0 / corner));
  EXPECT_NEAR(toneGainDb(in, left, corner, 48000.0, 24000, 24000 + span), -3.0103, 0.02);
  EXPECT_EQ(std::memcmp(left.data(), right.data(), left.size() * sizeof(float)), 0);
}

TEST(SlopeFilter, SlopesPickTheSectionCount) {
  const struct {
    float slope;
    uint32_t sections;
  } rows[] = {{0.0f, 1}, {17.9f, 1}, {18.0f, 2}, {29.9f, 2}, {30.0f, 3}, {41.9f, 3}, {42.0f, 4}, {96.0f, 4}};
  for (const auto& row : rows) EXPECT_EQ(zd::chain::slopeSections(row.slope), row.sections) << row.slope;
}

TEST(SlopeFilter, CornersAreHeldToTwentyHzAndBelowNyquist) {
  const SlopeFilter low = forcedOn(48000.0, true, 10.0f, 24.0f);
  EXPECT_NEAR(std::exp2(low.targetLog2), 20.0, 1e-4);
  EXPECT_EQ(low.currentLog2, low.targetLog2);
  const SlopeFilter high = forcedOn(48000.0, false, 30000.0f, 24.0f);
  EXPECT_NEAR(std::exp2(high.targetLog2), 21600.0, 0.01);
  EXPECT_NEAR(cascadeDb(high, 21600.0), -3.0103, 1e-3);
}

TEST(SlopeFilter, PrepareLeavesABypassedTwoSectionFilterAtItsDefaultCorner) {
  for (bool highPass : {true, false}) {
    SlopeFilter f;
    f.prepare(2, 48000.0, highPass);
    EXPECT_EQ(f.sections, 2u);
    EXPECT_NEAR(std::exp2(f.currentLog2), highPass ? 80.0 : 18000.0, 0.01);
    EXPECT_EQ(f.currentMix, 0.0f);
    EXPECT_EQ(f.targetMix, 0.0f);
    EXPECT_NEAR(cascadeDb(f, std::exp2(static_cast<double>(f.currentLog2))), -3.0103, 1e-4);
    std::vector<float> left = noise(300, 0.5f, 3), right = noise(300, 0.5f, 4);
    const std::vector<float> l0 = left, r0 = right;
    f.process(block(left.data(), right.data()), 300);
    EXPECT_EQ(left, l0);
    EXPECT_EQ(right, r0);
  }
}

TEST(SlopeFilter, SetWithoutForceGlidesTheCornerAndRedesignsOnlyForANewSectionCount) {
  SlopeFilter f = forcedOn(48000.0, true, 100.0f, 24.0f);
  std::vector<float> left = noise(256, 0.5f, 5), right = left;
  f.process(block(left.data(), right.data()), 256);
  const SlopeFilter before = f;
  f.set(true, false, 400.0f, 24.0f);
  EXPECT_EQ(f.currentLog2, before.currentLog2);
  EXPECT_EQ(std::memcmp(f.section, before.section, sizeof f.section), 0);  // states kept too
  f.set(true, false, 400.0f, 48.0f);
  EXPECT_EQ(f.sections, 4u);
  EXPECT_EQ(f.currentLog2, before.currentLog2);
  EXPECT_NEAR(cascadeDb(f, 100.0), -3.0103, 1e-3);  // four sections at the old corner
  EXPECT_EQ(f.section[0].z1[0], before.section[0].z1[0]);
  // The corner glides with 1 - exp(-533.3333 / fs) per chunk.
  const float c = static_cast<float>(1.0 - std::exp(-533.3333 / 48000.0));
  f.process(block(left.data(), right.data()), 32);
  EXPECT_FLOAT_EQ(f.currentLog2, before.currentLog2 + (f.targetLog2 - before.currentLog2) * c);
  for (int k = 0; k < 400; ++k) f.process(block(left.data(), right.data()), 256);
  EXPECT_EQ(f.currentLog2, f.targetLog2);
}

TEST(SlopeFilter, SwitchingOffFadesToTheDrySignalAndResumesFromTheFrozenStates) {
  const double rate = 48000.0;
  SlopeFilter f = forcedOn(rate, true, 300.0f, 48.0f);
  std::vector<float> left = noise(rate, 0.5f, 11), right = noise(rate, 0.5f, 12);
  f.process(block(left.data(), right.data()), 4096);
  f.set(false, false, 300.0f, 48.0f);
  // The mix glides by 1 - exp(-2133.3333 / fs) per 32-frame chunk and snaps within 1e-4:
  // after 207 chunks it is just above the snap, after 208 (6656 frames, 138.7 ms) just
  // below it, and the next chunk lands on 0.
  int frames = 0;
  while (frames < 6656) {
    f.process(block(left.data() + frames, right.data() + frames), 32);
    frames += 32;
    if (frames == 6624) {
      EXPECT_GT(f.currentMix, 1e-4f);
    }
  }
  EXPECT_GT(f.currentMix, 0.0f);
  EXPECT_LE(f.currentMix, 1e-4f);
  f.process(block(left.data() + frames, right.data() + frames), 32);
  EXPECT_EQ(f.currentMix, 0.0f);

  // Faded out: the block and the states stay exactly as they are.
  const SlopeFilter frozen = f;
  std::vector<float> l = noise(1000, 0.5f, 13), r = noise(1000, 0.5f, 14);
  const std::vector<float> l0 = l, r0 = r;
  for (int k = 0; k < 4; ++k) f.process(block(l.data() + 250 * k, r.data() + 250 * k), 250);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
  EXPECT_EQ(std::memcmp(f.section, frozen.section, sizeof f.section), 0);

  // Switched on again it fades back in from the frozen states, exactly as a copy taken at
  // the freeze that never saw the silent stretch.
  SlopeFilter copy = frozen;
  f.set(true, false, 300.0f, 48.0f);
  copy.set(true, false, 300.0f, 48.0f);
  std::vector<float> a = noise(2048, 0.5f, 15), b = a;
  std::vector<float> a2 = noise(2048, 0.5f, 16), b2 = a2;
  for (int k = 0; k < 8; ++k) {
    f.process(block(a.data() + 256 * k, a2.data() + 256 * k), 256);
    copy.process(block(b.data() + 256 * k, b2.data() + 256 * k), 256);
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(a2, b2);
  EXPECT_GT(f.currentMix, 0.5f);
}

TEST(SlopeFilter, ClearZeroesTheStatesAndKeepsTheDesign) {
  SlopeFilter f = forcedOn(48000.0, false, 3000.0f, 36.0f);
  std::vector<float> left = noise(512, 0.5f, 21), right = left;
  f.process(block(left.data(), right.data()), 512);
  const SlopeFilter before = f;
  f.clear();
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(f.section[k].z1[0], 0.0);
    EXPECT_EQ(f.section[k].z2[1], 0.0);
    EXPECT_EQ(std::memcmp(&f.section[k].coeffs, &before.section[k].coeffs, sizeof(zd::BiquadCoeffs)), 0);
  }
  EXPECT_EQ(f.currentMix, before.currentMix);
  EXPECT_EQ(f.targetLog2, before.targetLog2);
}

}  // namespace
