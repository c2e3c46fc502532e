/*
 * Measures how loud a voice is and how its energy spreads over frequency bands. feed collects the
 * power of the mid signal and of each band; at the end of a block endBlock updates the noise floor
 * and decides whether the block holds voice. Only voice blocks reach countVoiceBlock, which
 * updates the running means and derives the level, profile and duration from them. The resulting
 * level goes back into the floor tracker with the next block.
 */
#include "suite/input/VoiceMeter.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zd::suite {

namespace {

// The damping of each band's stages (Q 1.05, 1.05, 0.67, 1.05, 1.68, 1.71).
constexpr double kDamping[kVoiceBands] = {0.952381, 0.952381, 1.4925373, 0.952381, 0.5952381, 0.5847953};

constexpr float kVoiceOverFloorDb = 12.0f;
constexpr float kVoiceUnderPeakDb = 40.0f;
constexpr float kEarlyVoiceDb = -60.0f;       // before the floor settles
constexpr float kEarlyVoiceUnderPeakDb = 25.0f;
constexpr int64_t kMeanBlocks = 1500;         // the running means' longest memory

// Sets up a state-variable band-pass; the tangent makes up for the frequency warping of the
// digital filter. The centre is held between 5 Hz and 0.42 of the rate, below the point where the
// tangent runs off to infinity.
void designStage(SvfBandPass& s, double centre, double k, double rate) {
  double f = std::min(centre, 0.42 * rate);
  if (f < 5.0) f = 5.0;
  const double g = std::tan(3.14159265358979323846 * f / rate);
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  s.g = static_cast<float>(g);
  s.k = static_cast<float>(k);
  s.a1 = static_cast<float>(a1);
  s.a2 = static_cast<float>(a2);
  s.a3 = static_cast<float>(g * a2);
  s.clear();
}

}  // namespace

// Restarts the filters, the open block and the floor's minima. The voice means, the block count
// and a settled floor estimate stay.
void VoiceMeter::prepare(double rate) noexcept {
  sampleRate = rate;
  blockLength = std::max(32, static_cast<int32_t>(0.02 * rate));
  for (int b = 0; b < kVoiceBands; ++b) {
    for (SvfBandPass& s : stages[b]) designStage(s, kVoiceBandCentres[b], kDamping[b], rate);
  }
  floor.restart(kVoiceFloorRule);
  blockSamples = 0;
  std::fill(std::begin(sums), std::end(sums), 0.0);
}

// Drops only the filter states and the open block, so what was learned about the voice and the
// floor survives.
void VoiceMeter::reset() noexcept {
  for (auto& band : stages) {
    for (SvfBandPass& s : band) s.clear();
  }
  blockSamples = 0;
  std::fill(std::begin(sums), std::end(sums), 0.0);
}

void VoiceMeter::feed(const float* left, const float* right, int frames) noexcept {
  for (int i = 0; i < frames; ++i) {
    const float mid = (left[i] + right[i]) / 2.0f;
    // Index 0 holds the whole mid signal, so band b is stored at b + 1 here and in the means.
    sums[0] += static_cast<double>(mid) * mid;
    for (int b = 0; b < kVoiceBands; ++b) {
      // Each stage returns k x its band output: the second stage's input and the band's output.
      const float y = stages[b][1].step(stages[b][0].step(mid));
      sums[b + 1] += static_cast<double>(y) * y;
    }
    if (++blockSamples >= blockLength) endBlock();
  }
}

void VoiceMeter::endBlock() noexcept {
  double blockMeans[kSums];
  for (int s = 0; s < kSums; ++s) {
    blockMeans[s] = sums[s] / blockSamples;
    sums[s] = 0.0;
  }
  blockSamples = 0;
  const float level = static_cast<float>(10.0 * std::log10(std::max(1e-30, blockMeans[0])));
  // The voice level counts as known once one voice block was seen; it comes from earlier blocks,
  // since this one is not judged yet.
  const NoiseFloorTracker::Outcome outcome = floor.update(level, voiceBlocks > 0, voiceLevel);
  switch (outcome) {
    case NoiseFloorTracker::Outcome::silent:
      return;
    case NoiseFloorTracker::Outcome::waiting:
      // Without a settled floor, only fixed and peak-related limits can separate voice from noise,
      // so the peak distance is stricter than below.
      if (level > kEarlyVoiceDb && level > floor.peakFollower - kEarlyVoiceUnderPeakDb) countVoiceBlock(blockMeans);
      return;
    case NoiseFloorTracker::Outcome::settled:
      // With a floor of -60 dB and a peak of -10 dB the limits are -48 and -50 dB, so the block
      // has to exceed -48 dB.
      if (level > floor.estimate + kVoiceOverFloorDb && level > floor.peakFollower - kVoiceUnderPeakDb) {
        countVoiceBlock(blockMeans);
      }
      return;
  }
}

void VoiceMeter::countVoiceBlock(const double* blockMeans) noexcept {
  ++voiceBlocks;
  // Up to 1500 blocks this is the plain average of all voice blocks. After that each new block
  // weighs 1/1500, so the means keep following a changing voice; that is about 30 seconds of 20 ms
  // blocks.
  const double k = 1.0 / static_cast<double>(std::min(voiceBlocks, kMeanBlocks));
  for (int s = 0; s < kSums; ++s) means[s] += (blockMeans[s] - means[s]) * k;
  voiceSeconds = static_cast<float>(static_cast<double>(blockLength) * static_cast<double>(voiceBlocks) / sampleRate);
  voiceLevel = static_cast<float>(10.0 * std::log10(std::max(1e-30, means[0])));
  for (int b = 0; b < kVoiceBands; ++b) {
    // Relative to the overall voice level, so the profile describes the tone and not the loudness.
    profile[b] = static_cast<float>(10.0 * std::log10(std::max(1e-30, means[b + 1]))) - voiceLevel;
  }
}

}  // namespace zd::suite
