#pragma once
// zd::DelayRing: the float delay line of every engine (look-ahead delays, echoes, reverbs,
// modulated and pitch-shifting taps), a power-of-two ring with a mask, read at whole or
// fractional delays counted back from the newest sample, which is delay 0. Every index is
// masked, so no read leaves the ring; a delay of the ring's size or more wraps onto newer
// samples, so an owner sizes the ring for the longest delay it reads.
//
// Threads: one owner thread. prepare allocates (std::bad_alloc propagates); clear, write,
// read and push never allocate, lock or log.
#include <cstdint>
#include <vector>

namespace zd {

class DelayRing {
 public:
  DelayRing() = default;
  DelayRing(const DelayRing&) = delete;
  DelayRing& operator=(const DelayRing&) = delete;
  DelayRing(DelayRing&&) noexcept = default;
  DelayRing& operator=(DelayRing&&) noexcept = default;

  // The smallest power of two that holds `length` samples (at least one), zeroed.
  void prepare(std::int64_t length);
  // Zeroes every sample and starts again at the first slot; the size stays.
  void clear() noexcept;
  // Gives the memory back; nothing may be written or read before the next prepare.
  void release() noexcept;

  // Samples held; 0 before prepare and after release.
  std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(data_.size()); }
  // The slot the next write fills; it moves on by one with every write.
  std::uint32_t position() const noexcept { return index_; }
  // The same size, samples and position.
  bool operator==(const DelayRing&) const = default;

  void write(float x) noexcept {
    data_[index_] = x;
    index_ = (index_ + 1u) & mask_;
  }
  // The sample written `delay` writes before the newest one.
  float read(std::int32_t delay) const noexcept {
    return data_[(index_ - 1u - static_cast<std::uint32_t>(delay)) & mask_];
  }
  // Writes x and returns the sample written `delay` writes before it (x itself for 0).
  float push(float x, std::int32_t delay) noexcept {
    write(x);
    return read(delay);
  }

  // Between the whole delays either side of `delay` (>= 0) by its fraction.
  float linear(float delay) const noexcept {
    const std::int32_t whole = static_cast<std::int32_t>(delay);
    const float f = delay - static_cast<float>(whole);
    const float a = read(whole);
    return a + (read(whole + 1) - a) * f;
  }

  // Four-point Catmull-Rom through the whole delays floor(delay) - 1 .. floor(delay) + 2 at
  // the fraction of `delay` (>= 1). cubic and cubicHalfOut sum the same polynomial in two
  // orders, which round differently in float: the rack's lines read with cubic and the
  // chain's time effects with cubicHalfOut, each keeping the tails it has always made.
  float cubic(float delay) const noexcept {
    const std::int32_t whole = static_cast<std::int32_t>(delay);
    const float f = delay - static_cast<float>(whole);
    const float before = read(whole - 1), at = read(whole), after = read(whole + 1), beyond = read(whole + 2);
    return at + f * (0.5f * (after - before) +
                     f * (before - 2.5f * at + 2.0f * after - 0.5f * beyond +
                          f * (1.5f * (at - after) + 0.5f * (beyond - before))));
  }
  float cubicHalfOut(float delay) const noexcept {
    const std::int32_t whole = static_cast<std::int32_t>(delay);
    const float f = delay - static_cast<float>(whole);
    const float before = read(whole - 1), at = read(whole), after = read(whole + 1), beyond = read(whole + 2);
    return at + 0.5f * f *
                    (after - before +
                     f * (2.0f * before - 5.0f * at + 4.0f * after - beyond + f * (3.0f * (at - after) + beyond - before)));
  }

 private:
  std::vector<float> data_;
  std::uint32_t mask_ = 0;
  std::uint32_t index_ = 0;
};

}  // namespace zd
