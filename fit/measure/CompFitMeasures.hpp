#pragma once
// Measures the compressor fits try settings with: decimated block statistics
// of the working take, replays of the compressor's own gain computer over them
// or over raw samples, and the loudness spread a setting leaves.
//
// The replays drive zd::CompressorCore::processSample, so a fitted setting
// reduces exactly as the running compressor does; the detector and smoother
// states stay in the record after a call and the caller clears them between
// trials.
//
// Threads: plain values and functions on the caller's records; the statistics
// and the window lists allocate per call.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Settings.hpp"
#include "dsp/dynamics/CompressorCore.hpp"

namespace zd::fit {

struct BlockStats {
  std::int32_t step = 2;   // samples per entry: 4 at 32000 Hz and above, else 2
  double rate = 24000.0;   // sample rate / step
  std::vector<float> peaks;      // largest |x| of each entry
  std::vector<float> power;      // mean of the squares
  std::vector<float> sidePower;  // sum (not mean) of the side chain's squares; 0 without one
};

// Fills stats from samples (trailing samples short of an entry are ignored);
// side, when given, must be as long as samples.
void blockPeakPower(BlockStats& stats, const std::vector<float>& samples, const std::vector<float>* side,
                    double sampleRate);

// The replay over entries, in blocks of max(1, blockSize / step) entries: the
// 95th percentile and the mean of the flagged blocks' mean reductions (dB),
// both 0 when no block is flagged.
void simulateGainComputer(const BlockStats& stats, int blockSize, const std::vector<std::uint8_t>& flags,
                          CompressorCore& compressor, float& p95, float& mean);

// The same over raw samples, in blocks of blockSize.
void simulateGainComputerSamples(const std::vector<float>& samples, int blockSize,
                                 const std::vector<std::uint8_t>& flags, CompressorCore& compressor, float& p95,
                                 float& mean);

// The spread (LU, P90 - P10) of the 400 ms active windows of the side chain
// under the replayed gain, and the mean reduction of the flagged blocks; 6 LU
// when fewer than 4 sub-blocks or 8 windows exist.
void blockLoudnessUnderGain(const analysis::TakeAnalysis& take, const BlockStats& stats, int blockSize,
                            const std::vector<std::uint8_t>& flags, CompressorCore& compressor,
                            float& meanReduction, double sampleRate, float& spread);

enum class FitCompressor { comp1, comp2 };

// A fresh record for compressor trials: comp 1 a peak detector, comp 2 the
// power detector with its slow release; ratio, knee and times from the block,
// the given threshold, no make-up, fully wet, states and meters cleared.
CompressorCore fitCompressor(const chain::Settings& settings, FitCompressor which, double sampleRate,
                             float threshold) noexcept;

}  // namespace zd::fit
