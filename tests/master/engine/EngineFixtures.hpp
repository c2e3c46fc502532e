#pragma once
// A loud song and chain settings that set every stage of the master engine working, for the
// tests that hold one way of running the chain to the bits of another.
#include <cstddef>
#include <vector>

#include "master/ChainSettings.hpp"
#include "master/Tables.hpp"
#include "tests/master/MasterSignals.hpp"

namespace mastertest {

namespace st = zd::master::settings;
constexpr double kRate = 48000.0;

// Loud pink noise with kicks that pass full scale: the limiter, DE-HARSH, the compressors and
// the glue all work.
inline std::vector<float> loudSong(double seconds) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> x = mastertest::pinkNoise(frames, 0.25, 7);
  const std::vector<float> kick = mastertest::sine(frames, 55.0, 0.9, kRate);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t inBeat = i % static_cast<std::size_t>(0.5 * kRate);
    if (inBeat < static_cast<std::size_t>(0.08 * kRate)) x[i] += kick[i];
  }
  return x;
}

// Every stage on and moving: TONE boosts and cuts, a DE-HARSH dip, compressors that plan more
// than a little (so the split stays in), LOW, GLUE mixed in, gain into the limiter.
inline zd::master::ChainSettings everyStage() {
  zd::master::ChainSettings s;
  s[st::kOn] = 1.0f;
  s[st::kTargetLufs] = -9.0f;
  s[st::kCeilingDb] = -1.0f;
  s[st::band(0, st::kBandGainDb)] = 2.5f;
  s[st::band(2, st::kBandGainDb)] = -1.5f;
  s[st::band(5, st::kBandDepthDb)] = 3.0f;
  s[st::band(5, st::kBandThresholdDb)] = -12.0f;
  for (int b = 0; b < zd::master::kCompressorCount; ++b) {
    s[st::kCompThresholdDb + b] = -30.0f;
    s[st::kCompRatio + b] = 2.0f;
    s[st::kCompMakeupDb + b] = 1.5f;
    s[st::kPlannedCompDb + b] = 3.0f;
  }
  s[st::kLowHz] = 100.0f;
  s[st::kWidthOn] = 0.0f;  // a mono master has no sides to open
  s[st::kGlueMix] = 0.3f;
  s[st::kGainToTargetDb] = 6.0f;
  return s;
}

}  // namespace mastertest
