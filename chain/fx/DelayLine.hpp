#pragma once
// A power-of-two float delay line for the chain's time effects, with the reads they share:
// whole-sample taps and fractional reads (4-point Catmull-Rom, linear close to the newest
// sample). Ages count back from the newest written sample, so age 1 is the sample written
// last; fractional reads made before this sample's write see the same ages.
//
// Threads: one owner thread. allocate allocates; everything else neither allocates nor locks.
#include <cstdint>
#include <vector>

namespace zd::chain {

struct DelayLine {
  std::vector<float> data;
  uint32_t mask = 0;
  uint32_t index = 0;  // the slot the next write fills

  // The smallest power of two >= 16 and >= atLeast, zeroed.
  void allocate(int64_t atLeast);
  void clear() noexcept;
  void release() noexcept;

  void write(float x) noexcept {
    data[index] = x;
    index = (index + 1) & mask;
  }
  // The sample written `age` writes ago (age 1: the last one written).
  float age(int32_t age) const noexcept { return data[(index - static_cast<uint32_t>(age)) & mask]; }

  // Catmull-Rom through ages floor(d) - 1 .. floor(d) + 2 at the fraction of d, every age
  // shifted by `shift` (1 when this sample is already written and counts as age 0); d >= 1.
  float cubic(float d, int32_t shift = 0) const noexcept {
    const int32_t whole = static_cast<int32_t>(d) + shift;
    const float f = d - static_cast<float>(whole - shift);
    const float p0 = age(whole - 1), p1 = age(whole), p2 = age(whole + 1), p3 = age(whole + 2);
    return p1 + 0.5f * f * (p2 - p0 + f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + f * (3.0f * (p1 - p2) + p3 - p0)));
  }
  // Between ages `nearAge` and nearAge + 1 at the fraction of d.
  float linear(int32_t nearAge, float d) const noexcept {
    const float f = d - static_cast<float>(static_cast<int32_t>(d));
    const float a = age(nearAge);
    return a + (age(nearAge + 1) - a) * f;
  }
};

}  // namespace zd::chain
