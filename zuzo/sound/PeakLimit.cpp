#include "zuzo/sound/PeakLimit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/FastMath.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

namespace {

// Reductions at or under this many dB are not applied.
constexpr float kApplyAboveDb = 0.001f;
// Added to every required reduction so that the fast logarithm's error cannot
// leave a sample above the ceiling.
constexpr float kMarginDb = 0.002f;
constexpr double kMinusLn10Over20 = -0.11512925464970229;
// Frames of the gain plan held at once.
constexpr std::int64_t kPlanBlock = PeakLimitInBlocks::kBlock;
constexpr double kNegligibleDb = 0.5 * static_cast<double>(kApplyAboveDb);

double releaseStep(double sampleRate) noexcept { return std::exp(-16.666666666666668 / sampleRate); }  // 60 ms
double attackStep(double sampleRate) noexcept { return std::exp(-666.6666666666666 / sampleRate); }    // 1.5 ms

float ceilingOf(float ceilingDb) noexcept {
  // The ceiling is compared in float, so a take whose peak sample is the
  // ceiling's own float value is left alone.
  return static_cast<float>(std::pow(10.0, static_cast<double>(ceilingDb) / 20.0));
}

// The reduction a sample of magnitude d asks for, in dB (0 at or under the ceiling).
inline float requiredDb(float d, float ceiling) noexcept {
  return d > ceiling ? kLog2ToDb * fastLog2(d / ceiling + 1e-15f) + kMarginDb : 0.0f;
}

// Whether a carry of at most `carry` decays under what counts within `count` steps of
// `decay` (each step rounds, which the factor 2 covers); an infinite one never does.
bool decaysAway(double carry, double decay, std::int64_t count) noexcept {
  return std::isfinite(carry) && carry * std::pow(decay, static_cast<double>(count)) * 2.0 < kNegligibleDb;
}

// The release pass over frames first .. first + count - 1 from the state `held`, frame i of
// magnitude magnitude(i): its values into plan (with Planned), the largest magnitude into
// peak (with Peaked); gives the state after the last frame.
template <bool Planned, bool Peaked, class Magnitude>
double releasePass(Magnitude&& magnitude, std::int64_t first, std::int64_t count, double held, double release,
                   float ceiling, float* plan, float& peak) noexcept {
  float largest = peak;
  for (std::int64_t k = 0; k < count; ++k) {
    const float d = magnitude(first + k);
    if constexpr (Peaked) largest = std::max(largest, d);
    held = std::max(static_cast<double>(requiredDb(d, ceiling)), held * release);
    if constexpr (Planned) plan[k] = static_cast<float>(held);
  }
  peak = largest;
  return held;
}

// The attack pass over a block's release plan from `carry` (the state at the first frame
// of the block after), in place; gives the state at the block's first frame.
double attackPass(std::vector<float>& plan, double carry, double attack) noexcept {
  double back = carry;
  for (std::size_t k = plan.size(); k-- > 0;) {
    back = std::max(static_cast<double>(plan[k]), back * attack);
    plan[k] = static_cast<float>(back);
  }
  return back;
}

// The attack state at a block's first frame from no carry, leaving its plan as it is.
double attackStartFromNone(const std::vector<float>& plan, double attack) noexcept {
  double back = 0.0;
  for (std::size_t k = plan.size(); k-- > 0;) back = std::max(static_cast<double>(plan[k]), back * attack);
  return back;
}

// Applies a block's plan to its frames from `first` on.
void applyPlan(const std::vector<float>& plan, float* const* ch, int channels, std::int64_t first) noexcept {
  for (std::size_t k = 0; k < plan.size(); ++k) {
    if (!(plan[k] > kApplyAboveDb)) continue;
    // 10^(-r/20), through exp: the same float gains as pow at less than half the cost.
    const float gain = static_cast<float>(std::exp(static_cast<double>(plan[k]) * kMinusLn10Over20));
    const std::int64_t at = first + static_cast<std::int64_t>(k);
    for (int c = 0; c < channels; ++c) ch[c][at] *= gain;
  }
}

}  // namespace

float limitPeaks(AudioBuffer& audio, float ceilingDb) {
  const int channels = usableChannels(audio);
  if (channels == 0) return 0.0f;
  const std::int64_t frames = static_cast<std::int64_t>(audio.left.size());
  float* ch[2] = {audio.left.data(), channels > 1 ? audio.right.data() : nullptr};

  const float ceiling = ceilingOf(ceilingDb);
  const auto magnitude = [&](std::int64_t i) {
    const float d = std::fabs(ch[0][i]);
    return channels > 1 ? std::max(d, std::fabs(ch[1][i])) : d;
  };
  const double release = releaseStep(audio.sampleRate);
  const double attack = attackStep(audio.sampleRate);

  // The plan is made and applied one block at a time, so that it never needs a value for
  // every frame: each block's release is run from the state at its start and the attack
  // pass runs backwards over it, from the state the block after it hands on, and its gains
  // are applied. Every value is the one a single pass over the whole take gives.
  //
  // Both passes are running maxima of a decaying carry and the block's own values, so a
  // block's states are its states from no carry or the carry decayed step by step,
  // whichever is larger (rounding keeps the order of what it rounds). The blocks are
  // therefore run from no carry side by side, and the carries handed on found from those
  // alone: a carry is followed through its block until it has decayed under half the
  // smallest reduction applied, after which it can raise no applied reduction, here or in
  // any block it reaches, and counts as none.
  const std::int64_t blocks = (frames + kPlanBlock - 1) / kPlanBlock;
  const auto blockSize = [&](std::int64_t b) { return std::min(kPlanBlock, frames - b * kPlanBlock); };
  // The carry a block hands on: its own end state, or the carry it took decayed through
  // it where that is larger and not negligible. A release carry outlives a whole block
  // only at millions of dB, so the bound settles it without the steps.
  const auto handOn = [&](double own, double carry, double decay, std::int64_t count) {
    if (decaysAway(carry, decay, count)) return own;
    for (std::int64_t k = 0; k < count && carry >= kNegligibleDb; ++k) carry *= decay;
    return carry >= kNegligibleDb ? std::max(own, carry) : own;
  };
  std::vector<double> releaseEnd(static_cast<std::size_t>(blocks));
  std::vector<float> blockPeak(static_cast<std::size_t>(blocks));
  forEachChunk(blocks, 1, [&](std::int64_t b, std::int64_t) {
    float peak = 0.0f;
    releaseEnd[static_cast<std::size_t>(b)] =
        releasePass<false, true>(magnitude, b * kPlanBlock, blockSize(b), 0.0, release, ceiling, nullptr, peak);
    blockPeak[static_cast<std::size_t>(b)] = peak;
  });
  float peak = 0.0f;
  for (const float p : blockPeak) peak = std::max(peak, p);
  if (!(peak > ceiling)) return 0.0f;
  std::vector<double> releaseAtStart(static_cast<std::size_t>(blocks), 0.0);
  for (std::int64_t b = 1; b < blocks; ++b) {
    releaseAtStart[static_cast<std::size_t>(b)] = handOn(releaseEnd[static_cast<std::size_t>(b - 1)],
                                                         releaseAtStart[static_cast<std::size_t>(b - 1)], release,
                                                         blockSize(b - 1));
  }

  // A block's plan: its release from the state at its start, then the attack pass from
  // `carry`, the attack state at the first frame of the next block. Gives the attack
  // state at the block's own first frame.
  const auto planBlock = [&](std::int64_t b, double carry, std::vector<float>& plan) {
    const std::int64_t first = b * kPlanBlock;
    const std::int64_t count = std::min(kPlanBlock, frames - first);
    plan.resize(static_cast<std::size_t>(count));
    float unused = 0.0f;  // the peak is found above already
    releasePass<true, false>(magnitude, first, count, releaseAtStart[static_cast<std::size_t>(b)], release, ceiling,
                             plan.data(), unused);
    return attackPass(plan, carry, attack);
  };

  // The attack pass runs backwards: from no carry side by side, then the carries.
  std::vector<double> ownStart(static_cast<std::size_t>(blocks));
  forEachChunk(blocks, 1, [&](std::int64_t b, std::int64_t) {
    std::vector<float> plan;
    ownStart[static_cast<std::size_t>(b)] = planBlock(b, 0.0, plan);
  });
  std::vector<double> carryInto(static_cast<std::size_t>(blocks), 0.0);  // from the block after
  for (std::int64_t b = blocks - 2; b >= 0; --b) {
    carryInto[static_cast<std::size_t>(b)] = handOn(ownStart[static_cast<std::size_t>(b + 1)],
                                                    carryInto[static_cast<std::size_t>(b + 1)], attack,
                                                    blockSize(b + 1));
  }
  forEachChunk(blocks, 1, [&](std::int64_t b, std::int64_t) {
    std::vector<float> plan;
    planBlock(b, carryInto[static_cast<std::size_t>(b)], plan);
    applyPlan(plan, ch, channels, b * kPlanBlock);
  });
  return static_cast<float>(amplitudeToDb(static_cast<double>(peak) / ceiling));
}

PeakLimitInBlocks::PeakLimitInBlocks(float* samples, std::int64_t frames, double sampleRate, float ceilingDb,
                                     float largestMagnitude)
    : x_(samples),
      frames_(std::max<std::int64_t>(frames, 0)),
      blocks_((frames_ + kBlock - 1) / kBlock),
      sampleRate_(sampleRate),
      ceilingDb_(ceilingDb),
      ceiling_(ceilingOf(ceilingDb)),
      release_(releaseStep(sampleRate)),
      attack_(attackStep(sampleRate)) {
  // No attack state exceeds the largest reduction a sample asks for; one that decays
  // under what counts across a whole block leaves the block before it to its own.
  settled_ = decaysAway(static_cast<double>(requiredDb(largestMagnitude, ceiling_)) + 1.0, attack_, kBlock);
}

std::int64_t PeakLimitInBlocks::add(std::int64_t b) {
  if (!settled_ || b != added_ || b >= blocks_) return limited_ * kBlock;
  std::vector<float>& plan = plans_[b % 2];
  const std::int64_t first = b * kBlock;
  const std::int64_t count = std::min(kBlock, frames_ - first);
  plan.resize(static_cast<std::size_t>(count));
  // The release pass runs on from where the block before left it.
  const float* x = x_;
  held_ = releasePass<true, true>([x](std::int64_t i) { return std::fabs(x[i]); }, first, count, held_, release_,
                                  ceiling_, plan.data(), peak_);
  ++added_;
  if (b > 0) {
    // This block, a whole one or the last, settles the carry into the one before.
    const double carry = attackStartFromNone(plan, attack_);
    std::vector<float>& before = plans_[(b - 1) % 2];
    attackPass(before, carry, attack_);
    float* ch[1] = {x_};
    applyPlan(before, ch, 1, (b - 1) * kBlock);
    limited_ = b;
  }
  return limited_ * kBlock;
}

float PeakLimitInBlocks::finish() {
  if (!settled_) {
    AudioBuffer whole;
    whole.sampleRate = sampleRate_;
    whole.channels = 1;
    whole.left.assign(x_, x_ + frames_);
    const float reduction = limitPeaks(whole, ceilingDb_);
    std::copy(whole.left.begin(), whole.left.end(), x_);
    limited_ = blocks_;
    return reduction;
  }
  if (added_ == blocks_ && limited_ < blocks_ && blocks_ > 0) {
    std::vector<float>& last = plans_[(blocks_ - 1) % 2];
    attackPass(last, 0.0, attack_);
    float* ch[1] = {x_};
    applyPlan(last, ch, 1, (blocks_ - 1) * kBlock);
    limited_ = blocks_;
  }
  if (!(peak_ > ceiling_)) return 0.0f;
  return static_cast<float>(amplitudeToDb(static_cast<double>(peak_) / ceiling_));
}

AudioBuffer& copyAudio(AudioBuffer& target, const AudioBuffer& source) {
  if (&target == &source) return target;
  target.sampleRate = source.sampleRate;
  target.channels = source.channels;
  target.left.assign(source.left.begin(), source.left.end());
  target.right.assign(source.right.begin(), source.right.end());
  return target;
}

}  // namespace zd::prep
