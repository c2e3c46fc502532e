#include "chain/front/HumNotches.hpp"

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

// Depth sections in cascade over one chunk of one channel, a sample at a time so that the
// sections' recursions overlap. In and Out are float at the chunk's ends and double in
// between, so a cascade split into groups keeps every bit of one continuous cascade.
template <int Depth, typename In, typename Out>
void runGroup(HumNotches::Section* s, int ch, const In* in, Out* out, int n) noexcept {
  BiquadCoeffs c[Depth];
  double z1[Depth];
  double z2[Depth];
  for (int k = 0; k < Depth; ++k) {
    c[k] = s[k].coeffs;
    z1[k] = s[k].z1[ch];
    z2[k] = s[k].z2[ch];
  }
  for (int i = 0; i < n; ++i) {
    double v = in[i];
    for (int k = 0; k < Depth; ++k) {
      const double y = c[k].b0 * v + z1[k];
      z1[k] = c[k].b1 * v + z2[k] - c[k].a1 * y;
      z2[k] = c[k].b2 * v - c[k].a2 * y;
      v = y;
    }
    out[i] = static_cast<Out>(v);
  }
  for (int k = 0; k < Depth; ++k) {
    s[k].z1[ch] = z1[k];
    s[k].z2[ch] = z2[k];
  }
}

template <typename In, typename Out>
void runUpToFour(HumNotches::Section* s, int depth, int ch, const In* in, Out* out, int n) noexcept {
  switch (depth) {
    case 1: runGroup<1>(s, ch, in, out, n); break;
    case 2: runGroup<2>(s, ch, in, out, n); break;
    case 3: runGroup<3>(s, ch, in, out, n); break;
    default: runGroup<4>(s, ch, in, out, n); break;
  }
}

// The whole cascade in groups of at most four sections (more would not stay in registers).
void runCascade(HumNotches::Section* s, int count, int ch, float* x, int n) noexcept {
  if (count <= 4) {
    runUpToFour(s, count, ch, x, x, n);
    return;
  }
  double between[kChunk];
  runGroup<4>(s, ch, x, between, n);
  runUpToFour(s + 4, count - 4, ch, between, x, n);
}

}  // namespace

void HumNotches::prepare(int32_t channelCount, double rate) noexcept {
  sampleRate = rate;
  channels = channelCount < 2 ? 1 : 2;
  amountCoeff = static_cast<float>(1.0 - std::exp(-800.0 / rate));
  amountInUse = currentAmount = targetAmount = 0.0f;
  count = 0;
  clear();
}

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
      currentAmount = std::fabs(distance) <= kSnap ? targetAmount : currentAmount + distance * amountCoeff;
      amountInUse = currentAmount;
      design(amountInUse);
    }
    if (amountInUse <= 0.0f) continue;
    for (int ch = 0; ch < channels; ++ch) runCascade(sections, count, ch, block.channels[ch] + start, n);
  }
}

void HumNotches::clear() noexcept {
  for (Section& s : sections) {
    s.z1[0] = s.z1[1] = s.z2[0] = s.z2[1] = 0.0;
  }
}

}  // namespace zd::chain
