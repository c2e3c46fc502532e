// The dynamic band core: its sections are a plain cascade of biquads, one band after the other
// with the samples rounded to float between them, however a block falls on its chunks; and each
// band's cut comes from its own side chain alone, however many bands cut beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/DynamicBandCore.hpp"
#include "support/VoiceGenerator.hpp"

namespace {

using zd::DynamicBandCore;
using zd::DynamicBandRequest;

constexpr double kRate = 48000.0;

// A sung take with a resonance at 3.2 kHz and esses, for the bands to cut on; the second
// channel another singer.
std::vector<float> voice(double seconds, std::uint32_t seed) {
  zd::test::VoiceOptions o;
  o.seconds = seconds;
  o.voiceDb = -14.0;
  o.bellHz = 3200.0;
  o.seed = seed;
  return zd::test::makeVoice(o).samples;
}

DynamicBandCore preparedCore(int channels) {
  DynamicBandCore core(DynamicBandCore::kMaxBands, zd::DynamicBandOptions{});
  core.prepare(channels, kRate);
  return core;
}

// type, Hz, gain dB, Q
constexpr float kStaticBands[8][4] = {{1, 60, 3, 0.7f},     {0, 180, -2, 1.0f}, {0, 450, 1.5f, 1.2f},
                                      {5, 1000, 0, 4.0f},   {0, 2500, -1, 2.0f}, {0, 4000, 2, 1.5f},
                                      {0, 7000, -3, 3.0f},  {2, 11000, 4, 0.7f}};

// Every band through the whole signal before the next, as the textbook cascade runs.
void cascade(std::vector<float>& x) {
  for (const auto& band : kStaticBands) {
    const zd::BiquadCoeffs c =
        DynamicBandCore::designSection(static_cast<int32_t>(band[0]), kRate, band[1], band[3], band[2]);
    double z1 = 0.0, z2 = 0.0;
    for (float& v : x) {
      const double in = v;
      const double y = c.b0 * in + z1;
      z1 = c.b1 * in - c.a1 * y + z2;
      z2 = c.b2 * in - c.a2 * y;
      v = static_cast<float>(y);
    }
  }
}

TEST(DynamicBandCore, SectionsGiveTheBitsOfTheirCascade) {
  const std::vector<float> left = voice(0.5, 1), right = voice(0.5, 2);
  const std::size_t frames = left.size();
  std::vector<float> wantLeft = left, wantRight = right;
  cascade(wantLeft);
  cascade(wantRight);
  // Blocks that start and end inside the core's chunks, and a block of one frame.
  for (const int block : {1, 77, 256}) {
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(testing::Message() << channels << " channel(s), blocks of " << block);
      DynamicBandCore core = preparedCore(channels);
      for (int k = 0; k < 8; ++k) {
        const auto& b = kStaticBands[k];
        core.setBand(k, DynamicBandRequest{1.0f, b[0], b[1], b[2], b[3], 0.0f, 0.0f}, true);
      }
      std::vector<float> l = left, r = right;
      for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block)) {
        const auto n = static_cast<int32_t>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - at));
        core.process(zd::AudioBlock{{l.data() + at, channels == 2 ? r.data() + at : nullptr}}, n);
      }
      EXPECT_EQ(std::memcmp(l.data(), wantLeft.data(), frames * sizeof(float)), 0);
      if (channels == 2) {
        EXPECT_EQ(std::memcmp(r.data(), wantRight.data(), frames * sizeof(float)), 0);
      }
    }
  }
}

TEST(DynamicBandCore, EachBandCutsAsItWouldAlone) {
  // Three cutting bands (an odd count), one static band between them; the high shelf's range
  // is taken away halfway, so it releases its cut with no range left.
  const DynamicBandRequest bands[4] = {{1.0f, 0.0f, 3200.0f, 0.0f, 2.0f, 6.0f, -14.0f},
                                       {1.0f, 0.0f, 500.0f, 2.0f, 1.0f, 0.0f, 0.0f},
                                       {1.0f, 2.0f, 6000.0f, 0.0f, 0.7f, 4.0f, -20.0f},
                                       {1.0f, 1.0f, 250.0f, 0.0f, 0.7f, 3.0f, -10.0f}};
  const std::vector<float> song = voice(4.0, 3);
  const std::size_t frames = song.size() / 64 * 64;
  const auto run = [&](DynamicBandCore& core, std::vector<int> inCore) {
    for (const int k : inCore) core.setBand(k, bands[k], true);
    std::vector<float> x = song;
    std::vector<float> cuts;  // every band's cut after every 32 frames
    for (std::size_t at = 0; at < frames; at += 32) {
      if (at == frames / 2) {  // a whole number of 32-frame steps
        DynamicBandRequest shelf = bands[2];
        shelf.range = 0.0f;
        for (const int k : inCore)
          if (k == 2) core.setBand(2, shelf, false);
      }
      core.process(zd::AudioBlock{{x.data() + at, nullptr}}, 32);
      for (int k = 0; k < 4; ++k) cuts.push_back(core.reduction[k]);
    }
    return cuts;
  };
  DynamicBandCore all = preparedCore(1);
  const std::vector<float> together = run(all, {0, 1, 2, 3});
  for (const int k : {0, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "band " << k);
    DynamicBandCore one = preparedCore(1);
    const std::vector<float> alone = run(one, {k});
    float largest = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(k); i < alone.size(); i += 4) {
      ASSERT_EQ(together[i], alone[i]) << "after frame " << (i / 4 + 1) * 32;
      largest = std::max(largest, alone[i]);
    }
    EXPECT_GT(largest, 0.5f);  // the band did cut, so equal cuts say something
  }
  // The shelf lets its cut go once its range is gone (the released path ran).
  const float shelfAtHalf = together[(frames / 2 / 32 - 1) * 4 + 2];
  EXPECT_GT(shelfAtHalf, 0.5f);
  EXPECT_LT(all.reduction[2], 0.5f * shelfAtHalf);
}

}  // namespace
