#pragma once
// Band envelopes on the control grid: the level meter of the prepare stages
// (a state-variable low-, band- or high-pass, or none; the mean square per grid
// point; a forward and backward one-pole; dB), and the "S" vs voice figure of
// the report built on it.
//
// Threads: bandEnvelope(s) run their bands side by side as a pipeline over fixed
// chunks in the caller's arena (zuzo/measure/WorkSplit.hpp), so the bits do not
// depend on the number of threads; they allocate only their outputs and working
// vectors.
#include <cstdint>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/VoiceTrack.hpp"

namespace zd::prep {

// Filter kinds of bandEnvelope; any other kind measures the signal unfiltered.
enum EnvelopeKind : int { kEnvelopeLow = 0, kEnvelopeBand = 1, kEnvelopeHigh = 2, kEnvelopeNone = 3 };

// out gets grid.points values in dB: the mean square of the filtered signal over
// each run of grid.hop samples from the start (a short last run by its own
// count), smoothed by smoothCurve over smoothingMs when that is positive. Order
// 2 or more cascades two identical filter stages; the band output is 0 dB at
// the centre.
void bandEnvelope(const std::vector<float>& mono, const CurveGrid& grid, int kind, int order,
                  std::vector<float>& out, double sampleRate, double frequencyHz, double q, float smoothingMs);

// One band of bandEnvelopes, with the meaning of bandEnvelope's arguments.
struct EnvelopeBand {
  int kind = kEnvelopeNone;
  int order = 1;
  double frequencyHz = 1000.0;
  double q = 0.7071;
  float smoothingMs = 0.0f;
};

// Two bandEnvelope calls on the same signal in one pass over it: each output equals its
// own bandEnvelope call exactly. The two filters' recursions are independent, so running
// them side by side costs little more than one.
void bandEnvelopes(const std::vector<float>& mono, const CurveGrid& grid, double sampleRate, const EnvelopeBand& a,
                   std::vector<float>& outA, const EnvelopeBand& b, std::vector<float>& outB);

// The band meter of bandEnvelope(s) fed a chunk at a time, so that it can run as stages of
// a pipeline behind the stage that writes its input. Each band is one stage: its filters,
// its mean squares and the forward pass of its smoothing, each a recursion that goes on
// from where the chunk before left it; finish runs the backward pass and the dB. Fed every
// chunk of the signal in order, each output equals its own bandEnvelope call exactly.
class BandEnvelopeMeter {
 public:
  // Measures a signal of `length` samples into outA (and outB when b is given); the
  // outputs are sized here and must outlive the meter.
  BandEnvelopeMeter(std::int64_t length, const CurveGrid& grid, double sampleRate, const EnvelopeBand& a,
                    std::vector<float>& outA, const EnvelopeBand* b = nullptr, std::vector<float>* outB = nullptr);
  BandEnvelopeMeter(const BandEnvelopeMeter&) = delete;  // its stages point into it
  BandEnvelopeMeter& operator=(const BandEnvelopeMeter&) = delete;

  // 1 or 2; 0 when the grid has no points.
  int stages() const noexcept { return stages_; }
  // Stage `stage` takes samples[begin, end) of the signal; each stage must get the
  // chunks in order, one after another, and all of them.
  void run(int stage, const float* samples, std::int64_t begin, std::int64_t end) noexcept;
  // After every stage is done with the last chunk.
  void finish();

  // The pipeline chunk of the meter and of the stages that feed it.
  static constexpr std::int64_t kChunk = 65536;

  struct Band {
    int kind = kEnvelopeNone;
    bool cascade = false;
    StateVariableFilter first;
    StateVariableFilter second;
    double sum = 0.0;
    bool smooth = false;
    double alpha = 0.0;
    double level = 0.0;         // the forward pass's state
    float* out = nullptr;
  };
  // The band or two bands of one stage, and where its run over the grid stands.
  struct Lanes {
    Band* a = nullptr;
    Band* b = nullptr;
    std::int64_t count = 0;    // samples in the current grid run
    std::int64_t written = 0;  // points done
  };

 private:
  Band bands_[2];
  Lanes lanes_[2];
  int stages_ = 0;
  std::int64_t length_ = 0;
  std::int64_t hop_ = 1;
  std::int64_t points_ = 0;
};

// The split between voice and sibilance band: 0.62 of the sibilance frequency
// (the analysis's when it found more than 2 sibilant frames, else 6500 Hz, and
// at most 0.4 of the rate), kept within 2800 Hz .. 0.35 of the rate.
double sibilanceSplitHz(const analysis::TakeAnalysis& analysis, double sampleRate);

// The 75th percentile of the sibilance band over the sibilant voice-region
// frames minus the median overall level of the voiced frames, in dB; 0 when
// half the rate is under 5 kHz or with fewer than 3 sibilant or 10 voiced frames.
float measureSibilance(const analysis::TakeAnalysis& analysis, const std::vector<float>& mono,
                       const CurveGrid& grid, const VoiceTrack& track, double sampleRate);
// measureSibilance in two steps, for a caller that feeds the meter itself: whether the
// rate and grid let it measure anything, the meter's two bands (the sibilance band and
// the overall level), and the figure from the two envelopes the meter gives.
bool sibilanceMeasurable(const CurveGrid& grid, double sampleRate) noexcept;
EnvelopeBand sibilanceBand(const analysis::TakeAnalysis& analysis, double sampleRate);
EnvelopeBand sibilanceOverall() noexcept;
float sibilanceOverVoice(const std::vector<float>& band, const std::vector<float>& overall,
                         const CurveGrid& grid, const VoiceTrack& track);

}  // namespace zd::prep
