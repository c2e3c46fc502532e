#pragma once
// Helpers of the vocal FX lane tests: a lane prepared at 48 kHz and already faded in (120 BPM,
// 4/4: a quarter note is 24000 samples), its parameters by suite index, and renders of a
// stereo signal through it in calls of a given size.
#include <cmath>
#include <cstddef>
#include <vector>

#include "dsp/AudioBlock.hpp"
#include "suite/fx/VocalFx.hpp"
#include "suite/fx/VocalFxParams.hpp"

namespace vfxtest {

namespace vfx = zd::suite::vfx;

inline constexpr double kFs = 48000.0;
inline constexpr int kQuarter = 24000;  // samples per quarter note at 120 BPM

struct Lane {
  zd::suite::VocalFx fx;
  explicit Lane(bool fadedIn = true) {
    fx.prepare(kFs);
    set(vfx::on, 1.0f);
    fx.fade.target = 1.0f;
    if (fadedIn) fx.fade.current = 1.0f;
  }
  Lane& set(std::size_t index, float value) {
    fx.params[index - zd::suite::idx::vfxFirst] = value;
    return *this;
  }
  // The clock at `quarters` and one control update there.
  void updateAt(double quarters) {
    fx.position = quarters;
    fx.runLane(16);
  }
  // Processes both channels in place in calls of `block` frames.
  void render(std::vector<float>& left, std::vector<float>& right, int block = 256) {
    for (std::size_t at = 0; at < left.size();) {
      const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - at));
      zd::AudioBlock b;
      b.channels[0] = left.data() + at;
      b.channels[1] = right.data() + at;
      fx.process(b, n);
      at += static_cast<std::size_t>(n);
    }
  }
};

inline std::vector<float> tone(double hz, double amplitude, std::size_t frames) {
  std::vector<float> x(frames);
  for (std::size_t n = 0; n < frames; ++n) x[n] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * n / kFs));
  return x;
}

inline double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The mean frequency over [from, to) from the first to the last upward zero crossing,
// each placed by linear interpolation.
inline double frequencyHz(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return (crossings - 1) * kFs / (last - first);
}

}  // namespace vfxtest
