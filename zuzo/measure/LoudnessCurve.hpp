#pragma once
// The loudness curve of a take on the voice track's 10 ms frames: a short-term
// K-weighted loudness per frame and two running medians that follow the voice
// inside each phrase (syllable scale and phrase scale), with the take's
// reference level and the syllable and phrase spreads the report shows.
//
// Threads: plain functions on the caller's thread; each allocates only its own
// working vectors and keeps nothing between calls.
#include <cstdint>
#include <vector>

#include "dsp/loudness/KWeighting.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace zd::prep {

// The three vectors hold the track's frameCount values; -120 marks a frame
// outside the phrases in the two level curves. The scalars keep what the caller
// set when too few frames qualify.
struct LoudnessCurve {
  std::vector<float> momentaryDb;      // short-term loudness, LUFS scale
  std::vector<float> syllableLevelDb;  // syllable-scale level inside phrases
  std::vector<float> phraseLevelDb;    // phrase-scale level inside phrases
  float referenceLevelDb = -20.0f;     // median phrase level over the voiced phrase frames
  float syllableSpreadDb = 0.0f;       // 90th - 10th percentile of momentaryDb there
  float phraseSpreadDb = 0.0f;         // 90th - 10th percentile of the phrases' mean loudness
};

// Fills the curve from the mono signal the track was built on. A track of fewer
// than 4 frames leaves -120 everywhere and the scalars unchanged.
void loudnessCurve(const std::vector<float>& mono, const VoiceTrack& track, LoudnessCurve& curve,
                   double sampleRate);

// The K-weighted mean square of every frame of `hop` samples of a signal of `length`
// samples, the filter running on across frames, taken in pieces in order: add(x, begin,
// end) with x holding samples begin .. end - 1, each piece starting where the last ended.
// So the frames can be read as the signal is made (or read back), one piece at a time.
class FrameMeanSquares {
 public:
  FrameMeanSquares(std::int64_t frames, std::int64_t hop, std::int64_t length, double sampleRate);
  void add(const float* samples, std::int64_t begin, std::int64_t end) noexcept;
  // The frames' mean squares once the whole signal is in (the meter is spent).
  std::vector<double> take();

 private:
  void closeFrame() noexcept;

  std::int64_t frames_;
  std::int64_t hop_;
  std::int64_t length_;
  KWeighting weighting_;
  std::vector<double> meanSquares_;
  std::int64_t frame_ = 0;     // the frame being summed
  std::int64_t frameEnd_ = 0;  // one past its last sample
  double sum_ = 0.0;
};

// loudnessCurve of a signal whose frames' mean squares (FrameMeanSquares of the track's
// frames and hop) are in already.
void loudnessCurveOfFrames(const std::vector<double>& meanSquares, const VoiceTrack& track, LoudnessCurve& curve);

// out[i] = the largest of values[max(0, i - back) .. min(n - 1, i + ahead)], in
// one linear pass.
void slidingMax(const std::vector<float>& values, int back, int ahead, std::vector<float>& out);

// A running median of the curve's momentaryDb inside each phrase, taken at
// anchors every max(1, halfWindow / 30) frames over the phrase's voiced frames
// (its voice-region frames when it has 2 or fewer voiced), interpolated between
// anchors and smoothed by a Gaussian of sigma frames within the phrase. Frames
// outside every phrase hold fill.
void phraseLevelCurve(const LoudnessCurve& curve, const VoiceTrack& track, int halfWindow,
                      std::vector<float>& out, float sigma, float fill);

}  // namespace zd::prep
