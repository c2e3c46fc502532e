#pragma once
// Helpers of the band bank fit tests: the synthetic voice with its analysis (made once per
// test program), band records, take analyses with chosen frame classes, simulations whose
// per-group numbers a test writes itself, and the bilinear band-pass response.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/dynamics/BandBank.hpp"
#include "fit/bank/BankSim.hpp"
#include "support/VoiceGenerator.hpp"

namespace zd::test {

struct AnalysedVoice {
  std::vector<float> samples;
  analysis::TakeAnalysis take;
};

// The synthetic voice at 48 kHz; essDb is an ess's RMS against the voice (-4 is the
// generator's natural level). Esses reach up to 12 kHz so every high band sees them.
inline AnalysedVoice analysedVoice(double essDb, double seconds = 24.0, std::uint32_t seed = 11) {
  VoiceOptions o;
  o.seconds = seconds;
  o.seed = seed;
  o.essDb = essDb;
  o.essLowHz = 4500.0;
  o.essHighHz = 12000.0;
  AnalysedVoice v;
  v.samples = makeVoice(o).samples;
  v.take = analysis::analyzeTake(v.samples.data(), static_cast<std::int64_t>(v.samples.size()), nullptr, o.rate);
  return v;
}

// Esses 10 dB hotter than natural, and the natural voice; made once.
inline const AnalysedVoice& hotEssVoice() {
  static const AnalysedVoice v = analysedVoice(6.0);
  return v;
}

// One bank band record {Hz, Q, vowel threshold, range, slope, ess threshold, range, slope}.
struct BandRecord {
  float v[8];
};

inline BandRecord band(float hz, float q = 3.0f, float vowelThreshold = 40.0f, float vowelRange = 0.0f,
                       float vowelSlope = 0.6f, float essThreshold = 40.0f, float essRange = 0.0f,
                       float essSlope = 0.6f) {
  return BandRecord{{hz, q, vowelThreshold, vowelRange, vowelSlope, essThreshold, essRange, essSlope}};
}

// A take analysis with the given classes, frame length and hop.
inline analysis::TakeAnalysis classedTake(const std::vector<analysis::FrameClass>& classes, int frameLength,
                                          int hop, double rate = 48000.0) {
  analysis::TakeAnalysis take;
  take.valid = true;
  take.sampleRate = rate;
  take.frameLength = frameLength;
  take.hop = hop;
  for (analysis::FrameClass c : classes) take.frameClasses.push_back(analysis::classByte(c));
  return take;
}

// A simulation of `groups` groups of `bands` bands with no energy, levels -100 and activity 0,
// for a test to fill in.
inline fit::BankSim blankSim(std::uint64_t groups, int bands, double rate = 48000.0) {
  std::vector<float> records(8 * static_cast<std::size_t>(bands), 1000.0f);
  return fit::BankSim(std::vector<float>(4 * groups, 0.0f), records.data(), bands, chain::kHighBankTiming, true,
                      rate);
}

// |H|^2 of the bilinear constant-peak band-pass at centre w0 with alpha = sin(w0) / (2Q), at w:
// alpha^2 sin^2 w / ((cos w - cos w0)^2 + alpha^2 sin^2 w).
inline double bandPassPower(double f, double f0, double q, double rate) {
  const double w = 2.0 * std::numbers::pi * f / rate;
  const double w0 = 2.0 * std::numbers::pi * f0 / rate;
  const double a = std::sin(w0) / (2.0 * q);
  const double num = a * a * std::sin(w) * std::sin(w);
  const double d = std::cos(w) - std::cos(w0);
  return num / (d * d + num);
}

// |H|^2 of the bilinear second-order low-pass (highPass false) or high-pass at f0, Q, with
// x = tan(w / 2) / tan(w0 / 2): 1 / ((1 - x^2)^2 + x^2 / Q^2), times x^4 for the high-pass.
inline double secondOrderPower(double f, double f0, double q, double rate, bool highPass) {
  const double x = std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * f0 / rate);
  const double d = (1.0 - x * x) * (1.0 - x * x) + x * x / (q * q);
  return (highPass ? x * x * x * x : 1.0) / d;
}

inline std::vector<float> sine(double hz, double amplitude, double seconds, double rate = 48000.0) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return x;
}

}  // namespace zd::test
