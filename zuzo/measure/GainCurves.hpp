#pragma once
// Gain curves of the prepare pipeline: the control grid they live on, three
// smoothers, and the broadband and band-limited appliers.
//
// A curve holds one dB value per grid point. Point j stands for the samples
// around j*hop + hop/2: the first hop/2 samples take point 0's gain, the gain
// then ramps linearly from point to point over hop samples each, and the
// samples after the last point's centre keep the last gain. dB turn into gain
// once per point through zd::fastPow2CurveOrder, the order these curves were
// tuned with.
//
// Plain functions on the caller's thread, but for applyBandGain, whose passes run
// as a pipeline over fixed chunks in the caller's arena (zuzo/measure/WorkSplit.hpp)
// with the same bits on any number of threads. They allocate only working lists:
// the point gains of the broadband applier and of applyBandGainCurve, the passes'
// states of applyBandGain and its per-pass curve on a grid without a hop.
#include <cstdint>
#include <memory>
#include <vector>

#include "zuzo/AudioBuffer.hpp"

namespace zd::prep {

// About 6000 points per second whatever the sample rate.
struct CurveGrid {
  std::int32_t hop = 1;       // samples per point: max(1, lround(rate / 6000))
  std::int64_t frames = 0;    // samples per channel of the take
  std::int64_t points = 0;    // ceil(frames / hop)
  double rate = 0.0;          // points per second: sample rate / hop

  static CurveGrid forTake(double sampleRate, std::int64_t frames) noexcept;
};

// Gaussian smoothing over elements (sigma in elements), optionally weighted per
// element (a missing weight counts as 1). Nothing changes for sigma <= 0.05 or
// fewer than two values. Every output comes from the unsmoothed input.
void smoothLevels(std::vector<float>& values, const std::vector<float>* weights, float sigma);

// A one-pole run forwards and then backwards: symmetric smoothing without delay.
// Nothing changes for timeMs <= 0.
void smoothCurve(std::vector<float>& curve, float timeMs, double rate);
// smoothCurve on two curves at once, each exactly as alone; their two recursions run side
// by side in one loop when the curves are equally long.
void smoothCurves(std::vector<float>& a, float timeMsA, std::vector<float>& b, float timeMsB, double rate);

// Peak hold for curves of cut amounts (0 or positive dB): after a peak the value
// falls back with the release time, before it the value rises with the attack
// time. No value ever drops below its input.
void smoothAttackRelease(std::vector<float>& curve, float attackMs, float releaseMs, double rate);

// Multiplies one channel by the curve. With skipUnity set, stretches whose ends
// are both exactly 0 dB are left untouched.
void applyGainCurve(const std::vector<float>& curve, const CurveGrid& grid, int skipUnity,
                    std::vector<float>& samples);

// The same, for the pipeline's mono analysis copy (0 dB stretches untouched).
void applyGainCurveMono(const std::vector<float>& curve, const CurveGrid& grid, std::vector<float>& mono);

// applyGainCurve with skipUnity on every channel, then on mono when it is given.
void applyGainCurves(AudioBuffer& audio, std::vector<float>* mono, const std::vector<float>& curve,
                     const CurveGrid& grid);

// The trapezoidal state-variable filter, in double: per input x it gives low
// (lp), band (k * bp, 0 dB at the centre) and high (x - k * bp - lp).
struct StateVariableFilter {
  double k = 1.0;
  double a1 = 0.0;
  double a2 = 0.0;
  double a3 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;

  // The corner is kept within 5 Hz .. 0.49 * sampleRate and q at 0.05 or more.
  void design(double frequencyHz, double sampleRate, double q) noexcept;
  void reset() noexcept { s1 = s2 = 0.0; }

  void process(double x, double& lp, double& bp) noexcept {
    const double d = x - s2;
    bp = a1 * s1 + a2 * d;
    lp = s2 + a2 * s1 + a3 * d;
    s1 = 2.0 * bp - s1;
    s2 = 2.0 * lp - s2;
  }
};

// Band shapes of the band applier.
enum BandKind : int { kBandBell = 0, kBandHigh = 1, kBandLow = 2 };

// What applyBandGainCurve works on: one channel, its filter and the band kind.
struct BandGainContext {
  StateVariableFilter filter;
  float* samples = nullptr;
  std::int64_t frames = 0;
  int kind = kBandBell;
};

// Applies one pass of a curve to the band of one channel. Every visited sample
// goes through the filter, so its states always advance; a sample whose gain is
// exactly 1 is not changed. With skipUnity set, 0 dB stretches are skipped
// without running the filter.
void applyBandGainCurve(const std::vector<float>& curve, const CurveGrid& grid, int skipUnity,
                        BandGainContext& context);

// Applies the curve to one band of every channel in `passes` passes of the same
// filter, each pass carrying curve / passes (values under 0.01 dB become 0) and
// starting from cleared states. Nothing happens without channels or passes.
void applyBandGain(AudioBuffer& audio, const std::vector<float>& curve, const CurveGrid& grid, int kind,
                   int passes, double frequencyHz, double q);

// applyBandGain fed a chunk at a time, so that it can run as stages of a pipeline ahead of
// the stages that read what it writes: each stage is one pass, or two passes one sample
// apart, going on from where the chunk before left it. Run over every chunk of the take in
// order, stage after stage, it gives applyBandGain's bits. The audio and the curve must
// outlive it.
class BandGainChunks {
 public:
  BandGainChunks(AudioBuffer& audio, const std::vector<float>& curve, const CurveGrid& grid, int kind, int passes,
                 double frequencyHz, double q);
  ~BandGainChunks();
  BandGainChunks(const BandGainChunks&) = delete;
  BandGainChunks& operator=(const BandGainChunks&) = delete;

  // 0 when applyBandGain has nothing to do, or works on this take only as a whole
  // (channels of unequal length, a grid without a hop).
  int stages() const noexcept { return static_cast<int>(stages_.size()); }
  std::int64_t frames() const noexcept { return frames_; }
  // Stage `stage` on frames [begin, end) of every channel; each stage must get the chunks
  // in order, and a chunk only once the stage before it is done with it.
  void run(int stage, std::int64_t begin, std::int64_t end) noexcept;

  struct Stage {
    virtual ~Stage() = default;
    virtual void run(float* left, float* right, std::int64_t begin, std::int64_t end) noexcept = 0;
  };

 private:
  std::vector<std::unique_ptr<Stage>> stages_;
  float* left_ = nullptr;
  float* right_ = nullptr;
  std::int64_t frames_ = 0;
};

}  // namespace zd::prep
