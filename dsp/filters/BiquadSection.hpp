#pragma once
// One biquad section in transposed direct form II, run in double with its own two states,
// a sample at a time or over a whole buffer, alone or as a cascade.
//
// The buffer runs compute exactly what the step does, sample by sample (the same operations
// in the same order), so a filter keeps its bits whichever way it is driven. Samples are read
// as double; each section's output is rounded to the buffer's sample type, so a float cascade
// hands every section the float signal the one above it wrote. None allocates or locks.
#include <cstddef>
#include <span>

#include "dsp/filters/Biquad.hpp"

namespace zd {

struct BiquadSection {
  BiquadCoeffs coeffs;
  double z1 = 0.0;
  double z2 = 0.0;

  double process(double x) noexcept {
    const double y = coeffs.b0 * x + z1;
    z1 = coeffs.b1 * x - coeffs.a1 * y + z2;
    z2 = coeffs.b2 * x - coeffs.a2 * y;
    return y;
  }

  // Filters samples[0, count) in place, going on from the current state.
  template <typename Sample>
  void run(Sample* samples, std::size_t count) noexcept;
};

namespace detail {

// Depth sections side by side, a sample at a time: their recursions do not wait on each
// other, so the chains overlap, and with the depth fixed the states stay in registers.
template <int Depth, typename Sample>
void runChain(BiquadSection* sections, Sample* samples, std::size_t count) noexcept {
  BiquadCoeffs c[Depth];
  double z1[Depth];
  double z2[Depth];
  for (int k = 0; k < Depth; ++k) {
    c[k] = sections[k].coeffs;
    z1[k] = sections[k].z1;
    z2[k] = sections[k].z2;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Sample v = samples[i];
    for (int k = 0; k < Depth; ++k) {
      const double x = v;
      const double y = c[k].b0 * x + z1[k];
      z1[k] = c[k].b1 * x - c[k].a1 * y + z2[k];
      z2[k] = c[k].b2 * x - c[k].a2 * y;
      v = static_cast<Sample>(y);
    }
    samples[i] = v;
  }
  for (int k = 0; k < Depth; ++k) {
    sections[k].z1 = z1[k];
    sections[k].z2 = z2[k];
  }
}

}  // namespace detail

template <typename Sample>
void BiquadSection::run(Sample* samples, std::size_t count) noexcept {
  detail::runChain<1>(this, samples, count);
}

// Filters samples[0, count) in place through every section in list order, each going on from
// its own state: the same bits as one whole pass per section, one after another.
template <typename Sample>
void runCascade(std::span<BiquadSection> sections, Sample* samples, std::size_t count) noexcept {
  constexpr std::size_t kMaxDepth = 4;
  for (std::size_t done = 0; done < sections.size(); done += kMaxDepth) {
    BiquadSection* s = sections.data() + done;
    switch (sections.size() - done) {
      case 1: detail::runChain<1>(s, samples, count); break;
      case 2: detail::runChain<2>(s, samples, count); break;
      case 3: detail::runChain<3>(s, samples, count); break;
      default: detail::runChain<4>(s, samples, count); break;
    }
  }
}

}  // namespace zd
