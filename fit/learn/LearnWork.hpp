#pragma once
// The pure decisions of learning from a take: which (genre, target) chains a build fits and in
// what order, where the take's most vocal excerpt lies, and which sentence refuses a take the
// analysis found no voice in.
//
// Threads: pure functions of their arguments.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::fit {

// One chain of a build: genre 0..4 (the genre profile's row) and target 0 (the genre's style
// curve) or 1 (the captured reference). It is stored in learned slot genre x 2 + target.
struct LearnJob {
  int32_t genre = 0;
  int32_t target = 0;

  constexpr int slot() const noexcept { return genre * 2 + target; }
  friend constexpr bool operator==(const LearnJob&, const LearnJob&) = default;
};

// The jobs of one build in the order they run: at most every genre with both targets.
struct WorkList {
  static constexpr int kMaxJobs = 10;
  LearnJob jobs[kMaxJobs] = {};
  int count = 0;
};

// The target the user hears: the reference (1) when the Target control asks for it and a
// reference exists, or when the build refits only the reference's chains; else 0.
int currentTarget(bool targetControlOn, bool haveReference, bool referenceOnly) noexcept;

// The current genre and target first (left out when its target is the reference and none
// exists); unless referenceOnly, the current genre's style chain and then every genre's; with a
// reference, every genre's reference chain. No pair twice.
WorkList buildWorkList(int genre, int target, bool haveReference, bool referenceOnly) noexcept;

// The part of a take the user hears as its excerpt, in samples of the take.
struct Excerpt {
  int64_t start = 0;
  int64_t length = 0;
};

// The first window of at most 6 s with the strictly most sounding vocal frames (Voiced, Sibilant
// or Unvoiced), tried every 4 analysis hops from the start while it fits inside the take. A take
// of 6 s or less, or one without frame classes, is its own excerpt from 0.
Excerpt findExcerpt(int64_t count, double rate, const std::vector<uint8_t>& frameClasses, int32_t hop) noexcept;

// The status sentence for a take whose analysis is not valid: one that sounds for at least
// kPitchlessSeconds but holds too few pitched frames is whispered or unvoiced, and is told so;
// any other has too little vocal.
inline constexpr float kPitchlessSeconds = 5.0f;
// Whether such a take is refused as whispered or unvoiced (it sounds long enough).
bool refusedAsPitchless(const analysis::TakeAnalysis& analysis) noexcept;
const char* refusedTakeText(const analysis::TakeAnalysis& analysis) noexcept;

}  // namespace zd::fit
