#pragma once
// The loudness measures the master's loudness targeting searches with: the gated loudness of
// a list of excerpts, the loudness after the output gain and the limiter of excerpts already
// rendered up to the glue stage, and the prediction of the whole song's loudness after the
// master from those renders and the song's measured loudness distribution.
//
// Threads: pure functions of their arguments, on the calling thread. Each allocates its
// limiter's buffers and a scratch chunk; a failed allocation propagates (std::bad_alloc) and
// releases what was taken.
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/dynamics/Limiter.hpp"
#include "master/ChainSettings.hpp"
#include "master/Measurement.hpp"
#include "master/Records.hpp"

namespace zd {
class LoudnessMeter;
}

namespace zd::master {

// Where a render's limited excerpts go, shaped as the rendered ones, with the gain they were
// limited at: the search keeps its last render, so that a master at that gain needs no
// render of its own.
struct PassOutput {
  std::vector<Excerpt> limited;
  float gainDb = 0.0f;
  bool held = false;  // limited holds a whole render at gainDb
  float largestReductionDb = 0.0f;  // the limiter's largest reduction in that render, dB
};

// What the gain search hands the measures. Excerpts hold equally long left and right
// channels.
struct TargetingContext {
  double sampleRate;
  int lookahead;                         // of the master's limiter: max(8, lround(0.003 fs)) samples
  const ChainSettings& settings;         // limiter switch, ceiling, release, auto release, knee
  const std::vector<Excerpt>& rendered;  // the excerpts through the chain up to the glue stage
  bool wholeSong;                        // the one excerpt is the whole song: no prediction
  float preLimiterLufs;                  // Lpre: the gated loudness of rendered
  const Measurement& measured;           // its loudness distribution, for the prediction
  float loudnessChange;                  // Lpre minus the loudness of the unrendered excerpts
  PassOutput* output = nullptr;          // each render's limited excerpts, when not null
};

// Every excerpt's two channels, one after the other, through one BS.1770 meter: the gated
// loudness (LUFS, −70 with no block), and with truePeak the largest true peak in dBTP.
float integratedLoudness(const std::vector<Excerpt>& excerpts, float* truePeak, double sampleRate);

// integratedLoudness without the true peak, of one excerpt fed to it piece by piece in order
// (the same samples through the same meter, so the same figure).
class RunningLoudness {
 public:
  explicit RunningLoudness(double sampleRate);
  ~RunningLoudness();
  RunningLoudness(const RunningLoudness&) = delete;
  RunningLoudness& operator=(const RunningLoudness&) = delete;
  // A null right is one channel counted twice, as a mono excerpt is.
  void feed(const float* left, const float* right, std::int64_t frames) noexcept;
  float lufs() const;

 private:
  std::unique_ptr<LoudnessMeter> meter_;
};

// The rendered excerpts times the gain through a limiter set as the master engine sets its
// own (reset at each excerpt) into one meter: the gated loudness after the master; the true
// peak (dBTP) and the reduction at the loudest moments (dB: the largest of 4096-frame chunks,
// the top 1 % of the chunks left out) into the outputs that are not null. The limiter runs
// through the excerpts in order while the meter reads the stretch it finished before, the
// loudness in order and the true peak in fixed chunks side by side (in the arena of the
// preparation's threads): the figures are those of one meter fed frame by frame, on any
// number of threads.
float renderAndMeasure(const TargetingContext& context, float* truePeakOut, float* reductionOut, float gainDb);

// The song's loudness after the master at this gain. For a whole song the rendered loudness
// itself; otherwise the song's loudness distribution moved through the master bin by bin,
// each bin losing what the limiter takes at its distance below the rendered loud moments
// (measured at the gain and 4 and 8 dB under it). The outputs are those of the render at the
// gain itself.
float predictLoudness(const TargetingContext& context, float* truePeakOut, float* reductionOut, float gainDb);

}  // namespace zd::master

namespace zd {

// Releases the buffers of a limiter built for the targeting's renders; it must be prepared
// again before it processes. renderAndMeasure runs it on every way out.
void destroyLimiterTargetState(Limiter& limiter) noexcept;

}  // namespace zd
