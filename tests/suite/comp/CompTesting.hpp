#pragma once
// Helpers of the compressor tests: a compressor record driven alone, an independent form of its
// static curve (exact exponentials), and tone levels.
#include <cmath>
#include <vector>

#include "suite/RackTesting.hpp"
#include "suite/comp/Comp.hpp"

namespace racktest {

// The compressor's steady static curve as the controls describe it: ratio r (100 at the top of
// the control), soft knee k, Vari-Mu knee c (0: none), range limit under 39.5 dB.
inline double referenceReduction(double x, double ratio, double knee, double variMuC, double range) {
  const double slope = 1.0 - 1.0 / ratio;
  double y;
  if (variMuC > 0.0) {
    y = x <= 0.0 ? 0.0 : (x - variMuC * (1.0 - std::exp(-x / variMuC))) * slope;
  } else if (knee <= 0.0) {
    y = std::max(x, 0.0) * slope;
  } else if (2.0 * x <= -knee) {
    y = 0.0;
  } else if (2.0 * x >= knee) {
    y = x * slope;
  } else {
    y = (knee / 2.0 + x) * (knee / 2.0 + x) / (2.0 * knee) * slope;
  }
  if (range < 39.5) {
    const double o = 0.7 * range;
    if (y > o) y = o + 0.3 * range * (1.0 - std::exp((o - y) / (0.3 * range)));
  }
  return y;
}

// The compressor on, automatic make-up and colour off, at 48 kHz.
inline zd::suite::ParamBlock compOn(float threshold, float ratio, float knee) {
  zd::suite::ParamBlock b = allOff();
  b[idx::compOn] = 1.0f;
  b[idx::compAutomk] = 0.0f;
  b[idx::compColor] = 0.0f;
  b[idx::compThr] = threshold;
  b[idx::compRatio] = ratio;
  b[idx::compKnee] = knee;
  return b;
}

// Runs a mono signal on both channels through the record in 256-frame blocks; returns the left.
inline std::vector<float> runComp(zd::suite::Comp& comp, const std::vector<float>& in) {
  std::vector<float> l = in, r = in;
  for (std::size_t at = 0; at < l.size(); at += 256) {
    zd::AudioBlock block = blockAt(l, r, at);
    comp.process(block, static_cast<int>(std::min<std::size_t>(256, l.size() - at)));
  }
  return l;
}

inline double dbToAmplitude(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace racktest
