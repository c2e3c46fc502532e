#pragma once
// zd::suite::DelayLine: a float ring of power-of-two size (at least 32 and at least what its
// user asks for) read at integer or fractional delays; delay 0 is the newest sample. Every
// index is masked, so no delay reads outside the ring. prepare allocates; the rest never does.
#include <cstdint>
#include <vector>

namespace zd::suite {

class DelayLine {
 public:
  // Sizes the ring for `length` samples of delay and clears it.
  void prepare(int length) {
    std::uint32_t size = 32;
    while (length > 0 && size < static_cast<std::uint32_t>(length)) size <<= 1;
    ring_.assign(size, 0.0f);
    mask_ = size - 1;
    writeIndex_ = 0;
  }

  void clear() noexcept {
    for (float& v : ring_) v = 0.0f;
    writeIndex_ = 0;
  }

  std::uint32_t size() const noexcept { return mask_ + 1; }

  void write(float x) noexcept {
    ring_[writeIndex_] = x;
    writeIndex_ = (writeIndex_ + 1) & mask_;
  }

  // The sample written `delay` writes before the newest one.
  float read(int delay) const noexcept {
    return ring_[(writeIndex_ - 1u - static_cast<std::uint32_t>(delay)) & mask_];
  }

  // Four-point Catmull-Rom between the neighbouring integer delays; meant for delay >= 1.
  float readCubic(float delay) const noexcept {
    const int i = static_cast<int>(delay);
    const float f = delay - static_cast<float>(i);
    const float p0 = read(i);
    const float p1 = read(i + 1);
    const float pm1 = read(i - 1);
    const float p2 = read(i + 2);
    return p0 + f * (0.5f * (p1 - pm1) +
                     f * (pm1 - 2.5f * p0 + 2.0f * p1 - 0.5f * p2 + f * (1.5f * (p0 - p1) + 0.5f * (p2 - pm1))));
  }

 private:
  std::vector<float> ring_ = std::vector<float>(32, 0.0f);
  std::uint32_t mask_ = 31;
  std::uint32_t writeIndex_ = 0;
};

}  // namespace zd::suite
