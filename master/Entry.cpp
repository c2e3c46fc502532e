/*
 * Passes decimated audio from one writer to lock-free readers through a ring. prepare sets the
 * rates and empties the ring, append stores samples before raising the count, and copyWindow
 * checks a window against that count before copying it.
 */
#include "master/Entry.hpp"

namespace zd::master {

Entry::Entry() : ring(static_cast<std::size_t>(kRingSize)) {}

int Entry::decimationFor(double sampleRate) {
  int halvings = 0;
  double rate = sampleRate;
  // 48 kHz takes two halvings to 12 kHz; 384 kHz stops at four, still at 24 kHz.
  while (halvings < kMaxDecimation && rate > kMaxDecimatedRate) {
    rate *= 0.5;
    ++halvings;
  }
  return halvings;
}

void Entry::prepare(double rate) {
  const int halvings = decimationFor(rate);
  decimation.store(halvings, std::memory_order_relaxed);
  decimatedRate.store(rate / static_cast<double>(1 << halvings), std::memory_order_relaxed);
  sampleRate.store(rate, std::memory_order_relaxed);
  writer = RingWriterState{};
  // Old samples stay in the ring, but a zero count makes copyWindow refuse them.
  written.store(0, std::memory_order_release);
  position.store(-1, std::memory_order_release);
}

void Entry::append(const float* samples, int count, std::int64_t newestPosition) {
  if (count <= 0) return;
  const std::int64_t w = written.load(std::memory_order_relaxed);
  std::int64_t at = w % kRingSize;
  for (int i = 0; i < count; ++i) {
    ring[static_cast<std::size_t>(at)].store(samples[i], std::memory_order_relaxed);
    if (++at == kRingSize) at = 0;
  }
  // Pairs with the acquire load in copyWindow, so counted samples are visible to the reader.
  written.store(w + count, std::memory_order_release);
  position.store(newestPosition, std::memory_order_release);
}

bool Entry::copyWindow(std::int64_t count, std::int64_t endOffset, std::vector<float>& out) const {
  const std::int64_t w = written.load(std::memory_order_acquire);
  if (count < 0 || endOffset < 0 || count + endOffset > kMaxWindow || count + endOffset > w) return false;
  out.resize(static_cast<std::size_t>(count));
  // The check above keeps this difference from going negative.
  std::int64_t at = (w - endOffset - count) % kRingSize;
  for (std::int64_t j = 0; j < count; ++j) {
    out[static_cast<std::size_t>(j)] = ring[static_cast<std::size_t>(at)].load(std::memory_order_relaxed);
    if (++at == kRingSize) at = 0;
  }
  return true;
}

}  // namespace zd::master
