#pragma once
// The musical key and tuning of a sung passage: the pitch of the samples is tracked, the
// stable notes are folded into twelve pitch classes after the tuning offset (a circular mean
// of the notes' fractions) is taken out, and the key whose major or minor profile correlates
// best with the pitch classes wins.
//
// Threads: pure functions without shared or static state. estimateKey allocates its pitch
// detector and its note list; an allocation failure reaches the caller.
#include <array>
#include <cstdint>

#include "analysis/KeyProfiles.hpp"

namespace zd::analysis {

// Copied whole. The default is what an estimate that cannot be made returns.
struct KeyEstimate {
  int32_t tonic = 0;            // 0 = C, 1 = C sharp, ... 11 = B
  int32_t mode = 1;             // 1 major, 2 minor
  float confidence = 0.0f;      // 0..1
  float tuningCents = 0.0f;     // offset of the voice's tuning from A = 440 Hz, -50..+50
  std::array<float, 12> chroma{};  // share of the stable notes per pitch class (0 = C)
  float pitchedSeconds = 0.0f;  // seconds of audio in which the detector found a pitch
};

constexpr int32_t kMajorMode = 1;
constexpr int32_t kMinorMode = 2;

// The best of the 24 candidates and the runner-up among the others.
struct KeyChoice {
  int32_t tonic = 0;
  int32_t mode = kMajorMode;
  double best = 0.0;
  double second = 0.0;
  float confidence = 0.0f;  // clamp(0.2 best + 2.5 (best - second), 0, 1)
};

// Pearson correlation of `chroma` with `profile` turned so that its tonic lands on pitch class
// `tonic` (0..11); 0 when either has no variance.
double keyCorrelation(const std::array<double, 12>& chroma, const KeyProfile& profile, int32_t tonic);

// Picks from the candidates' correlations in the order C major, C minor, C sharp major, ...
// B minor (index 2 tonic + mode - 1). Only a strictly greater value displaces the best or the
// runner-up, so an exact tie keeps the earlier candidate.
KeyChoice chooseKey(const std::array<double, 24>& correlations);

// The estimate of `count` mono samples at `sampleRate`.
KeyEstimate estimateKey(const float* samples, int64_t count, double sampleRate);

}  // namespace zd::analysis
