/*
 * Gains headroom by phase rotation: an all-pass filter leaves the magnitude spectrum alone but
 * reshapes the waveform, which can lower its peaks. phaseRotateForHeadroom judges a mono view of
 * the take, cut to its loudest seconds when long, and measureRotationTrials runs ten filter
 * cascades over it. chooseRotationTrial picks the shortest adequate one, which is then applied in
 * place to the real channels. The measuring and applying filters share the same arithmetic, float
 * rounding included, so trial figures carry over to the applied filter. When no trial gains 1 dB
 * the audio stays untouched.
 */
#include "zuzo/PhaseRotation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "dsp/DenormalGuard.hpp"
#include "zuzo/Measures.hpp"

namespace zd::prep {
namespace {

constexpr int kBins = 2048;
constexpr double kRefBin = 1023.5;  // the reference amplitude's place in the histogram
constexpr int kMaxSections = 4;
constexpr int kTrialCount = 10;
constexpr float kMinBestDb = 1.0f;

// Second-order all-pass, Q 0.7071: b0 = a2, b1 = a1, b2 = a0 = 1. Transposed direct
// form II in double; the output is rounded to float between sections, as the
// filtered copy is a float signal.
struct AllPass {
  double b0 = 1.0;
  double b1 = 0.0;

  static AllPass design(double frequencyHz, double sampleRate) noexcept {
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
    // The factor is 1 / (2 Q). Dividing by 1 + alpha makes a0 equal to 1, which is why two
    // coefficients are enough. At a quarter of the sample rate alpha is 0.7071, so b0 is about
    // 0.1716 and b1 about 0.
    const double alpha = 0.7071135624381276 * std::sin(w);
    return {(1.0 - alpha) / (1.0 + alpha), -2.0 * std::cos(w) / (1.0 + alpha)};
  }
};

struct SectionState {
  double z1 = 0.0;
  double z2 = 0.0;

  float run(const AllPass& c, float in) noexcept {
    const double x = in;
    const double y = c.b0 * x + z1;
    // z1 has to be updated before z2, since it needs the previous sample's z2. Both use y in
    // double; rounding touches just the returned value, so rounding errors are not fed back within
    // the section.
    z1 = c.b1 * x - c.b1 * y + z2;
    z2 = x - c.b0 * y;
    return static_cast<float>(y);
  }
};

// Two sections in the lanes of one vector, each with its own coefficients.
using Double2 = double __attribute__((vector_size(16)));

using Int2 = std::int32_t __attribute__((vector_size(8)));

inline Double2 splat(double v) noexcept { return Double2{v, v}; }

struct SectionPair {
  Double2 b0;
  Double2 b1;
  Double2 z1 = {0.0, 0.0};
  Double2 z2 = {0.0, 0.0};

  SectionPair(const AllPass& lane0, const AllPass& lane1) noexcept
      : b0{lane0.b0, lane1.b0}, b1{lane0.b1, lane1.b1} {}

  // The same arithmetic as SectionState::run in each lane, output rounded to float.
  Double2 run(const Double2& x) noexcept {
    const Double2 y = b0 * x + z1;
    z1 = b1 * x - b1 * y + z2;
    z2 = x - b0 * y;
    return Double2{static_cast<double>(static_cast<float>(y[0])), static_cast<double>(static_cast<float>(y[1]))};
  }
};

constexpr int sectionsFor(double frequencyHz) noexcept {
  // Finds the largest section count, up to four, whose summed delay still fits the limit.
  int k = 0;
  while (k < kMaxSections && (k + 1) * rotationSectionDelayMs(frequencyHz) <= kRotationMaxDelayMs) ++k;
  return k;
}

constexpr int kSections[4] = {sectionsFor(kRotationFrequencies[0]), sectionsFor(kRotationFrequencies[1]),
                              sectionsFor(kRotationFrequencies[2]), sectionsFor(kRotationFrequencies[3])};
// The wiring and trial indices in measureRotationTrials are written out by hand for 1, 2, 3 and 4
// sections. A change to the frequencies or the delay limit that alters these counts must be
// carried through there as well.
static_assert(kSections[0] + kSections[1] + kSections[2] + kSections[3] == kTrialCount);

using Histogram = std::array<std::uint32_t, kBins>;

// The bin of a magnitude: the reference maps to 1023.5; NaN and everything from
// about 2 x reference up land in the top bin.
inline int binOf(float magnitude, double scale) noexcept {
  const double t = static_cast<double>(magnitude) * scale;
  return t < kBins - 1 ? static_cast<int>(t) : kBins - 1;
}

PeakPercentile histogramResult(const Histogram& counts, std::int64_t total, float peak, float reference) noexcept {
  // Walks down from the top bin until one ten-thousandth of the samples, and at least one, has
  // been passed. With 480000 samples that is 48, so the walk ends in the bin of the 48th largest
  // magnitude. If the upper bins never hold enough, it ends at bin 0.
  const std::int64_t n = std::max<std::int64_t>(1, total / 10000);
  int b = kBins - 1;
  for (std::int64_t sum = 0; b > 0; --b) {
    sum += counts[static_cast<std::size_t>(b)];
    if (sum >= n) break;
  }
  // Takes the middle of the bin as its level, so bin 1023 gives back exactly the reference.
  const double level = (b + 0.5) * static_cast<double>(reference) / kRefBin;
  const double peakDb = 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-15));
  const double levelDb = 20.0 * std::log10(std::max(level, 1e-15));
  // The measure is the mean in dB of the true maximum and the near-peak level: -1 dB and -3 dB
  // give -2 dB. A single stray sample therefore counts for half, not for everything.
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
  Histogram counts{};
  float peak = 0.0f;
  // The reference must be above zero. Signals that are to be compared should share one reference,
  // so that their bins mean the same levels.
  const double scale = kRefBin / static_cast<double>(reference);
  for (float v : signal) {
    const float a = std::fabs(v);
    peak = peak < a ? a : peak;
    ++counts[static_cast<std::size_t>(binOf(a, scale))];
  }
  return histogramResult(counts, static_cast<std::int64_t>(signal.size()), peak, reference);
}

namespace {

// Up to 70 whole seconds a take is judged whole.
bool judgedWhole(std::size_t samples, double sampleRate) noexcept {
  // A rate below 1 also counts as whole, which keeps headroomExcerpt from dividing by a zero block
  // length. At 48000 Hz the limit is 3360000 samples.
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
  // Counts whole seconds, so a part second at the end is not ranked: 100.5 s gives 100 blocks, of
  // which 60 are kept.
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
  // Sorts block numbers by falling peak. Stability puts the earlier of two equal peaks first, so
  // the selection is repeatable. The excerpt follows this order, not the order in time.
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
    // The 0.1 s lead-in gives the filters audio to run on before the block itself. The first block
    // has none to take. When two adjacent blocks are kept, the lead-in of the later one appears
    // twice in the excerpt.
    const std::int64_t from = std::max<std::int64_t>(0, block * second - preRoll);
    const std::int64_t to = (block + 1) * second;
    const std::size_t start = excerpt.size();
    excerpt.insert(excerpt.end(), mono.begin() + from, mono.begin() + to);
    // Ramps each piece up from zero over 10 ms, so it does not begin with a jump at full level. At
    // 48000 Hz, sample 0 becomes zero and sample 240 is halved.
    for (std::int64_t k = 0; k < fade && k < to - from; ++k) {
      float& v = excerpt[start + static_cast<std::size_t>(k)];
      v = static_cast<float>(static_cast<double>(v) * static_cast<double>(k) / static_cast<double>(fade));
    }
  }
}

void measureRotationTrials(const std::vector<float>& excerpt, double sampleRate, std::vector<RotationTrial>& trials) {
  trials.clear();
  const float reference = largestMagnitude(excerpt);
  // Silence leaves the list empty, and so does an excerpt holding nothing but NaN, because a NaN
  // never raises the maximum. chooseRotationTrial answers an empty list with -1.
  if (!(reference > 0.0f)) return;
  const DenormalGuard guard;
  const float before = peakPercentileDb(excerpt, reference).measureDb;

  // The ten cascades run side by side in one pass, two sections per vector
  // (lanes are independent, so every lane computes exactly what a scalar
  // section would). Trial order: 0 100/1, 1 150/1, 2 150/2, 3 220/1, 4 220/2,
  // 5 220/3, 6 330/1, 7 330/2, 8 330/3, 9 330/4 (frequency / sections).
  AllPass c[4];
  for (int i = 0; i < 4; ++i) c[i] = AllPass::design(kRotationFrequencies[i], sampleRate);
  SectionPair first(c[0], c[1]);   // trials 0, 1
  SectionPair second(c[2], c[3]);  // trials 3, 6
  SectionPair third(c[1], c[2]);   // trials 2, 4
  SectionPair fourth(c[3], c[2]);  // trials 7, 5
  SectionState ninth;              // trial 8
  SectionState tenth;              // trial 9
  const AllPass& c330 = c[3];

  std::vector<Histogram> counts(kTrialCount);
  Double2 peak[5] = {};
  const Double2 scale = splat(kRefBin / static_cast<double>(reference));
  const auto count = [&](const Double2& v, Double2& pk, int trialA, int trialB) {
    const Double2 a = v < 0.0 ? -v : v;
    pk = a > pk ? a : pk;  // a NaN never wins
    Double2 t = a * scale;
    // The limit must come before the integer conversion, which has no defined result for NaN or
    // values out of range.
    t = t < static_cast<double>(kBins - 1) ? t : splat(kBins - 1);  // NaN and overflow: the top bin
    const Int2 bin = __builtin_convertvector(t, Int2);
    ++counts[static_cast<std::size_t>(trialA)][static_cast<std::size_t>(bin[0])];
    ++counts[static_cast<std::size_t>(trialB)][static_cast<std::size_t>(bin[1])];
  };
  for (float x : excerpt) {
    const Double2 in = splat(x);
    const Double2 a = first.run(in);
    const Double2 b = second.run(in);
    // Longer cascades continue shorter ones instead of starting again. Here 150/1 and 220/1 gain
    // their second section; next, 330/1 gains its second and 220/2 its third; ninth and tenth then
    // extend 330 to three and four. Ten sections per sample thus yield ten trials, where separate
    // cascades would need twenty.
    const Double2 d = third.run(Double2{a[1], b[0]});
    const Double2 e = fourth.run(Double2{b[1], d[1]});
    const float g = ninth.run(c330, static_cast<float>(e[0]));
    const float h = tenth.run(c330, g);
    count(a, peak[0], 0, 1);
    count(b, peak[1], 3, 6);
    count(d, peak[2], 2, 4);
    count(e, peak[3], 7, 5);
    count(Double2{g, h}, peak[4], 8, 9);
  }
  float trialPeak[kTrialCount];
  // Must list the same trial pairs as the count calls above, or peaks would be joined to the wrong
  // histograms.
  const int lanes[5][2] = {{0, 1}, {3, 6}, {2, 4}, {7, 5}, {8, 9}};
  for (int p = 0; p < 5; ++p) {
    trialPeak[lanes[p][0]] = static_cast<float>(peak[p][0]);
    trialPeak[lanes[p][1]] = static_cast<float>(peak[p][1]);
  }

  trials.reserve(kTrialCount);
  const auto total = static_cast<std::int64_t>(excerpt.size());
  // t advances through frequency, then section count, which is the trial numbering used for the
  // histograms.
  for (int i = 0, t = 0; i < 4; ++i) {
    const double f = kRotationFrequencies[i];
    for (int k = 1; k <= kSections[i]; ++k, ++t) {
      const float after = histogramResult(counts[static_cast<std::size_t>(t)], total, trialPeak[t], reference).measureDb;
      trials.push_back({f, k, before - after, static_cast<float>(k * rotationSectionDelayMs(f))});
    }
  }
}

int chooseRotationTrial(const std::vector<RotationTrial>& trials, float neededDb) {
  float best = 0.0f;
  for (const auto& t : trials) best = std::max(best, t.headroomDb);
  if (best < kMinBestDb) return -1;
  // Accepts a slightly smaller gain for a shorter delay. With a best gain of 3 dB, a need of 1 dB
  // sets the threshold at 1.2 dB, while a need of 5 dB sets it at 2.7 dB. Among the trials that
  // reach it the least delay wins, and the earlier trial on a tie.
  float threshold = best - 0.3f;
  if (neededDb + 0.2f < threshold) threshold = neededDb + 0.2f;  // a NaN need asks for the most
  int kept = -1;
  for (std::size_t i = 0; i < trials.size(); ++i) {
    if (!(trials[i].headroomDb >= threshold)) continue;
    if (kept < 0 || trials[i].delayMs < trials[static_cast<std::size_t>(kept)].delayMs) kept = static_cast<int>(i);
  }
  return kept;
}

void applyRotation(std::vector<float>& samples, double sampleRate, double frequencyHz, int sections) {
  const AllPass c = AllPass::design(frequencyHz, sampleRate);
  const DenormalGuard guard;
  // Up to four sections run per sample rather than per pass, so their chains
  // overlap; the result is the same as one whole pass after another.
  for (int done = 0; done < sections; done += kMaxSections) {
    // The state starts from zero for each group, as the group filters the whole signal from its
    // beginning. Six sections run as a group of four, then one of two.
    SectionState state[kMaxSections];
    const int n = std::min(kMaxSections, sections - done);
    for (float& x : samples) {
      float v = x;
      for (int k = 0; k < n; ++k) v = state[k].run(c, v);
      x = v;
    }
  }
}

namespace {

// Both channels of a stereo take in the two lanes of one vector: the same
// filter as applyRotation on each channel, in one pass.
void applyRotationStereo(std::vector<float>& left, std::vector<float>& right, double sampleRate,
                         double frequencyHz, int sections) {
  // Both channels must have the same length, because the right is indexed by the left's frame
  // count. The caller checks this.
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

// Filters the take in place and returns the headroom gained in dB, or 0 when nothing was changed.
// The figure comes from the trial on the judged mono signal; the filtered channels are not
// measured again.
float phaseRotateForHeadroom(AudioBuffer& audio, float neededDb) {
  // A mono take short enough to be judged whole is read in place.
  std::vector<float> mono;
  const std::vector<float>* judged = &audio.left;
  if (usableChannels(audio) != 1) {
    mixToMono(audio, mono);
    judged = &mono;
  }
  if (judged->empty()) return 0.0f;
  std::vector<float> excerpt;
  if (!judgedWhole(judged->size(), audio.sampleRate)) {
    headroomExcerpt(*judged, audio.sampleRate, excerpt);
    // Frees the mono mix before the trials allocate. This has to follow the excerpt, since judged
    // may point at mono until then.
    std::vector<float>().swap(mono);
    judged = &excerpt;
  }
  std::vector<RotationTrial> trials;
  measureRotationTrials(*judged, audio.sampleRate, trials);
  const int kept = chooseRotationTrial(trials, neededDb);
  if (kept < 0) return 0.0f;
  const RotationTrial& t = trials[static_cast<std::size_t>(kept)];
  // Both channels get the same filter, so their phase relation is kept. Channels of unequal length
  // are filtered one after the other instead, each over its own length.
  if (audio.channels >= 2 && audio.right.size() == audio.left.size()) {
    applyRotationStereo(audio.left, audio.right, audio.sampleRate, t.frequencyHz, t.sections);
  } else {
    applyRotation(audio.left, audio.sampleRate, t.frequencyHz, t.sections);
    if (audio.channels >= 2) applyRotation(audio.right, audio.sampleRate, t.frequencyHz, t.sections);
  }
  return t.headroomDb;
}

}  // namespace zd::prep
