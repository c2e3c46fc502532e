#pragma once
// Takes for the de-esser fit tests: a frame-class sequence with, per hop, a vowel tone on the
// Voiced frames and white noise on the Sibilant ones, so the detector and the band energies
// see plain vowels and plain esses.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::test {

struct ClassedSignal {
  analysis::TakeAnalysis take;
  std::vector<float> samples;
};

// pattern: one letter per frame, V Voiced, S Sibilant, anything else Silent (silence).
inline ClassedSignal vowelsAndEsses(const std::string& pattern, double vowelHz, double vowelPeak, double essPeak,
                                    double rate = 48000.0, float sibilanceHz = 6500.0f) {
  ClassedSignal out;
  analysis::TakeAnalysis& take = out.take;
  take.sampleRate = rate;
  take.frameLength = 4096;
  take.hop = 2048;
  take.sibilanceFrequency = sibilanceHz;
  std::uint32_t seed = 12345;
  for (char c : pattern) {
    const analysis::FrameClass k = c == 'V'   ? analysis::FrameClass::Voiced
                                   : c == 'S' ? analysis::FrameClass::Sibilant
                                              : analysis::FrameClass::Silent;
    take.frameClasses.push_back(analysis::classByte(k));
    if (k == analysis::FrameClass::Sibilant) ++take.sibilantFrames;
    for (int i = 0; i < take.hop; ++i) {
      const double t = static_cast<double>(out.samples.size()) / rate;
      double v = 0.0;
      if (k == analysis::FrameClass::Voiced) {
        v = vowelPeak * std::sin(2.0 * std::numbers::pi * vowelHz * t);
      } else if (k == analysis::FrameClass::Sibilant) {
        seed = seed * 1664525u + 1013904223u;
        v = essPeak * (2.0 * ((seed >> 8) / 16777216.0) - 1.0);
      }
      out.samples.push_back(static_cast<float>(v));
    }
  }
  // The last frame reaches past the last hop: give it its full length.
  out.samples.resize(out.samples.size() + static_cast<std::size_t>(take.frameLength - take.hop), 0.0f);
  return out;
}

inline std::string repeat(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

}  // namespace zd::test
