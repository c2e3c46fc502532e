#pragma once
// Helpers of the rack tests: a block with every module off, sines, and blocks of a stereo
// buffer.
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "dsp/dynamics/PeakMeter.hpp"
#include "suite/ParamBlock.hpp"
#include "suite/Rack.hpp"

namespace racktest {

namespace idx = zd::suite::idx;

inline constexpr std::size_t kSwitches[20] = {
    idx::gateOn, idx::micOn, idx::compOn, idx::smoothOn, idx::softOn, idx::dblOn,  idx::choOn,
    idx::widOn,  idx::roomOn, idx::limOn, idx::vfxOn,    idx::hissOn, idx::tuneOn, idx::mbOn,
    idx::deOn,   idx::levOn,  idx::satOn, idx::balOn,    idx::ctxOn,  idx::botOn};

// The default column with the suite on and every module off.
inline zd::suite::ParamBlock allOff() {
  zd::suite::ParamBlock b = zd::suite::ParamBlock::defaults();
  b[idx::suiteOn] = 1.0f;
  for (std::size_t s : kSwitches) b[s] = 0.0f;
  return b;
}

// The leveler as a steady +6 dB gain: a fixed target far above any test signal.
inline zd::suite::ParamBlock levelerBoost() {
  zd::suite::ParamBlock b = allOff();
  b[idx::levOn] = 1.0f;
  b[idx::levAuto] = 0.0f;
  b[idx::levTarget] = -6.0f;
  b[idx::levRange] = 6.0f;
  b[idx::levSpeed] = 50.0f;
  return b;
}

inline void setOrder(zd::suite::ParamBlock& b, const std::vector<int>& ids) {
  for (std::size_t k = 0; k < ids.size(); ++k) b[idx::order1 + k] = static_cast<float>(ids[k]);
}

inline std::vector<float> sine(double hz, double amplitude, std::size_t frames, double fs = 48000.0) {
  std::vector<float> x(frames);
  for (std::size_t n = 0; n < frames; ++n) x[n] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * n / fs));
  return x;
}

// A stereo block over two buffers at an offset.
inline zd::AudioBlock blockAt(std::vector<float>& left, std::vector<float>& right, std::size_t offset) {
  zd::AudioBlock block;
  block.channels[0] = left.data() + offset;
  block.channels[1] = right.data() + offset;
  return block;
}

inline bool sameBits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

inline double rmsDb(const float* x, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(sum / static_cast<double>(n) + 1e-30);
}

// A rack prepared at the chain engine's 48 kHz figures.
struct PreparedRack {
  zd::suite::Rack rack;
  explicit PreparedRack(double fs = 48000.0) { rack.prepare(fs, 1349, 48); }
};

}  // namespace racktest
