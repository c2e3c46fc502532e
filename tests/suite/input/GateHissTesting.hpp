#pragma once
// Helpers of the gate and hiss tests: a rack driven at any stage lookahead, signals built from
// segments, and gain readings of an output against its input.
#include <cmath>
#include <random>
#include <vector>

#include "suite/RackTesting.hpp"
#include "chain/dynamics/OutputLimiter.hpp"
#include "dsp/DenormalGuard.hpp"
#include "suite/RackDriver.hpp"

namespace racktest {

struct LookaheadRack {
  zd::suite::Rack rack;
  zd::chain::OutputLimiter outputStage;
  zd::suite::RackDriver driver;

  LookaheadRack(const zd::suite::ParamBlock& block, int lookahead, double fs = 48000.0) {
    rack.prepare(fs, lookahead, 48);
    outputStage.prepare(2, fs, -1.0f);
    rack.setParameters(block);
    driver.prepare(rack, outputStage, fs, lookahead, 48);
  }
  // Renders a mono signal on both channels; returns the left output.
  std::vector<float> render(const std::vector<float>& in) {
    std::vector<float> l = in, r = in;
    driver.process(l.data(), r.data(), static_cast<int64_t>(l.size()));
    return l;
  }
};

// A 1 kHz tone whose peak amplitude follows (seconds, amplitude) segments.
inline std::vector<float> toneSegments(const std::vector<std::pair<double, double>>& segments, double fs = 48000.0) {
  std::vector<float> x;
  for (const auto& [seconds, amplitude] : segments) {
    const std::size_t n = static_cast<std::size_t>(seconds * fs);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t t = x.size();
      x.push_back(static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(t) / fs)));
    }
  }
  return x;
}

// Gain (dB) of out against in over [at, at + n), out lagging in by delay samples.
inline double gainDb(const std::vector<float>& out, const std::vector<float>& in, std::size_t at, std::size_t n,
                     std::size_t delay) {
  return rmsDb(out.data() + at + delay, n) - rmsDb(in.data() + at, n);
}

// White noise of the given RMS level (dBFS) with broadband bursts `burstDb` louder for
// `burstSeconds` at the start of every second from `firstBurst`.
inline std::vector<float> noiseWithBursts(double seconds, double noiseDb, double burstDb, double burstSeconds,
                                          double firstBurst, unsigned seed, double fs = 48000.0) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> dist(0.0f, 1.0f);
  const float quiet = static_cast<float>(std::pow(10.0, noiseDb / 20.0));
  const float loud = static_cast<float>(std::pow(10.0, (noiseDb + burstDb) / 20.0));
  std::vector<float> x(static_cast<std::size_t>(seconds * fs));
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / fs;
    const bool burst = t >= firstBurst && std::fmod(t - firstBurst, 1.0) < burstSeconds;
    x[n] = dist(gen) * (burst ? loud : quiet);
  }
  return x;
}

}  // namespace racktest
