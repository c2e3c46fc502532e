#pragma once
// zd::LoudnessMeter: the live loudness meter (momentary and short-term loudness, maxima,
// histograms, sample and true peak). Only its fields and its preparation are here so far.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zd {

class LoudnessMeter {
 public:
  struct Section {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
  };
  struct TruePeakHistory {
    float ring[16] = {};
    int index = 0;
  };

  // K-weighting for the rate, 100 ms blocks of max(16, llround(0.1 fs)) samples, readings -70.
  void prepare(double rate) noexcept {
    sampleRate = rate;
    blockLength = static_cast<int>(std::max<long long>(16, std::llround(0.1 * rate)));
    blockSamples = 0;
    blockCount = 0;
    ringIndex = 0;
    blockEnergy = 0.0;
    for (double& r : ring) r = 0.0;
    momentary = shortTerm = momentaryMax = shortTermMax = -70.0f;
  }

  double sampleRate = 48000.0;
  int blockLength = 4800;
  int blockSamples = 0;
  int blockCount = 0;
  int ringIndex = 0;
  double blockEnergy = 0.0;
  double ring[30] = {};
  Section kLeft[2];
  Section kRight[2];
  TruePeakHistory tpLeft;
  TruePeakHistory tpRight;
  double momentaryEnergy[800] = {};
  uint32_t momentaryCount[800] = {};
  uint64_t momentaryTotal = 0;
  double shortTermEnergy[800] = {};
  uint32_t shortTermCount[800] = {};
  uint64_t shortTermTotal = 0;
  float momentary = -70.0f;
  float shortTerm = -70.0f;
  float momentaryMax = -70.0f;
  float shortTermMax = -70.0f;
  float truePeakMax = 0.0f;
  float samplePeakMax = 0.0f;
  float lastBlockTruePeak = 0.0f;
  float blockTruePeak = 0.0f;
  double sumLeft = 0.0;
  double sumRight = 0.0;
  int64_t totalSamples = 0;
};

}  // namespace zd
