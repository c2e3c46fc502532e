/*
 * Runs a series of bell cuts over one or two channels, all scaled by one amount that glides to its
 * target. set stores the notches and the target, design turns them into coefficients, and process
 * moves the amount once per 32-frame chunk, redesigning as it goes. prepare comes first: it fixes
 * the rate and empties the list.
 */
#include "chain/HumNotches.hpp"

#include <algorithm>
#include <cmath>

namespace zd::chain {
namespace {

constexpr int kChunk = 32;
constexpr float kSnap = 0.001f;

// Ordered comparison of all three values, so a NaN anywhere counts as a change.
bool sameNotch(const HumNotch& a, const HumNotch& b) noexcept {
  return a.frequency == b.frequency && a.depth == b.depth && a.q == b.q;
}

// Filter memory is copied into locals for the loop and written back after it, so the next chunk
// continues without a break.
template <int Depth>
void runChain(HumNotches::Section* s, int ch, float* x, int n) noexcept {
  BiquadCoeffs c[Depth];
  double z1[Depth];
  double z2[Depth];
  for (int k = 0; k < Depth; ++k) {
    c[k] = s[k].coeffs;
    z1[k] = s[k].z1[ch];
    z2[k] = s[k].z2[ch];
  }
  for (int i = 0; i < n; ++i) {
    double v = x[i];
    for (int k = 0; k < Depth; ++k) {
      const double y = c[k].b0 * v + z1[k];
      z1[k] = c[k].b1 * v + z2[k] - c[k].a1 * y;
      z2[k] = c[k].b2 * v - c[k].a2 * y;
      v = y;
    }
    x[i] = static_cast<float>(v);
  }
  for (int k = 0; k < Depth; ++k) {
    s[k].z1[ch] = z1[k];
    s[k].z2[ch] = z2[k];
  }
}

using ChainRun = void (*)(HumNotches::Section*, int, float*, int) noexcept;
constexpr ChainRun kRuns[HumNotches::kMaxNotches] = {runChain<1>, runChain<2>, runChain<3>, runChain<4>,
                                                     runChain<5>, runChain<6>, runChain<7>, runChain<8>};

}  // namespace

void HumNotches::prepare(int32_t channelCount, double rate) noexcept {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  // Applied once per 32-frame chunk, this gives a 40 ms time constant (32 / 0.04 = 800), about
  // 0.0165 per chunk at 48 kHz.
  amountCoeff = static_cast<float>(1.0 - std::exp(-800.0 / rate));
  amountInUse = currentAmount = targetAmount = 0.0f;
  count = 0;
  clear();
}

// With depth 20 and amount 0.5 the gain is -10 dB and Q is scaled by 10^-0.5 / 10^-0.25, about
// 0.56; at amount 1 the listed Q returns.
void HumNotches::design(float amount) noexcept {
  for (int k = 0; k < count; ++k) {
    const HumNotch& n = notches[k];
    const double depth = n.depth;
    const double gain = -depth * amount;
    // Q' times 10^(gain / 40) stays Q 10^(-depth / 40): the poles hold still as the amount
    // moves and only the zeros follow it.
    const double q = std::max(0.5, n.q * std::pow(10.0, -depth / 40.0) / std::max(std::pow(10.0, gain / 40.0), 0.001));
    sections[k].coeffs = designBiquad(BiquadType::bell, sampleRate, n.frequency, q, gain);
  }
}

// An unchanged list without force only moves the target, so the filters keep ringing undisturbed
// while process glides. A changed list or force redesigns and clears the filter memory.
void HumNotches::set(const HumNotch* list, int n, bool force, float amount) noexcept {
  n = std::clamp(n, 0, kMaxNotches);
  bool changed = n != count;
  for (int k = 0; k < n; ++k) {
    if (!sameNotch(list[k], notches[k])) changed = true;
    notches[k] = list[k];
  }
  count = n;
  amount = std::clamp(amount, 0.0f, 1.0f);
  targetAmount = amount;
  if (force) {
    currentAmount = amount;
  } else if (!changed) {
    return;
  }
  amountInUse = currentAmount;
  design(amountInUse);
  clear();
}

void HumNotches::process(AudioBlock block, int frames) noexcept {
  if (count <= 0 || frames <= 0 || (currentAmount <= 0.0f && targetAmount <= 0.0f)) return;
  for (int start = 0; start < frames; start += kChunk) {
    const int n = std::min(kChunk, frames - start);
    if (currentAmount != targetAmount) {
      const float distance = targetAmount - currentAmount;
      // The exponential approach would never quite arrive; snapping within 0.001 ends the redesign
      // per chunk.
      currentAmount = std::fabs(distance) <= kSnap ? targetAmount : currentAmount + distance * amountCoeff;
      amountInUse = currentAmount;
      design(amountInUse);
    }
    // At amount zero every bell has 0 dB gain, so the chunk passes unfiltered.
    if (amountInUse <= 0.0f) continue;
    for (int ch = 0; ch < channels; ++ch) kRuns[count - 1](sections, ch, block.channels[ch] + start, n);
  }
}

void HumNotches::clear() noexcept {
  for (Section& s : sections) {
    s.z1[0] = s.z1[1] = s.z2[0] = s.z2[1] = 0.0;
  }
}

}  // namespace zd::chain
