/*
 * Turns a build request into an ordered list of distinct jobs, finds a take's excerpt by sliding a
 * window over its frame classes, and picks the refusal sentence. The order of the add calls is the
 * order of the jobs, because a pair already listed keeps its earlier place. The functions share no
 * state.
 */
#include "fit/learn/LearnWork.hpp"

#include <algorithm>

#include "analysis/TakeAnalysis.hpp"
#include "fit/Texts.hpp"
#include "fit/presets/GenreProfiles.hpp"

namespace zd::fit {

namespace {

constexpr double kExcerptSeconds = 6.0;
constexpr int64_t kExcerptStepHops = 4;

void add(WorkList& list, LearnJob job) noexcept {
  for (int i = 0; i < list.count; ++i) {
    if (list.jobs[i] == job) return;
  }
  if (list.count < WorkList::kMaxJobs) list.jobs[list.count++] = job;
}

bool sounding(uint8_t frameClass) noexcept {
  using analysis::FrameClass;
  using analysis::classByte;
  return frameClass == classByte(FrameClass::Voiced) || frameClass == classByte(FrameClass::Sibilant) ||
         frameClass == classByte(FrameClass::Unvoiced);
}

}  // namespace

int currentTarget(bool targetControlOn, bool haveReference, bool referenceOnly) noexcept {
  return (targetControlOn && haveReference) || referenceOnly ? 1 : 0;
}

WorkList buildWorkList(int genre, int target, bool haveReference, bool referenceOnly) noexcept {
  WorkList list;
  // With genre 2, target 1 and a reference, the list becomes (2,1), (2,0), (0,0), (1,0), (3,0),
  // (4,0), then (0,1), (1,1), (3,1), (4,1). Target 1 with referenceOnly but no reference gives an
  // empty list.
  if (target != 1 || haveReference) add(list, {genre, target});
  if (!referenceOnly) {
    add(list, {genre, 0});
    for (int g = 0; g < kGenreCount; ++g) add(list, {g, 0});
  }
  if (haveReference) {
    for (int g = 0; g < kGenreCount; ++g) add(list, {g, 1});
  }
  return list;
}

Excerpt findExcerpt(int64_t count, double rate, const std::vector<uint8_t>& frameClasses, int32_t hop) noexcept {
  Excerpt excerpt;
  excerpt.length = std::max<int64_t>(0, std::min(count, static_cast<int64_t>(kExcerptSeconds * rate)));
  if (count <= excerpt.length || frameClasses.empty() || hop <= 0 || excerpt.length <= 0) return excerpt;

  const auto frames = static_cast<int64_t>(frameClasses.size());
  const int64_t step = kExcerptStepHops * hop;
  // Starting below zero lets the first window win even when nothing sounds, so the excerpt then
  // starts at 0.
  int64_t best = -1;
  for (int64_t start = 0; start + excerpt.length <= count; start += step) {
    // Capped because the class list may end before the take does.
    const int64_t end = std::min(frames, (start + excerpt.length) / hop);
    int64_t heard = 0;
    for (int64_t f = start / hop; f < end; ++f) heard += sounding(frameClasses[static_cast<size_t>(f)]) ? 1 : 0;
    if (heard > best) {
      best = heard;
      excerpt.start = start;
    }
  }
  return excerpt;
}

bool refusedAsPitchless(const analysis::TakeAnalysis& analysis) noexcept {
  return analysis.soundingSeconds >= kPitchlessSeconds;
}

const char* refusedTakeText(const analysis::TakeAnalysis& analysis) noexcept {
  return refusedAsPitchless(analysis) ? texts::kNoPitchedVoice : texts::kNoVocalDetected;
}

}  // namespace zd::fit
