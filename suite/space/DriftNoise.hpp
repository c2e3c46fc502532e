#pragma once
// zd::suite::DriftNoise: one slow random drift of the doubler. A held random target in -1..1,
// redrawn after a random number of control updates, followed by two cascaded one-poles whose
// output is the drift. Advanced once per control update; never allocates.
#include <cstdint>

namespace zd::suite {

struct DriftNoise {
  std::uint32_t state = 2654435769u;
  float value = 0.0f;   // the held target, -1..1
  float stage1 = 0.0f;
  float stage2 = 0.0f;  // the output
  float coeff = 0.0f;
  std::int32_t countdown = 0;  // control updates until the next draw
  std::int32_t minHold = 1000;
  std::int32_t maxHold = 4000;

  // Mixes the seed into the generator state and takes the first target from it; the first
  // step after this draws at once.
  void seed(std::uint32_t s) noexcept;
  // A drift of `rate` Hz at the control rate of sampleRate / 32: its one-pole coefficient and
  // its holds (a new target every 0.35 / rate to 1.4 / rate s).
  void setRate(double rate, double sampleRate) noexcept;
  // One control update; returns the drift.
  float step() noexcept;
};

}  // namespace zd::suite
