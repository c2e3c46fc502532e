#pragma once
// Timing a take (a double, harmony or ad-lib) to the loaded lead vocal: describe the
// take in the lead's units, match the two by banded dynamic programming, smooth and
// refine the per-frame shift, rate the fit and render the take along the shift.
//
// Threads: runs on the Vora worker. The progress view is narrowed to the steps (the
// description the first quarter, the match 0.25 to 0.65, the render the rest); its flags
// are polled inside each step. A cancelled alignment returns false with an empty
// message. std::bad_alloc propagates; the runner turns it into its own sentence and
// keeps the unaligned take, as it does after any failure.
#include <string>

#include "zuzo/AudioBuffer.hpp"
#include "zuzo/VoraSettings.hpp"
#include "zuzo/align/AlignMatch.hpp"
#include "zuzo/align/AlignProfile.hpp"
#include "zuzo/align/AlignRender.hpp"

namespace zd::prep {

// Shifts in ms; positive shifts are the take behind the lead.
struct AlignStats {
  bool aligned = false;           // the aligned take was rendered
  float largestShiftMs = 0.0f;    // largest |shift| over the matched frames
  float medianShiftMs = 0.0f;     // the sorted |shift| at index count/2 over the matched frames
  float largestBehindMs = 0.0f;   // largest positive shift of a matched frame, 0 when none
  float largestAheadMs = 0.0f;    // largest negative shift of a matched frame, as a positive number
  float largestJump = 0.0f;       // 100 x the largest shift change between neighbouring frames (% stretch)
  float fit = 0.0f;               // 0..1
  int matchedFrames = 0;          // lead frames whose matched pair is active on both sides
  float leadSeconds = 0.0f;       // lead frames x 0.01
  float takeSeconds = 0.0f;       // take samples / take rate
};

// The band of the match in frames for a largest shift in seconds: never under 10.
int alignBandFrames(float largestShiftSeconds) noexcept;

// Writes the aligned take into `aligned` and the figures into `stats`. On failure
// `message` holds one of the alignment sentences, or stays empty when the progress
// view's cancel or stop flag is raised.
bool alignTakeToLead(const AlignProfile& lead, const LeadStats& leadStats, const AudioBuffer& take,
                     AudioBuffer& aligned, AlignStats& stats, std::string& message, float largestShiftSeconds,
                     const Progress& progress);

}  // namespace zd::prep
