#pragma once
// The tone loop's decisions, apart from the fit and the check they drive: which pass is kept,
// when the loop stops, and how the per-point corrections add up from pass to pass. A pass
// runner does the fitting and checking, so the rules run alike with the real pipeline and with
// scripted misses.
//
// Threads: runs on the caller's thread; the runner is called from it.
#include <vector>

#include "chain/Settings.hpp"
#include "dsp/filters/ThirdOctaveCurve.hpp"

namespace zd::fit {

// The two halves of one pass.
class ToneLoopRunner {
 public:
  virtual ~ToneLoopRunner() = default;
  // Fits block with the make-up carry and the tone offsets (null: none) and renders the take
  // through it into output. False when the loop must end now (a raised stop flag).
  virtual bool fit(chain::Settings& block, float makeupCarry, const float* toneOffsets,
                   std::vector<float>& output) = 0;
  // Checks output against the target; may change block; fills corrections and returns the miss.
  virtual float check(chain::Settings& block, const std::vector<float>& output,
                      float (&corrections)[kThirdOctavePoints]) = 0;
  // The loop is about to return the block of its fit number `fit` (0 the first): what the
  // runner went on fitting beside the loop for the other fits is not wanted.
  virtual void kept(int fit) { (void)fit; }
};

// The pass count of a loop asked for 0 passes.
inline constexpr int kToneLoopPasses = 3;

// Accumulated corrections stay within this many dB per point.
inline constexpr float kToneLoopCorrectionLimit = 9.0f;
// A corrected pass is kept when it misses by at most this much more than the best so far.
inline constexpr float kToneLoopTolerance = 0.05f;

// What the kept pass was fitted with, the make-up carry and the tone offsets (none on the
// first), and the corrections its check asked for.
struct ToneLoopStart {
  float carry = 0.0f;
  bool hasOffsets = false;
  float offsets[kThirdOctavePoints] = {};
  float checked[kThirdOctavePoints] = {};
};

// An intent pass whose move misses the intent by more than this (rms over the points the check
// measured) is fitted once more with its shortfall added to the offsets.
inline constexpr float kIntentShortfallLimit = 0.25f;

// Runs the first fit (no tone offsets) and up to passes - 1 corrected ones (passes: 0 or less
// for kToneLoopPasses) into out, keeping the best pass's block (S[470] its number, S[471] its
// miss) and its output in kept, and what it was fitted with in keptStart when that is not null.
// A corrected pass's tone offsets are the corrections added up so far; the intent is not among
// them, because the fit adds it beyond its own limits, and the runner's check holds the output
// to the target with the intent. The runner hears which fit's block is kept before the loop
// returns true. Returns false when the runner stopped the loop; out and kept must then be
// dropped.
bool runToneLoop(chain::Settings& out, std::vector<float>& kept, int passes, ToneLoopRunner& runner,
                 ToneLoopStart* keptStart = nullptr);

// The intent's pass: fits again from what the kept pass was fitted with, through a runner that
// fits and checks with the intent, and keeps that block and output whatever it misses (the
// intent is what was asked for): S[470] stays the kept pass's number, S[471] becomes the new
// miss. The check's corrections less the kept pass's are what the move fell short of the
// intent; past kIntentShortfallLimit one more fit adds them to the offsets, kept when it falls
// shorter. The runner hears which of its fits is kept before the pass returns true. Returns
// false when the runner stopped; out and kept must then be dropped.
bool runIntentPass(chain::Settings& out, std::vector<float>& kept, const ToneLoopStart& start,
                   ToneLoopRunner& intended);

}  // namespace zd::fit
