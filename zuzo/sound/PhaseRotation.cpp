#include "zuzo/sound/PhaseRotation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include <emmintrin.h>

#include "dsp/filters/BiquadSection.hpp"
#include "dsp/DenormalGuard.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::prep {
namespace {

constexpr int kBins = 2048;
constexpr double kRefBin = 1023.5;  // the reference amplitude's place in the histogram
constexpr int kMaxSections = 4;
constexpr int kTrialCount = 10;
constexpr float kMinBestDb = 1.0f;
// Samples a section of the applied rotation hands on at a time.
constexpr std::int64_t kRotationChunk = 1 << 16;

// Second-order all-pass, Q 0.7071: b0 = a2, b1 = a1, b2 = a0 = 1. Transposed direct
// form II in double; the output is rounded to float between sections, as the
// filtered copy is a float signal.
struct AllPass {
  double b0 = 1.0;
  double b1 = 0.0;

  static AllPass design(double frequencyHz, double sampleRate) noexcept {
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
    const double alpha = 0.7071135624381276 * std::sin(w);
    return {(1.0 - alpha) / (1.0 + alpha), -2.0 * std::cos(w) / (1.0 + alpha)};
  }

  // As a general section: b2 x with b2 = 1 is x exactly, so the bits are the same.
  BiquadCoeffs section() const noexcept { return {b0, b1, 1.0, b1, b0}; }
};

// Two sections in the lanes of one vector, each with its own coefficients.
using Double2 = double __attribute__((vector_size(16)));

using Float2 = float __attribute__((vector_size(8)));

inline Double2 splat(double v) noexcept { return Double2{v, v}; }

struct SectionPair {
  Double2 b0;
  Double2 b1;
  Double2 z1 = {0.0, 0.0};
  Double2 z2 = {0.0, 0.0};

  SectionPair(const AllPass& lane0, const AllPass& lane1) noexcept
      : b0{lane0.b0, lane1.b0}, b1{lane0.b1, lane1.b1} {}

  // The same arithmetic as the scalar section (AllPass::section) in each lane, output rounded to float.
  Double2 run(const Double2& x) noexcept {
    const Double2 y = b0 * x + z1;
    z1 = b1 * x - b1 * y + z2;
    z2 = x - b0 * y;
    // (Lane by lane casts in a vector constructor are folded away by GCC 12,
    // which drops the rounding; the vector conversions keep it.)
    return __builtin_convertvector(__builtin_convertvector(y, Float2), Double2);
  }
};

constexpr int sectionsFor(double frequencyHz) noexcept {
  int k = 0;
  while (k < kMaxSections && (k + 1) * rotationSectionDelayMs(frequencyHz) <= kRotationMaxDelayMs) ++k;
  return k;
}

constexpr int kSections[4] = {sectionsFor(kRotationFrequencies[0]), sectionsFor(kRotationFrequencies[1]),
                              sectionsFor(kRotationFrequencies[2]), sectionsFor(kRotationFrequencies[3])};
static_assert(kSections[0] + kSections[1] + kSections[2] + kSections[3] == kTrialCount);

using Histogram = std::array<std::uint32_t, kBins>;

// The bin of a magnitude: the reference maps to 1023.5; NaN and everything from
// about 2 x reference up land in the top bin.
inline int binOf(float magnitude, double scale) noexcept {
  const double t = static_cast<double>(magnitude) * scale;
  return t < kBins - 1 ? static_cast<int>(t) : kBins - 1;
}

// The histogram of one signal, filled a piece at a time, as far as the measure
// reads it. The scan from the top stops at the first bin where the count
// reaches the loudest 0.01 % of the samples; once the bins from `from_` up
// already hold that many, the scan can never go under `from_` again, so
// quieter samples are passed over (four at a time, by one comparison) and only
// the bins the scan reads are kept exact. The peak sees every sample.
class TopHistogram {
 public:
  TopHistogram(std::int64_t total, double scale) noexcept
      : needed_(std::max<std::int64_t>(1, total / 10000)), scale_(scale) {}

  void add(const float* x, std::int64_t n) noexcept {
    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128 pk = _mm_set1_ps(peak_);
    __m128 candidate = _mm_set1_ps(threshold_);
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128 a = _mm_andnot_ps(signBit, _mm_loadu_ps(x + i));
      pk = _mm_max_ps(a, pk);  // a when a > pk, else pk: a NaN never wins
      const int lanes = _mm_movemask_ps(_mm_cmpnlt_ps(a, candidate));  // a NaN is a candidate
      if (lanes == 0) continue;
      alignas(16) float v[4];
      _mm_store_ps(v, a);
      for (int k = 0; k < 4; ++k) {
        if ((lanes >> k) & 1) count(binOf(v[k], scale_));
      }
      candidate = _mm_set1_ps(threshold_);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, pk);
    for (float v : lanes) peak_ = peak_ < v ? v : peak_;
    for (; i < n; ++i) {
      const float a = std::fabs(x[i]);
      peak_ = peak_ < a ? a : peak_;
      if (!(a < threshold_)) count(binOf(a, scale_));
    }
  }

  const Histogram& counts() const noexcept { return counts_; }
  float peak() const noexcept { return peak_; }

 private:
  void count(int bin) noexcept {
    ++counts_[static_cast<std::size_t>(bin)];
    if (bin < from_) return;  // a sample just under the threshold bin
    ++above_;
    bool raised = false;
    while (from_ < kBins - 1 && above_ - counts_[static_cast<std::size_t>(from_)] >= needed_) {
      above_ -= counts_[static_cast<std::size_t>(from_)];
      ++from_;
      raised = true;
    }
    // Every magnitude whose bin is from_ or more is at least (from_ - 1) / scale,
    // the float rounding of that bound included.
    if (raised) threshold_ = static_cast<float>((from_ - 1) / scale_);
  }

  Histogram counts_{};
  std::int64_t needed_;
  double scale_;
  int from_ = 0;            // the bins from here up are exact
  std::int64_t above_ = 0;  // samples counted in them
  float threshold_ = 0.0f;  // magnitudes under this are passed over
  float peak_ = 0.0f;
};

// The bin at which the counts from the top first reach the loudest 0.01 % of
// total samples (0 when only the bottom bin would).
int levelBin(const Histogram& counts, std::int64_t total) noexcept {
  const std::int64_t n = std::max<std::int64_t>(1, total / 10000);
  int b = kBins - 1;
  for (std::int64_t sum = 0; b > 0; --b) {
    sum += counts[static_cast<std::size_t>(b)];
    if (sum >= n) break;
  }
  return b;
}

PeakPercentile measureFromBin(int b, float peak, float reference) noexcept {
  const double level = (b + 0.5) * static_cast<double>(reference) / kRefBin;
  const double peakDb = 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-15));
  const double levelDb = 20.0 * std::log10(std::max(level, 1e-15));
  return {static_cast<float>((peakDb + levelDb) / 2.0), static_cast<float>(peakDb)};
}

float largestMagnitude(const std::vector<float>& x) noexcept {
  float peak = 0.0f;
  for (float v : x) {
    const float a = std::fabs(v);
    peak = peak < a ? a : peak;
  }
  return peak;
}

}  // namespace

PeakPercentile peakPercentileDb(const std::vector<float>& signal, float reference) {
  const auto total = static_cast<std::int64_t>(signal.size());
  TopHistogram counts(total, kRefBin / static_cast<double>(reference));
  counts.add(signal.data(), total);
  return measureFromBin(levelBin(counts.counts(), total), counts.peak(), reference);
}

namespace {

// Up to 70 whole seconds a take is judged whole.
bool judgedWhole(std::size_t samples, double sampleRate) noexcept {
  const auto second = static_cast<std::int64_t>(sampleRate);
  return second < 1 || static_cast<std::int64_t>(samples) <= 70 * second;
}

}  // namespace

void headroomExcerpt(const std::vector<float>& mono, double sampleRate, std::vector<float>& excerpt) {
  const auto total = static_cast<std::int64_t>(mono.size());
  const auto second = static_cast<std::int64_t>(sampleRate);
  if (judgedWhole(mono.size(), sampleRate)) {
    excerpt.assign(mono.begin(), mono.end());
    return;
  }
  const std::int64_t blocks = total / second;
  std::vector<float> peaks(static_cast<std::size_t>(blocks));
  for (std::int64_t b = 0; b < blocks; ++b) {
    float peak = 0.0f;
    for (std::int64_t i = b * second; i < (b + 1) * second; ++i) {
      const float a = std::fabs(mono[static_cast<std::size_t>(i)]);
      peak = peak < a ? a : peak;
    }
    peaks[static_cast<std::size_t>(b)] = peak;
  }
  std::vector<std::int64_t> order(static_cast<std::size_t>(blocks));
  std::iota(order.begin(), order.end(), std::int64_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    return peaks[static_cast<std::size_t>(a)] > peaks[static_cast<std::size_t>(b)];
  });
  const std::int64_t kept = std::min<std::int64_t>(60, blocks);
  const auto preRoll = static_cast<std::int64_t>(0.1 * sampleRate);
  const auto fade = static_cast<std::int64_t>(0.01 * sampleRate);
  excerpt.clear();
  excerpt.reserve(static_cast<std::size_t>(kept * (second + preRoll)));
  for (std::int64_t r = 0; r < kept; ++r) {
    const std::int64_t block = order[static_cast<std::size_t>(r)];
    const std::int64_t from = std::max<std::int64_t>(0, block * second - preRoll);
    const std::int64_t to = (block + 1) * second;
    const std::size_t start = excerpt.size();
    excerpt.insert(excerpt.end(), mono.begin() + from, mono.begin() + to);
    for (std::int64_t k = 0; k < fade && k < to - from; ++k) {
      float& v = excerpt[start + static_cast<std::size_t>(k)];
      v = static_cast<float>(static_cast<double>(v) * static_cast<double>(k) / static_cast<double>(fade));
    }
  }
}

void measureRotationTrials(const std::vector<float>& excerpt, double sampleRate, std::vector<RotationTrial>& trials) {
  trials.clear();
  const float reference = largestMagnitude(excerpt);
  if (!(reference > 0.0f)) return;
  const DenormalGuard guard;
  const std::int64_t n = static_cast<std::int64_t>(excerpt.size());
  const double scale = kRefBin / static_cast<double>(reference);
  const float before = peakPercentileDb(excerpt, reference).measureDb;

  // The ten cascades run side by side, two sections per vector (lanes are
  // independent, so every lane computes exactly what a scalar section would).
  // A cascade is up to five sections deep and one sample's way down it is far
  // longer than the work of a sample, so each depth runs behind the one above
  // it: at step t the pair at depth k filters sample t - k (the last pair holds
  // 330 Hz sections 3 and 4, samples t - 3 and t - 4), so the chains of one step
  // do not wait on each other. Steps before a pair's first sample feed it zeros,
  // which leave its zero state as it was; those outputs, and the ones after the
  // last sample, are not counted. The outputs of a block of steps are counted
  // afterwards, a trial at a time.
  AllPass c[4];
  for (int i = 0; i < 4; ++i) c[i] = AllPass::design(kRotationFrequencies[i], sampleRate);
  constexpr int kPairs = 5;
  SectionPair pairs[kPairs] = {{c[0], c[1]},   // trials 0, 1: 100/1, 150/1
                               {c[2], c[3]},   // trials 3, 6: 220/1, 330/1
                               {c[1], c[2]},   // trials 2, 4: 150/2, 220/2
                               {c[3], c[2]},   // trials 7, 5: 330/2, 220/3
                               {c[3], c[3]}};  // trials 8, 9: 330/3, 330/4
  constexpr int kTrialOf[kPairs][2] = {{0, 1}, {3, 6}, {2, 4}, {7, 5}, {8, 9}};
  constexpr int kLagOf[kPairs][2] = {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 4}};
  constexpr int kMaxLag = 4;

  std::vector<TopHistogram> counts(kTrialCount, TopHistogram(n, scale));
  const float* x = excerpt.data();
  constexpr int kBlock = 512;
  std::vector<float> outputs(static_cast<std::size_t>(kTrialCount * kBlock));
  Double2 out[kPairs] = {};
  Double2 secondBefore = {};  // pair 1's output of the step before the last
  for (std::int64_t first = 0; first < n + kMaxLag; first += kBlock) {
    const int steps = static_cast<int>(std::min<std::int64_t>(kBlock, n + kMaxLag - first));
    float* o[kTrialCount];
    for (int t = 0; t < kTrialCount; ++t) o[t] = outputs.data() + static_cast<std::size_t>(t) * kBlock;
    for (int k = 0; k < steps; ++k) {
      const std::int64_t step = first + k;
      const Double2 in = splat(step < n ? x[step] : 0.0f);
      const Double2 deepest = pairs[4].run(Double2{out[3][0], out[4][0]});
      const Double2 fourth = pairs[3].run(Double2{secondBefore[1], out[2][1]});
      const Double2 third = pairs[2].run(Double2{out[0][1], out[1][0]});
      secondBefore = out[1];
      out[0] = pairs[0].run(in);
      out[1] = pairs[1].run(in);
      out[2] = third;
      out[3] = fourth;
      out[4] = deepest;
      for (int p = 0; p < kPairs; ++p) {
        o[kTrialOf[p][0]][k] = static_cast<float>(out[p][0]);
        o[kTrialOf[p][1]][k] = static_cast<float>(out[p][1]);
      }
    }
    for (int p = 0; p < kPairs; ++p) {
      for (int lane = 0; lane < 2; ++lane) {
        const int trial = kTrialOf[p][lane];
        const int lag = kLagOf[p][lane];
        // Steps [first + begin, first + end) carry samples 0 .. n - 1 of this trial.
        const std::int64_t begin = std::max<std::int64_t>(0, lag - first);
        const std::int64_t end = std::min<std::int64_t>(steps, n + lag - first);
        if (end > begin) {
          counts[static_cast<std::size_t>(trial)].add(o[trial] + begin, end - begin);
        }
      }
    }
  }

  trials.reserve(kTrialCount);
  const auto total = static_cast<std::int64_t>(excerpt.size());
  for (int i = 0, t = 0; i < 4; ++i) {
    const double f = kRotationFrequencies[i];
    for (int k = 1; k <= kSections[i]; ++k, ++t) {
      const TopHistogram& h = counts[static_cast<std::size_t>(t)];
      const float after = measureFromBin(levelBin(h.counts(), total), h.peak(), reference).measureDb;
      trials.push_back({f, k, before - after, static_cast<float>(k * rotationSectionDelayMs(f))});
    }
  }
}

int chooseRotationTrial(const std::vector<RotationTrial>& trials, float neededDb) {
  float best = 0.0f;
  for (const auto& t : trials) best = std::max(best, t.headroomDb);
  if (best < kMinBestDb) return -1;
  float threshold = best - 0.3f;
  if (neededDb + 0.2f < threshold) threshold = neededDb + 0.2f;  // a NaN need asks for the most
  int kept = -1;
  for (std::size_t i = 0; i < trials.size(); ++i) {
    if (!(trials[i].headroomDb >= threshold)) continue;
    if (kept < 0 || trials[i].delayMs < trials[static_cast<std::size_t>(kept)].delayMs) kept = static_cast<int>(i);
  }
  return kept;
}

RotationSections::RotationSections(const ChosenRotation& rotation, double sampleRate) {
  if (rotation.sections < 1) return;
  const BiquadCoeffs c = AllPass::design(rotation.frequencyHz, sampleRate).section();
  cascade_.assign(static_cast<std::size_t>(rotation.sections), BiquadSection{c});
}

void RotationSections::run(int section, float* samples, std::int64_t n) noexcept {
  if (section < 0 || section >= count() || n <= 0) return;
  const DenormalGuard guard;
  cascade_[static_cast<std::size_t>(section)].run(samples, static_cast<std::size_t>(n));
}

void applyRotation(std::vector<float>& samples, double sampleRate, double frequencyHz, int sections,
                   const RotatedPiece& rotated) {
  if (sections < 1) return;
  // One section a stage of a pipeline: each rounds its output to float as the cascade
  // does, so the bits are those of the sections run one after another. What follows the
  // rotation is one stage more.
  RotationSections cascade({frequencyHz, sections, 0.0f}, sampleRate);
  float* x = samples.data();
  pipelineInChunks(static_cast<std::int64_t>(samples.size()), kRotationChunk, rotated ? sections + 1 : sections,
                   [&](int s, std::int64_t begin, std::int64_t end) {
                     if (s == sections) {
                       rotated(x + begin, end - begin);
                       return;
                     }
                     cascade.run(s, x + begin, end - begin);
                   });
}

namespace {

// Both channels of a stereo take in the two lanes of one vector: the same
// filter as applyRotation on each channel, in one pass.
void applyRotationStereo(std::vector<float>& left, std::vector<float>& right, double sampleRate,
                         double frequencyHz, int sections) {
  const AllPass c = AllPass::design(frequencyHz, sampleRate);
  const DenormalGuard guard;
  const std::size_t frames = left.size();
  float* l = left.data();
  float* r = right.data();
  for (int done = 0; done < sections; done += kMaxSections) {
    SectionPair state[kMaxSections] = {{c, c}, {c, c}, {c, c}, {c, c}};
    const int n = std::min(kMaxSections, sections - done);
    for (std::size_t i = 0; i < frames; ++i) {
      Double2 v{l[i], r[i]};
      for (int k = 0; k < n; ++k) v = state[k].run(v);
      l[i] = static_cast<float>(v[0]);
      r[i] = static_cast<float>(v[1]);
    }
  }
}

}  // namespace

std::vector<RotationTrial> judgeRotations(const AudioBuffer& audio) {
  // A mono take short enough to be judged whole is read in place.
  std::vector<float> mono;
  const std::vector<float>* judged = &audio.left;
  if (usableChannels(audio) != 1) {
    mixToMono(audio, mono);
    judged = &mono;
  }
  std::vector<RotationTrial> trials;
  if (judged->empty()) return trials;
  std::vector<float> excerpt;
  if (!judgedWhole(judged->size(), audio.sampleRate)) {
    headroomExcerpt(*judged, audio.sampleRate, excerpt);
    std::vector<float>().swap(mono);
    judged = &excerpt;
  }
  measureRotationTrials(*judged, audio.sampleRate, trials);
  return trials;
}

ChosenRotation pickRotation(const std::vector<RotationTrial>& trials, float neededDb) {
  const int kept = chooseRotationTrial(trials, neededDb);
  if (kept < 0) return {};
  const RotationTrial& t = trials[static_cast<std::size_t>(kept)];
  return {t.frequencyHz, t.sections, t.headroomDb};
}

ChosenRotation chooseRotation(const AudioBuffer& audio, float neededDb) {
  return pickRotation(judgeRotations(audio), neededDb);
}

void applyChosenRotation(AudioBuffer& audio, const ChosenRotation& rotation) {
  if (rotation.sections < 1) return;
  if (audio.channels >= 2 && audio.right.size() == audio.left.size()) {
    applyRotationStereo(audio.left, audio.right, audio.sampleRate, rotation.frequencyHz, rotation.sections);
  } else {
    applyRotation(audio.left, audio.sampleRate, rotation.frequencyHz, rotation.sections);
    if (audio.channels >= 2) applyRotation(audio.right, audio.sampleRate, rotation.frequencyHz, rotation.sections);
  }
}

void applyChosenRotation(AudioBuffer& audio, const ChosenRotation& rotation, const RotatedPiece& rotated) {
  if (rotation.sections < 1 || audio.channels != 1) {
    applyChosenRotation(audio, rotation);
    return;
  }
  applyRotation(audio.left, audio.sampleRate, rotation.frequencyHz, rotation.sections, rotated);
}

float phaseRotateForHeadroom(AudioBuffer& audio, float neededDb) {
  const ChosenRotation rotation = chooseRotation(audio, neededDb);
  applyChosenRotation(audio, rotation);
  return rotation.sections > 0 ? rotation.headroomDb : 0.0f;
}

}  // namespace zd::prep
