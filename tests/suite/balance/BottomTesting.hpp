#pragma once
// Helpers of the low-end module tests: its rows, a voice-like fixture and the rack's way of
// driving the analysis.
#include <random>
#include <vector>

#include "suite/RackTesting.hpp"
#include "suite/balance/Bottom.hpp"

namespace bottomtest {

namespace botIdx = zd::suite::botIdx;
inline constexpr double kFs = 48000.0;

// The bottom on (its defaults), everything else off.
inline zd::suite::ParamBlock bottomRows() {
  zd::suite::ParamBlock b = racktest::allOff();
  b[zd::suite::idx::botOn] = 1.0f;
  return b;
}

// Every gain 0, warmth 0 and the low cut off: the module should leave the audio alone.
inline zd::suite::ParamBlock neutralRows() {
  zd::suite::ParamBlock b = bottomRows();
  b[botIdx::autoMode] = 0.0f;
  b[botIdx::cut] = 20.0f;
  b[botIdx::boom] = 0.0f;
  b[botIdx::body] = 0.0f;
  b[botIdx::mud] = 0.0f;
  b[botIdx::even] = 0.0f;
  b[botIdx::warmth] = 0.0f;
  return b;
}

inline std::vector<float> noise(std::size_t n, double amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, amplitude);
  std::vector<float> x(n);
  for (float& v : x) v = static_cast<float>(dist(gen));
  return x;
}

// Phrases of white noise (about −20 dB) for 1 s over a −60 dB background for 0.5 s: loud
// enough over a steady floor to count as voice, with a low end present.
inline std::vector<float> phrases(double seconds, unsigned seed) {
  const std::size_t n = static_cast<std::size_t>(seconds * kFs);
  std::vector<float> x = noise(n, 1.0, seed);
  const std::size_t period = static_cast<std::size_t>(1.5 * kFs);
  for (std::size_t i = 0; i < n; ++i) x[i] *= (i % period) < static_cast<std::size_t>(kFs) ? 0.1f : 0.001f;
  return x;
}

// The rack's listen pass for the bottom: feed every sample, the analysis block every 16th.
template <class PerBlock>
void listen(zd::suite::Bottom& bot, const float* left, const float* right, std::size_t n, PerBlock&& perBlock) {
  for (std::size_t i = 0; i < n; ++i) {
    bot.feed(left[i], right[i]);
    if (++bot.sampleCounter >= 16) {
      bot.sampleCounter = 0;
      bot.analyseBlock();
      perBlock();
    }
  }
}

inline void listen(zd::suite::Bottom& bot, const std::vector<float>& mono) {
  listen(bot, mono.data(), mono.data(), mono.size(), [] {});
}

inline void process(zd::suite::Bottom& bot, std::vector<float>& l, std::vector<float>& r, std::size_t from = 0,
                    std::size_t to = 0) {
  if (to == 0) to = l.size();
  for (std::size_t at = from; at < to; at += 256) {
    zd::AudioBlock block = racktest::blockAt(l, r, at);
    bot.process(block, static_cast<int>(std::min<std::size_t>(256, to - at)));
  }
}

inline zd::suite::Bottom prepared(const zd::suite::ParamBlock& rows, bool enabled = true) {
  zd::suite::Bottom bot;
  bot.prepare(kFs);
  bot.setParameters(rows, enabled);
  return bot;
}

}  // namespace bottomtest
