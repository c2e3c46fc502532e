// The band applier: a gain curve applied to one band of a channel through the
// trapezoidal state-variable filter (declared in GainCurves.hpp).
//
// The filter's recursion is one long chain of dependent additions and
// multiplications per sample, so the speed comes from running independent
// chains side by side: both channels of a stereo take in the two lanes of one
// vector, and the passes of a channel as stages of a pipeline over fixed chunks
// (on one thread, two passes one sample apart in one loop: the second pass takes
// each sample as soon as the first has finished it). The gains are worked out a
// segment at a time and stepped along in the same loop. Every lane and every pass
// performs exactly the operations of a single pass over a single channel, in
// order, so the results are the same bits whatever the chunks and threads.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "dsp/FastMath.hpp"
#include "dsp/ScalarRecursion.hpp"
#include "zuzo/measure/CurvePointGains.hpp"
#include "zuzo/measure/GainCurves.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {

void StateVariableFilter::design(double frequencyHz, double sampleRate, double q) noexcept {
  constexpr double kPi = 3.14159265358979323846;
  const double g = frequencyHz < 5.0 ? std::tan(5.0 * kPi / sampleRate)
                                     : std::tan(kPi * std::min(frequencyHz, 0.49 * sampleRate) / sampleRate);
  k = 1.0 / std::max(q, 0.05);
  a1 = 1.0 / (1.0 + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
  reset();
}

namespace {

// Walks the samples [0, frames) as runs of one gain law each: run(begin, end, g0,
// delta) stands for gain g0 + q * delta / hop at offset q from begin (delta is 0
// on the first half hop and the tail). 0 dB stretches are left out under skipUnity.
template <class Run>
void walkGainRuns(const std::vector<float>& curve, const std::vector<float>& gains, std::int64_t hop,
                  std::int64_t frames, bool skipUnity, Run&& run) {
  const std::int64_t points = static_cast<std::int64_t>(curve.size());
  if (points == 0 || frames <= 0) return;
  const std::int64_t half = hop / 2;
  std::int64_t end = std::min(half, frames);
  if (end > 0 && !(skipUnity && curve[0] == 0.0f)) run(std::int64_t{0}, end, gains[0], 0.0f);
  std::int64_t j = 1;
  for (; j < points && end < frames; ++j) {
    const std::int64_t next = std::min(j * hop + half, frames);
    if (!(skipUnity && curve[j - 1] == 0.0f && curve[j] == 0.0f)) run(end, next, gains[j - 1], gains[j] - gains[j - 1]);
    end = next;
  }
  if (end < frames && !(skipUnity && curve[j - 1] == 0.0f)) run(end, frames, gains[j - 1], 0.0f);
}

// One channel, one pass, run by run: the form that can leave 0 dB stretches out
// (their samples do not even go through the filter).
template <int Kind>
void applyBandRuns(const std::vector<float>& curve, const CurveGrid& grid, bool skipUnity, BandGainContext& c) {
  std::vector<float> gains;
  pointGains(curve, gains);
  StateVariableFilter f = c.filter;  // a local copy keeps the states in registers
  const double k = f.k;
  const float hop = static_cast<float>(grid.hop);
  float* x = c.samples;
  walkGainRuns(curve, gains, grid.hop, c.frames, skipUnity,
               [&](std::int64_t begin, std::int64_t end, float g0, float delta) {
    for (std::int64_t i = begin; i < end; ++i) {
      const float gain = g0 + static_cast<float>(i - begin) * delta / hop;
      const double in = x[i];
      double lp;
      double bp;
      f.process(in, lp, bp);
      if (gain == 1.0f) continue;
      const double g = gain;
      const double band = k * bp;
      const double hp = in - band - lp;
      double out;
      if constexpr (Kind == kBandBell) {
        out = in + (g - 1.0) * band;
      } else if constexpr (Kind == kBandHigh) {
        out = lp + std::sqrt(g) * band + g * hp;
      } else {
        out = hp + std::sqrt(g) * band + g * lp;
      }
      x[i] = static_cast<float>(out);
    }
  });
  c.filter = f;
}

// A curve value as each of `passes` passes carries it: values under 0.01 dB
// become exactly 0.
inline float perPassDb(float db, float passes) noexcept {
  const float v = db / passes;
  return std::fabs(v) < 0.01f ? 0.0f : v;
}

// The gain of every sample in order, exactly as the run walk gives it: the
// first hop/2 samples take point 0's gain, each segment ramps from point j - 1
// to point j over hop samples, and the samples after the last point's centre
// keep its gain. Each point's gain is worked out when the walk reaches it, so no
// list of gains is made; a segment's gains (as the mix needs them: g - 1 for the
// bell, g and its square root for the shelves) are worked out four lanes at a
// time when it begins, which keeps that work off the ports the filter's chain
// needs.
template <bool Shelf>
class GainRamp {
 public:
  // curve is not empty and hop is at least 1.
  GainRamp(const std::vector<float>& curve, int passes, std::int32_t hop) noexcept
      : curve_(curve.data()),
        points_(static_cast<std::int64_t>(curve.size())),
        passes_(static_cast<float>(passes)),
        hop_(hop),
        hopF_(static_cast<float>(hop)),
        g1_(pointGain(0)) {
    if (hop / 2 > 0) {
      g0_ = g1_;
      delta_ = 0.0f;
      left_ = hop / 2;
      fill();
    } else {
      enter(1);
    }
  }

  // Whether the current sample's gain is exactly 1 (read from its bits, so no
  // floating-point comparison is needed); for the bell its gain - 1, for the
  // shelves its gain and the gain's square root, all in double.
  bool unity() const noexcept { return gainBits_[k_] == 0x3F800000u; }
  double value() const noexcept { return value_[k_]; }
  double root() const noexcept { return root_[k_]; }

  void step() noexcept {
    if (++k_ < n_) return;
    if (left_ > 0) {
      fill();
    } else {
      enter(j_ + 1);
    }
  }

 private:
  static constexpr int kPiece = 64;  // a whole segment up to 384 kHz

  float pointGain(std::int64_t j) const noexcept {
    return fastPow2CurveOrder(perPassDb(curve_[j], passes_) * kDbToLog2);
  }

  // Segment j, or (past the last point) one hop of the tail.
  void enter(std::int64_t j) noexcept {
    j_ = j;
    q_ = 0;
    left_ = hop_;
    g0_ = g1_;
    if (j < points_) {
      g1_ = pointGain(j);
      delta_ = g1_ - g0_;
    } else {
      delta_ = 0.0f;
    }
    fill();
  }

  // The next piece of the segment: g0 + q * delta / hop at each offset q, in the
  // scalar order of operations (the lanes past the piece fall into the slack).
  void fill() noexcept {
    n_ = std::min(left_, kPiece);
    k_ = 0;
    const __m128 g0 = _mm_set1_ps(g0_);
    const __m128 delta = _mm_set1_ps(delta_);
    const __m128 hop = _mm_set1_ps(hopF_);
    for (int t = 0; t < n_; t += 4) {
      const __m128 q = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(q_ + t), _mm_setr_epi32(0, 1, 2, 3)));
      const __m128 g = _mm_add_ps(g0, _mm_div_ps(_mm_mul_ps(q, delta), hop));
      _mm_store_si128(reinterpret_cast<__m128i*>(gainBits_ + t), _mm_castps_si128(g));
      const __m128d lo = _mm_cvtps_pd(g);
      const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(g, g));
      if constexpr (Shelf) {
        _mm_store_pd(value_ + t, lo);
        _mm_store_pd(value_ + t + 2, hi);
        _mm_store_pd(root_ + t, _mm_sqrt_pd(lo));
        _mm_store_pd(root_ + t + 2, _mm_sqrt_pd(hi));
      } else {
        const __m128d one = _mm_set1_pd(1.0);
        _mm_store_pd(value_ + t, _mm_sub_pd(lo, one));
        _mm_store_pd(value_ + t + 2, _mm_sub_pd(hi, one));
      }
    }
    q_ += n_;
    left_ -= n_;
  }

  const float* curve_;
  std::int64_t points_;
  float passes_;
  std::int32_t hop_;
  float hopF_;
  float g1_;                // the gain of the point the walk has reached
  float g0_ = 0.0f;
  float delta_ = 0.0f;      // 0 on the first half hop and the tail
  std::int64_t j_ = 0;      // the segment from point j_ - 1 to point j_ (0: the first half hop)
  std::int32_t q_ = 0;      // the offset in it where the next piece starts
  std::int32_t left_ = 0;   // samples of the segment after the current piece
  int k_ = 0;               // the current sample in the piece
  int n_ = 0;               // the piece's length
  alignas(16) std::uint32_t gainBits_[kPiece + 4];
  alignas(16) double value_[kPiece + 4];
  alignas(16) double root_[Shelf ? kPiece + 4 : 1];
};

using Double2 = double __attribute__((vector_size(16)));
using Float2 = float __attribute__((vector_size(8)));

// One sample or one stereo frame: double, or both channels in a Double2.
struct MonoLanes {
  using V = double;
  static V load(const float* l, const float*, std::int64_t k) noexcept { return l[k]; }
  static void store(float* l, float*, std::int64_t k, V v) noexcept { l[k] = static_cast<float>(v); }
  static V toFloatPrecision(V v) noexcept { return static_cast<float>(v); }
};

struct StereoLanes {
  using V = Double2;
  static V load(const float* l, const float* r, std::int64_t k) noexcept { return V{l[k], r[k]}; }
  static void store(float* l, float* r, std::int64_t k, V v) noexcept {
    const Float2 f = __builtin_convertvector(v, Float2);
    l[k] = f[0];
    r[k] = f[1];
  }
  static V toFloatPrecision(V v) noexcept { return __builtin_convertvector(__builtin_convertvector(v, Float2), V); }
};

template <class V>
struct FilterLanes {
  V s1;
  V s2;
};

// Passes of one channel that run one sample apart in the same loop.
constexpr int kMaxChainedPasses = 2;

// The pipeline chunk of the band applier.
constexpr std::int64_t kBandGainChunk = 65536;

// Passes passes, chained, over the frames of one channel (r null) or both, a run of
// frames at a time: the filter states and the gain ramp go on from where the run
// before left them.
template <int Kind, class L, int Passes>
class ChainedPasses final : public BandGainChunks::Stage {
 public:
  ChainedPasses(const StateVariableFilter& f, const std::vector<float>& curve, int passes, std::int32_t hop) noexcept
      : a1_(f.a1), a2_(f.a2), a3_(f.a3), k_(f.k), ramp_(curve, passes, hop) {}

  // Packing the filter states into vectors would put shuffles in the recursion's path.
  ZD_SCALAR_RECURSION void run(float* l, float* r, std::int64_t begin, std::int64_t end) noexcept override {
    using V = typename L::V;
    const double a1 = a1_;
    const double a2 = a2_;
    const double a3 = a3_;
    const double kk = k_;
    FilterLanes<V> st[Passes];
    for (int p = 0; p < Passes; ++p) st[p] = st_[p];
    GainRamp<Kind != kBandBell> ramp = ramp_;  // a local copy, which the stores cannot alias
    for (std::int64_t i = begin; i < end; ++i) {
      const bool unity = ramp.unity();
      const double g = ramp.value();  // the bell's gain - 1
      double root = 0.0;
      if constexpr (Kind != kBandBell) root = ramp.root();
      ramp.step();
      V v = L::load(l, r, i);
      for (int p = 0; p < Passes; ++p) {
        FilterLanes<V>& s = st[p];
        const V in = v;
        const V d = in - s.s2;
        const V bp = a1 * s.s1 + a2 * d;
        const V lp = s.s2 + a2 * s.s1 + a3 * d;
        s.s1 = 2.0 * bp - s.s1;
        s.s2 = 2.0 * lp - s.s2;
        const V band = kk * bp;
        const V hp = in - band - lp;
        V out;
        if constexpr (Kind == kBandBell) {
          out = in + g * band;
        } else if constexpr (Kind == kBandHigh) {
          out = lp + root * band + g * hp;
        } else {
          out = hp + root * band + g * lp;
        }
        // A sample whose gain is exactly 1 keeps its value.
        if (p + 1 < Passes) {
          v = !unity ? L::toFloatPrecision(out) : v;
        } else {
          L::store(l, r, i, !unity ? out : in);
        }
      }
    }
    for (int p = 0; p < Passes; ++p) st_[p] = st[p];
    ramp_ = ramp;
  }

 private:
  double a1_;
  double a2_;
  double a3_;
  double k_;
  FilterLanes<typename L::V> st_[Passes] = {};
  GainRamp<Kind != kBandBell> ramp_;
};

// The passes as stages: with threads to spare one pass a stage, so they run side by side;
// on one thread two passes one sample apart in one loop, where their recursions overlap.
template <int Kind, class L>
void addPassStages(const StateVariableFilter& f, const std::vector<float>& curve, std::int32_t hop, int passes,
                   std::vector<std::unique_ptr<BandGainChunks::Stage>>& stages) {
  static_assert(kMaxChainedPasses == 2);
  const bool apart = severalThreadsHere();
  for (int done = 0; done < passes;) {
    if (!apart && passes - done >= 2) {
      stages.push_back(std::make_unique<ChainedPasses<Kind, L, 2>>(f, curve, passes, hop));
      done += 2;
    } else {
      stages.push_back(std::make_unique<ChainedPasses<Kind, L, 1>>(f, curve, passes, hop));
      done += 1;
    }
  }
}

template <class L>
void addPassStages(int kind, const StateVariableFilter& f, const std::vector<float>& curve, std::int32_t hop,
                   int passes, std::vector<std::unique_ptr<BandGainChunks::Stage>>& stages) {
  switch (kind) {
    case kBandBell: addPassStages<kBandBell, L>(f, curve, hop, passes, stages); break;
    case kBandHigh: addPassStages<kBandHigh, L>(f, curve, hop, passes, stages); break;
    case kBandLow: addPassStages<kBandLow, L>(f, curve, hop, passes, stages); break;
    default: break;
  }
}

// passes passes of the per-pass curve over one channel, each pass from cleared states.
void applyPassesMono(int kind, const StateVariableFilter& f, const std::vector<float>& curve, std::int32_t hop,
                     int passes, float* x, std::int64_t frames) {
  std::vector<std::unique_ptr<BandGainChunks::Stage>> stages;
  addPassStages<MonoLanes>(kind, f, curve, hop, passes, stages);
  for (auto& stage : stages) stage->run(x, nullptr, 0, frames);
}

}  // namespace

void applyBandGainCurve(const std::vector<float>& curve, const CurveGrid& grid, int skipUnity,
                        BandGainContext& context) {
  if (context.samples == nullptr) return;
  const bool skip = skipUnity != 0;
  switch (context.kind) {
    case kBandBell: applyBandRuns<kBandBell>(curve, grid, skip, context); break;
    case kBandHigh: applyBandRuns<kBandHigh>(curve, grid, skip, context); break;
    case kBandLow: applyBandRuns<kBandLow>(curve, grid, skip, context); break;
    default: break;
  }
}

void applyBandGain(AudioBuffer& audio, const std::vector<float>& curve, const CurveGrid& grid, int kind,
                   int passes, double frequencyHz, double q) {
  if (audio.channels < 1 || passes < 1 || curve.empty()) return;  // an empty curve walks no sample
  StateVariableFilter filter;
  filter.design(frequencyHz, audio.sampleRate, q);
  if (grid.hop < 1) {
    // No grid to ramp on: the run walk gives such a grid its meaning.
    std::vector<float> perPass(curve.size());
    for (std::size_t j = 0; j < curve.size(); ++j) perPass[j] = perPassDb(curve[j], static_cast<float>(passes));
    BandGainContext context;
    context.filter = filter;
    context.kind = kind;
    for (int channel = 0; channel < std::min(audio.channels, 2); ++channel) {
      std::vector<float>& samples = channel == 0 ? audio.left : audio.right;
      context.samples = samples.data();
      context.frames = static_cast<std::int64_t>(samples.size());
      for (int pass = 0; pass < passes; ++pass) {
        context.filter.reset();
        applyBandGainCurve(perPass, grid, 0, context);
      }
    }
    return;
  }
  BandGainChunks chunks(audio, curve, grid, kind, passes, frequencyHz, q);
  if (chunks.stages() > 0) {
    pipelineInChunks(chunks.frames(), kBandGainChunk, chunks.stages(),
                     [&](int s, std::int64_t begin, std::int64_t end) { chunks.run(s, begin, end); });
    return;
  }
  // Channels of unequal length, one after the other.
  for (int channel = 0; channel < std::min(audio.channels, 2); ++channel) {
    std::vector<float>& samples = channel == 0 ? audio.left : audio.right;
    applyPassesMono(kind, filter, curve, grid.hop, passes, samples.data(), static_cast<std::int64_t>(samples.size()));
  }
}

BandGainChunks::BandGainChunks(AudioBuffer& audio, const std::vector<float>& curve, const CurveGrid& grid, int kind,
                               int passes, double frequencyHz, double q) {
  if (audio.channels < 1 || passes < 1 || curve.empty() || grid.hop < 1) return;
  const bool stereo = audio.channels >= 2;
  if (stereo && audio.left.size() != audio.right.size()) return;
  StateVariableFilter filter;
  filter.design(frequencyHz, audio.sampleRate, q);
  if (stereo) {
    addPassStages<StereoLanes>(kind, filter, curve, grid.hop, passes, stages_);
  } else {
    addPassStages<MonoLanes>(kind, filter, curve, grid.hop, passes, stages_);
  }
  left_ = audio.left.data();
  right_ = stereo ? audio.right.data() : nullptr;
  frames_ = static_cast<std::int64_t>(audio.left.size());
}

BandGainChunks::~BandGainChunks() = default;

void BandGainChunks::run(int stage, std::int64_t begin, std::int64_t end) noexcept {
  if (stage < 0 || stage >= stages()) return;
  stages_[static_cast<std::size_t>(stage)]->run(left_, right_, std::max<std::int64_t>(begin, 0),
                                                 std::min(end, frames_));
}

}  // namespace zd::prep
