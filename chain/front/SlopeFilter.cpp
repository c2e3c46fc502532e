/*
 * Runs a high-pass or low-pass of one to four cascaded second-order sections, with a corner that
 * glides in log2 Hz and a dry/wet mix that fades the filter in and out. set stores the targets and
 * redesigns at once only when forced or when the section count changes; process moves the current
 * values toward the targets once per chunk and redesigns when the corner moved. design reads the
 * sample rate, filter kind and section count, so prepare sets those first.
 */
#include "chain/front/SlopeFilter.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zd::chain {
namespace {

constexpr int kChunk = 32;
constexpr float kLog2Of20Hz = 4.321928f;
constexpr float kSnap = 1e-4f;

// Moves value toward target by the coefficient, snapping within kSnap; true when it moved.
bool glide(float& value, float target, float coeff) noexcept {
  if (value == target) return false;
  const float distance = target - value;
  // The exponential approach alone would keep closing in by ever smaller steps; the snap makes the
  // two values equal, which ends the redesign per chunk.
  value = std::fabs(distance) <= kSnap ? target : value + distance * coeff;
  return true;
}

// One chunk of one channel through Depth sections, mixed from startMix by step per sample.
template <int Depth>
void runChunk(SlopeFilter::Section* s, int ch, float* x, int n, float startMix, float step) noexcept {
  BiquadCoeffs c[Depth];
  double z1[Depth];
  double z2[Depth];
  for (int k = 0; k < Depth; ++k) {
    c[k] = s[k].coeffs;
    z1[k] = s[k].z1[ch];
    z2[k] = s[k].z2[ch];
  }
  float m = startMix;
  for (int i = 0; i < n; ++i) {
    const float in = x[i];
    double v = in;
    for (int k = 0; k < Depth; ++k) {
      const double y = c[k].b0 * v + z1[k];
      z1[k] = c[k].b1 * v + z2[k] - c[k].a1 * y;
      z2[k] = c[k].b2 * v - c[k].a2 * y;
      v = y;
    }
    // Stepped before use, so the last sample of a chunk carries the chunk's new mix.
    m += step;
    x[i] = static_cast<float>(in + (v - in) * m);
  }
  for (int k = 0; k < Depth; ++k) {
    s[k].z1[ch] = z1[k];
    s[k].z2[ch] = z2[k];
  }
}

}  // namespace

// A section adds 12 dB per octave and the limits lie midway between multiples of 12: a slope of 24
// gives 2 sections, 31 gives 3.
uint32_t slopeSections(float slope) noexcept {
  if (slope < 18.0f) return 1;
  if (slope < 30.0f) return 2;
  if (slope < 42.0f) return 3;
  return 4;
}

void SlopeFilter::prepare(int32_t channelCount, double rate, bool isHighPass) noexcept {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  highPass = isHighPass;
  // Per-chunk coefficients for time constants of 60 ms (corner) and 15 ms (mix); at 48 kHz the mix
  // covers about 4.3 % of its remaining distance per chunk.
  frequencyCoeff = static_cast<float>(1.0 - std::exp(-533.3333 / rate));
  mixCoeff = static_cast<float>(1.0 - std::exp(-2133.3333 / rate));
  sections = 2;
  currentLog2 = targetLog2 = static_cast<float>(std::log2(isHighPass ? 80.0 : 18000.0));
  currentMix = targetMix = 0.0f;
  design(currentLog2);
  clear();
}

void SlopeFilter::design(float log2Hz) noexcept {
  const double f = std::exp2(static_cast<double>(log2Hz));
  const double hz = f < 5.0 ? 5.0 : std::min(f, 0.4995 * sampleRate);
  const double w = 2.0 * std::numbers::pi * hz / sampleRate;
  const double cw = std::cos(w);
  const double sw = std::sin(w);
  for (uint32_t k = 0; k < sections; ++k) {
    // The section count picks the row of Q values, so a new count needs the whole cascade designed
    // again.
    const double alpha = sw / (2.0 * std::max(kButterworthQ[sections - 1][k], 0.05));
    const double a0 = 1.0 + alpha;
    const double b0 = highPass ? (1.0 + cw) / 2.0 : (1.0 - cw) / 2.0;
    const double b1 = highPass ? -(1.0 + cw) : 1.0 - cw;
    BiquadCoeffs& c = section[k].coeffs;
    c.b0 = b0 / a0;
    c.b1 = b1 / a0;
    c.b2 = b0 / a0;
    c.a1 = -2.0 * cw / a0;
    c.a2 = (1.0 - alpha) / a0;
  }
}

void SlopeFilter::set(bool enabled, bool force, float frequencyHz, float slope) noexcept {
  targetLog2 = frequencyHz < 20.0f
                   ? kLog2Of20Hz
                   : static_cast<float>(std::log2(std::min(0.45 * sampleRate, static_cast<double>(frequencyHz))));
  const uint32_t wanted = slopeSections(slope);
  const bool sectionsChanged = wanted != sections;
  sections = wanted;
  const float mix = enabled ? 1.0f : 0.0f;
  targetMix = mix;
  if (force) {
    currentLog2 = targetLog2;
    currentMix = mix;
    design(currentLog2);
  } else if (sectionsChanged) {
    // Designed at the corner the glide has reached, not at its target, so the corner does not
    // jump.
    design(currentLog2);
  }
}

void SlopeFilter::process(AudioBlock block, int frames) noexcept {
  // Fully faded out with no fade-in pending: the audio passes untouched, and the corner and filter
  // states stand still.
  if (frames <= 0 || (currentMix <= 0.0f && targetMix <= 0.0f)) return;
  for (int start = 0; start < frames; start += kChunk) {
    const int n = std::min(kChunk, frames - start);
    if (glide(currentLog2, targetLog2, frequencyCoeff)) design(currentLog2);
    const float oldMix = currentMix;
    glide(currentMix, targetMix, mixCoeff);
    const float step = (currentMix - oldMix) / static_cast<float>(n);
    for (int ch = 0; ch < channels; ++ch) {
      float* x = block.channels[ch] + start;
      switch (sections) {
        case 1: runChunk<1>(section, ch, x, n, oldMix, step); break;
        case 2: runChunk<2>(section, ch, x, n, oldMix, step); break;
        case 3: runChunk<3>(section, ch, x, n, oldMix, step); break;
        default: runChunk<4>(section, ch, x, n, oldMix, step); break;
      }
    }
  }
}

void SlopeFilter::clear() noexcept {
  for (Section& s : section) {
    s.z1[0] = s.z1[1] = s.z2[0] = s.z2[1] = 0.0;
  }
}

}  // namespace zd::chain
