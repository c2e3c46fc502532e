#pragma once
// Live BS.1770 loudness meter, fed block by block: momentary (400 ms) and
// short-term (3 s) loudness every 100 ms, their maxima, 800-bin histograms of
// both (0.1 LU bins from -70 LUFS, for gated integrated loudness and loudness
// range over any duration), sample peak and a 4x oversampled true peak.
//
// Threads: a meter belongs to its owner's thread. prepare may run the
// one-time build of the shared true-peak table; feed allocates, locks and logs
// nothing, so it is safe on the audio thread. Owners read the fields directly.
#include <cstdint>

#include "dsp/loudness/KWeighting.hpp"

namespace zd {

class LoudnessMeter {
 public:
  static constexpr int kRingBlocks = 30;
  static constexpr int kBins = 800;

  // A true-peak history: the last 16 input samples and the next write place.
  struct TruePeakRing {
    float values[16];
    int index;
  };

  // Three phases (quarter, half and three-quarter sample) of twelve taps.
  struct TruePeakTable {
    float taps[3][12];
  };

  // K-weighting for the rate, block length llround(0.1 fs) (16 at the least)
  // and a full reset: readings -70 LUFS, peaks, sums and histograms 0.
  void prepare(double sampleRate) noexcept;

  // Feeds frames of one (right null: the left counted for both channels) or
  // two channels; closes a 100 ms block whenever one fills. Returns frames.
  std::int64_t feed(const float* left, const float* right, std::int64_t frames) noexcept;

  // The loudness part of feed alone (K-weighting, blocks, readings and histograms): no peaks
  // and no sums, for an owner that takes the true peak side by side with truePeak. One channel
  // (right null or equal to left) is weighted once and counted twice; a meter fed so since its
  // reset holds the right filter where two equal channels would.
  std::int64_t feedLoudness(const float* left, const float* right, std::int64_t frames) noexcept;
  // Closes the current 100 ms block and updates the readings.
  void endBlock() noexcept;

  // Pushes sample into ring and returns the largest magnitude among the three
  // interpolated points and the sample between delays 5 and 6 (so the reading
  // lags the input by six samples).
  static float truePeak(TruePeakRing& ring, float sample) noexcept;

  // Fills table with the Kaiser-windowed sinc phases (beta 7), each scaled to
  // unity gain at DC.
  static void buildTable(TruePeakTable& table) noexcept;

  double sampleRate = 0.0;
  int blockLength = 16;
  int blockSamples = 0;
  int blockCount = 0;
  int ringIndex = 0;
  double blockEnergy = 0.0;
  double ring[kRingBlocks] = {};
  KWeighting kLeft;
  KWeighting kRight;
  TruePeakRing tpLeft = {};
  TruePeakRing tpRight = {};
  double momentaryEnergy[kBins] = {};
  std::uint32_t momentaryCount[kBins] = {};
  std::uint64_t momentaryTotal = 0;
  double shortTermEnergy[kBins] = {};
  std::uint32_t shortTermCount[kBins] = {};
  std::uint64_t shortTermTotal = 0;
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
  std::int64_t totalSamples = 0;
};

// The histogram bin of a loudness: floor(10 L + 700) in float, -1 when below
// 0 (under -70 LUFS, or not a number), at most 799. Compared in float before
// any conversion, so an infinite reading cannot reach the integer cast.
int loudnessBin(float lufs) noexcept;

}  // namespace zd
