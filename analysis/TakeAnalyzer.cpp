// The take analyzer: per-frame loudness, level and pitch, a gate and a noise
// floor reference, the own frame classification, mean spectra by class, and
// the summary figures of the record.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <span>

#include "analysis/AnalysisTexts.hpp"
#include "analysis/AnalyzerHelpers.hpp"
#include "analysis/AnalyzerMeasures.hpp"
#include "analysis/BreathPass.hpp"
#include "analysis/TakeAnalysis.hpp"
#include "dsp/fft/ComplexFft.hpp"
#include "dsp/DenormalGuard.hpp"
#include "dsp/loudness/Loudness.hpp"

namespace zd::analysis {
namespace {

constexpr std::uint8_t kSilent = classByte(FrameClass::Silent);
constexpr std::uint8_t kVoiced = classByte(FrameClass::Voiced);
constexpr std::uint8_t kSibilant = classByte(FrameClass::Sibilant);
constexpr std::uint8_t kUnvoiced = classByte(FrameClass::Unvoiced);

constexpr int kMinVoicedFrames = 20;
constexpr int kSibilanceBands = 14;
constexpr double kSemitone = 1.0594630943592953;

// Mains frequencies and their harmonics up to 360 Hz, with a 2 % tolerance: a
// steady periodic frame there is more likely hum than a held note.
constexpr float kMainsMultiples[] = {100.0f, 120.0f, 150.0f, 180.0f, 200.0f, 240.0f, 250.0f, 300.0f, 360.0f};
constexpr float kMainsTolerances[] = {2.0f, 2.4f, 3.0f, 3.6f, 4.0f, 4.8f, 5.0f, 6.0f, 7.2f};

bool nearMains(float f) {
  for (std::size_t k = 0; k < std::size(kMainsMultiples); ++k) {
    if (std::fabs(f - kMainsMultiples[k]) <= kMainsTolerances[k]) return true;
  }
  return false;
}

// A periodic frame whose pitch no voice has, or that holds steady between its neighbours on a
// mains multiple or from 400 Hz up: on the noise floor such a frame is hum or a whine, not a
// voice. A whine reads as one of its subharmonics, which may lie anywhere up there; no voice
// holds a pitch that steady, and below 400 Hz only the mains multiples are suspected.
bool suspectPitch(const std::vector<float>& f0, std::size_t i) {
  const float f = f0[i];
  if (f < 70.0f || f >= 1100.0f) return true;
  if ((f < 400.0f && !nearMains(f)) || i == 0 || i + 1 >= f0.size()) return false;
  return std::fabs(f0[i - 1] - f) <= 0.003f * f && std::fabs(f0[i + 1] - f) <= 0.003f * f;
}

// A frame of a suspect pitch this little over the floor reference is the floor's tone
// outweighing a weak sound (a soft consonant, a word's tail under the hum): its pitch is not the
// voice's. Louder frames of such a pitch are left to the voice.
constexpr float kFloorToneReachDb = 20.0f;

// Exact digital silence (a mean square under 1e-30) is no room: it tells nothing of the floor
// the voice was recorded over.
constexpr float kDigitalSilenceRms = -300.0f;
bool digitalSilence(float rms) noexcept { return rms <= kDigitalSilenceRms; }

long binOf(double hz, double binHz) { return std::max(0L, std::lround(hz / binHz)); }

double meanSquare(const float* x, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += static_cast<double>(x[k]) * x[k];
  return sum / n;
}

// sum[k] += p[k] over sum's bins.
void addTo(std::vector<double>& sum, const double* p) {
  for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += p[k];
}

void divide(std::vector<double>& sum, int count) {
  if (count == 0) return;
  for (double& v : sum) v /= count;
}

// The longTermSpectrum level at 1 kHz, interpolated in log2 frequency.
float levelAt1k(const std::vector<float>& centres, const std::vector<float>& levels) {
  if (centres.empty() || levels.size() != centres.size()) return 0.0f;
  std::size_t j = 0;
  while (j < centres.size() && centres[j] < 1000.0f) ++j;
  if (j == 0) return levels.front();
  if (j == centres.size()) return levels.back();
  const double f0 = centres[j - 1];
  const double f1 = centres[j];
  const double t = std::log2(1000.0 / f0) / std::log2(f1 / f0);
  return static_cast<float>(levels[j - 1] + (levels[j] - levels[j - 1]) * t);
}

struct SixthOctaveBands {
  int count = 0;  // bands below 0.475 rate
  long lo[kSibilanceBands] = {};
  long hi[kSibilanceBands] = {};  // exclusive
  double lower[kSibilanceBands] = {};
  double upper[kSibilanceBands] = {};
};

SixthOctaveBands sibilanceBands(double rate, double binHz, long bins) {
  SixthOctaveBands b;
  for (int k = 0; k < kSibilanceBands; ++k) {
    b.lower[k] = 2800.0 * std::pow(2.0, k / 6.0);
    b.upper[k] = 2800.0 * std::pow(2.0, (k + 1) / 6.0);
  }
  for (int k = 0; k < kSibilanceBands; ++k) {
    if (b.upper[k] > 0.475 * rate) break;
    b.lo[k] = std::min(bins, binOf(b.lower[k], binHz));
    b.hi[k] = std::min(bins, std::lround(b.upper[k] / binHz));
    b.count = k + 1;
  }
  return b;
}

float sibilanceCentre(const std::vector<double>& sibilantMean, const std::vector<double>& voicedMean, int sibilantCount,
                      double rate, double binHz) {
  if (sibilantCount < 3) return static_cast<float>(std::min(0.4 * rate, 6500.0));
  const double top = std::min(0.45 * rate, 11000.0);
  if (top < 3500.0) return 6500.0f;
  const long bins = static_cast<long>(voicedMean.size());
  const double down = std::pow(2.0, -1.0 / 12.0);
  const double up = std::pow(2.0, 1.0 / 12.0);
  double weightSum = 0.0;
  double weightedLog = 0.0;
  double bestRatio = -1.0;
  double bestF = 6500.0;
  for (int k = 0;; ++k) {
    const double f = 3500.0 * std::pow(2.0, k / 12.0);
    if (f > top) break;
    const long lo = std::lround(f * down / binHz);
    const long hi = std::min(bins - 1, std::lround(f * up / binHz));
    double s = 0.0;
    double v = 0.0;
    for (long j = std::max(0L, lo); j <= hi; ++j) {
      s += sibilantMean[static_cast<std::size_t>(j)];
      v += voicedMean[static_cast<std::size_t>(j)];
    }
    const double w = std::max(0.0, s - 2.0 * v);
    weightSum += w;
    weightedLog += w * std::log2(f);
    if (s / f > bestRatio) {
      bestRatio = s / f;
      bestF = f;
    }
  }
  if (weightSum > 0.0) {
    const double g = std::pow(2.0, weightedLog / weightSum);
    return static_cast<float>(g < 3500.0 ? 3500.0 : std::min(10000.0, g));
  }
  return static_cast<float>(bestF);
}

// Runs first and second through the split as its two chunks, so that they may run side
// by side; one after the other without one. Each must only read what the other reads
// and write what it alone writes.
template <class First, class Second>
void bothThrough(const FrameSplit* split, First&& first, Second&& second) {
  if (split == nullptr || !*split) {
    first();
    second();
    return;
  }
  (*split)(2, 1, [&](std::int64_t begin, std::int64_t) {
    if (begin == 0) {
      first();
    } else {
      second();
    }
  });
}

TakeAnalysis analyzeFrames(const float* samples, std::int64_t count, const std::vector<std::uint8_t>* givenClasses,
                           const std::vector<std::uint8_t>* givenVowels, double sampleRate, const FrameSplit* split) {
  const DenormalGuard denormals;
  TakeAnalysis a;
  const int n = sampleRate > 30000.0 ? 4096 : 2048;
  const int hop = n / 2;
  a.sampleRate = sampleRate;
  a.sampleCount = count;
  a.seconds = static_cast<float>(static_cast<double>(count) / sampleRate);
  a.frameLength = n;
  a.hop = hop;
  // A rate that is not a positive number would turn every bin index below into
  // a division by zero: such input gets the bare record.
  if (samples == nullptr || count < 4 * static_cast<std::int64_t>(n) || !(sampleRate > 0.0) ||
      !std::isfinite(sampleRate)) {
    return a;
  }

  const std::int64_t frames64 = (count - n) / hop + 1;
  const auto frames = static_cast<std::size_t>(frames64);
  const bool givenUsable = givenClasses != nullptr && givenClasses->size() == frames;
  const bool vowelsGiven = givenUsable && givenVowels != nullptr && givenVowels->size() == frames;

  // The K-weighted signal is made as the frames slide over it, a frame and a hop at a time.
  KWeightedStream weighted(std::span<const float>(samples, static_cast<std::size_t>(count)), sampleRate, n + hop);

  // Pitch runs on a copy near 12 kHz so that its cost does not grow with the rate.
  const int factor = std::max(1L, std::lround(sampleRate / 12000.0));
  const double decRate = sampleRate / factor;
  const int window = static_cast<int>(0.035 * decRate);
  const int minLag = std::max(2, static_cast<int>(decRate / 1100.0));
  const int maxLag = static_cast<int>(decRate / 55.0);

  std::vector<float> loudness(frames), rms(frames), f0(frames), aper(frames);
  // Each frame's level and pitch read the take alone, so they may be worked out in any
  // order; the K-weighted loudness follows one filter through the take, frame after frame,
  // beside them.
  const auto levelsAndPitches = [&] {
    std::vector<float> decimated;
    decimate(samples, count, factor, decimated, split);
    const FrameWork levelAndPitch = [&](std::int64_t begin, std::int64_t end) {
      std::vector<float> yinScratch(static_cast<std::size_t>(maxLag) + 2);
      for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
        const std::int64_t s = static_cast<std::int64_t>(i) * hop;
        const double r = meanSquare(samples + s, n);
        rms[i] = r < 1e-30 ? -300.0f : static_cast<float>(10.0 * std::log10(r));
        const std::int64_t start = (s + n / 2) / factor - window / 2;
        yinPitch(decimated, start, window, minLag, maxLag, yinScratch, decRate, f0[i], aper[i]);
      }
    };
    constexpr std::int64_t kFramesAChunk = 32;
    if (split != nullptr && *split) {
      (*split)(frames64, kFramesAChunk, levelAndPitch);
    } else {
      levelAndPitch(0, frames64);
    }
  };
  const auto weightedLoudness = [&] {
    for (std::size_t i = 0; i < frames; ++i) {
      const std::int64_t s = static_cast<std::int64_t>(i) * hop;
      double weightedSum = 0.0;
      for (int j = 0; j < n; ++j) {
        const float w = weighted.at(s + j);
        weightedSum += static_cast<double>(w) * w;
      }
      const double k = weightedSum / n;
      loudness[i] = k < 1e-30 ? -300.691f : static_cast<float>(10.0 * std::log10(k) - 0.691);
    }
  };
  // The crest and the loudness spread of every block, kept or not, read the take beside
  // them; the frame classes pick the blocks that count once they are known.
  std::vector<float> crestSeries;
  std::vector<float> loudnessSeries;
  const auto blockSeries = [&] {
    crestSeries = blockCrestSeries(samples, count, sampleRate);
    loudnessSeries = blockLoudnessSeries(samples, count, sampleRate);
  };
  bothThrough(split, weightedLoudness, [&] { bothThrough(split, blockSeries, levelsAndPitches); });

  std::vector<float> scratch(loudness);
  const float p98 = percentileTruncated(scratch, 0.98);
  const float gate = std::max(-70.0f, p98 - 45.0f);

  // A floor reference marks steady tones (hum, whine) that lie on the noise floor. It is read
  // from the frames that hold any sound: a stretch of exact zeros before, inside or after the
  // take leaves it as the same take without them has it.
  scratch.clear();
  std::size_t underGate = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    if (digitalSilence(rms[i])) continue;
    scratch.push_back(rms[i]);
    underGate += loudness[i] <= gate ? 1 : 0;
  }
  if (scratch.empty()) scratch.assign(rms.begin(), rms.end());
  const float p8 = percentileTruncated(scratch, 0.08);
  const float rms98 = percentileTruncated(scratch, 0.98);
  const float rms2 = percentileTruncated(scratch, 0.02);
  float floorRef = -1000.0f;
  if (underGate < 5 && (p8 <= rms98 - 25.0f || p8 - rms2 <= 1.5f)) floorRef = p8;
  if (floorRef == -1000.0f) {
    const float p3 = percentileTruncated(scratch, 0.03);
    const float p1 = percentileTruncated(scratch, 0.01);
    if (p3 - p1 <= 2.5f && p3 <= rms98 - 20.0f) floorRef = p3;
  }

  // The voice's pitch. A pause that holds only mains hum is periodic too, and on a take with
  // long pauses its frames would outnumber the voice's and pull the median to 60 Hz or up to
  // a harmonic of 50 Hz; so are the frames where the hum outweighs a soft consonant or a word's
  // tail, which read the hum's pitch a little over the floor. Such frames are left out.
  const auto floorTone = [&](std::size_t i) {
    return rms[i] <= floorRef + kFloorToneReachDb && suspectPitch(f0, i);
  };
  float f0Median = 150.0f;
  {
    scratch.clear();
    for (std::size_t i = 0; i < frames; ++i) {
      if (!(loudness[i] > gate && aper[i] < 0.25f && f0[i] > 55.0f && f0[i] < 1100.0f)) continue;
      if (floorTone(i)) continue;
      scratch.push_back(f0[i]);
    }
    if (!scratch.empty()) f0Median = percentileTruncated(scratch, 0.5);
  }
  std::vector<float>().swap(scratch);

  // Spectral set-up.
  const double topCentre = std::min(0.46 * sampleRate, 20000.0);
  for (double f = 50.0; f <= topCentre; f *= kSemitone) a.bandCentres.push_back(static_cast<float>(f));
  const double binHz = sampleRate / n;
  const long bins = n / 2 + 1;
  const long b80 = binOf(80.0, binHz);
  const long bHi = std::min(bins - 1, binOf(std::min(0.475 * sampleRate, 12000.0), binHz));
  const long b4500 = binOf(4500.0, binHz);
  const long b300 = binOf(300.0, binHz);
  const long b8k = std::min(bins - 1, binOf(std::min(0.475 * sampleRate, 8000.0), binHz));
  const SixthOctaveBands sixth = sibilanceBands(sampleRate, binHz, bins);
  std::vector<double> hann(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) hann[static_cast<std::size_t>(k)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n);

  ComplexFft fft(n);
  std::vector<double> frame(static_cast<std::size_t>(n));
  const auto spectrum = [&] { return std::vector<double>(static_cast<std::size_t>(bins), 0.0); };
  std::vector<double> voicedSum = spectrum(), sibilantSum = spectrum(), silentSum = spectrum(),
                      quietSum = spectrum(), lowSum = spectrum(), highSum = spectrum(), vowelSum = spectrum();
  int voicedCount = 0, sibilantCount = 0, silentCount = 0, quietCount = 0, lowCount = 0, highCount = 0;
  int vowelCount = 0;
  int digitalSilentCount = 0;  // Silent frames of exact zeros, kept out of the room's figures
  const std::size_t bands = a.bandCentres.size();
  std::vector<double> harmonicSums(bands, 0.0);
  std::vector<int> harmonicCounts(bands, 0);
  std::vector<double> harmonicScratch;
  const double harmonicLimit = std::min(0.45 * sampleRate, 4500.0);

  // Vowel spectra are summed as they qualify: a frame counts when it and both
  // neighbours are counted Voiced, so only the previous frame's float copy is
  // kept instead of one copy per candidate frame.
  std::vector<float> candidateCopy[2] = {std::vector<float>(static_cast<std::size_t>(bins)),
                                         std::vector<float>(static_cast<std::size_t>(bins))};
  std::vector<std::uint8_t> candidate(frames, 0);
  std::vector<std::uint8_t> counted(frames, kSilent);

  std::vector<float> flatness(frames);
  std::vector<float> bandEnergy(frames * kSibilanceBands, 0.0f);
  std::vector<float> voicedLoudness, voicedRms, voicedF0, silentRms;
  a.frameClasses.assign(frames, kSilent);
  a.vowelFrames.assign(frames, 0);

  // A frame's spectrum and the figures read from it alone depend on that frame only, so a
  // block of frames gets them first (side by side when split is given); the sums over the
  // frames then take them in frame order.
  constexpr std::size_t kSpectraBlock = 64;
  constexpr std::int64_t kSpectraChunk = 8;
  const auto spectraBlock = std::min(kSpectraBlock, frames);
  // Two blocks' worth: one block's spectra are made while the one before is summed.
  std::vector<double> spectra[2] = {std::vector<double>(spectraBlock * static_cast<std::size_t>(bins)),
                                    std::vector<double>(spectraBlock * static_cast<std::size_t>(bins))};
  std::vector<double> ratios[2] = {std::vector<double>(spectraBlock), std::vector<double>(spectraBlock)};
  const auto frameSpectrum = [&](ComplexFft& transform, std::vector<double>& windowed, std::size_t i, std::size_t slot) {
    const std::size_t buffer = (i / spectraBlock) % 2;
    const float* x = samples + static_cast<std::int64_t>(i) * hop;
    for (int k = 0; k < n; ++k) windowed[static_cast<std::size_t>(k)] = x[k] * hann[static_cast<std::size_t>(k)];
    double* p = spectra[buffer].data() + slot * static_cast<std::size_t>(bins);
    transform.execute(windowed.data(), p);

    double total = 1e-24;
    for (long k = b80; k <= bHi; ++k) total += p[k];
    double hf = 0.0;
    for (long k = b4500; k <= bHi; ++k) hf += p[k];
    ratios[buffer][slot] = hf / total;

    double logSum = 0.0;
    double linSum = 0.0;
    for (long k = b300; k <= b8k; ++k) {
      logSum += std::log(p[k] + 1e-24);
      linSum += p[k];
    }
    const double flatCount = std::max(1L, b8k - b300 + 1);
    flatness[i] = static_cast<float>(std::exp(logSum / flatCount) / (linSum / flatCount + 1e-24));

    float* e = bandEnergy.data() + i * kSibilanceBands;
    for (int k = 0; k < sixth.count; ++k) {
      double sum = 0.0;
      for (long j = sixth.lo[k]; j < sixth.hi[k]; ++j) sum += p[j];
      e[k] = static_cast<float>(sum);
    }
  };

  std::vector<std::unique_ptr<ComplexFft>> chunkTransforms;
  std::vector<std::vector<double>> chunkWindows;
  if (split != nullptr && *split) {
    const std::size_t chunks = (spectraBlock + kSpectraChunk - 1) / kSpectraChunk;
    for (std::size_t c = 0; c < chunks; ++c) {
      chunkTransforms.push_back(std::make_unique<ComplexFft>(n));
      chunkWindows.emplace_back(static_cast<std::size_t>(n));
    }
  }

  // The spectra of the block of frames from `first`.
  const auto blockSpectra = [&](std::size_t first) {
    const auto count = static_cast<std::int64_t>(std::min(spectraBlock, frames - first));
    if (split != nullptr && *split) {
      // A chunk's place in the block names its transform and window buffer, made once.
      (*split)(count, kSpectraChunk, [&](std::int64_t begin, std::int64_t end) {
        const auto c = static_cast<std::size_t>(begin / kSpectraChunk);
        for (auto j = static_cast<std::size_t>(begin); j < static_cast<std::size_t>(end); ++j) {
          frameSpectrum(*chunkTransforms[c], chunkWindows[c], first + j, j);
        }
      });
    } else {
      for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) frameSpectrum(fft, frame, first + j, j);
    }
  };
  const auto countFrame = [&](std::size_t i) {
    const std::size_t slot = i % spectraBlock;
    const std::size_t buffer = (i / spectraBlock) % 2;
    const double* row = spectra[buffer].data() + slot * static_cast<std::size_t>(bins);
    const double* p = row;
    const double ratio = ratios[buffer][slot];

    // Own class.
    const float l = loudness[i];
    const float ap = aper[i];
    const float f = f0[i];
    const bool nearFloor = rms[i] <= floorRef + 2.0f;
    const auto soundingClass = [&] { return l > p98 - 40.0f && ratio > 0.3 ? kSibilant : kUnvoiced; };
    std::uint8_t own;
    if (ap >= 0.25f) {
      own = (l <= gate || nearFloor) ? kSilent : soundingClass();
    } else {
      if (l <= gate || (nearFloor && suspectPitch(f0, i))) {
        own = kSilent;
      } else if (f > 55.0f && f < 1100.0f && ratio < 0.35) {
        own = kVoiced;
        voicedLoudness.push_back(l);
        voicedRms.push_back(rms[i]);
        // The pitch percentiles are the voice's, not the floor's tone over a weak sound.
        if (!floorTone(i)) voicedF0.push_back(f);
      } else {
        own = soundingClass();
      }
    }
    a.frameClasses[i] = own;

    // Accumulation by counted class.
    const std::uint8_t c = givenUsable ? (*givenClasses)[i] : own;
    counted[i] = c;
    if (c == kVoiced) {
      addTo(voicedSum, p);
      if (vowelsGiven ? (*givenVowels)[i] != 0 : ap < 0.2f) {
        candidate[i] = 1;
        std::vector<float>& copy = candidateCopy[i % 2];
        for (long k = 0; k < bins; ++k) copy[static_cast<std::size_t>(k)] = static_cast<float>(p[k]);
      }
      accumulateHarmonicLevels(p, static_cast<int>(bins), a.bandCentres, harmonicScratch, harmonicSums.data(),
                               harmonicCounts.data(), binHz, f, harmonicLimit);
      ++voicedCount;
      if (f < f0Median) {
        addTo(lowSum, p);
        ++lowCount;
      } else {
        addTo(highSum, p);
        ++highCount;
      }
    } else if (c == kSibilant) {
      addTo(sibilantSum, p);
      ++sibilantCount;
    } else if (own == kSilent && digitalSilence(rms[i])) {
      ++digitalSilentCount;
    } else if (own == kSilent) {
      addTo(silentSum, p);
      ++silentCount;
      silentRms.push_back(rms[i]);
    }
    if (rms[i] <= p8 && !digitalSilence(rms[i])) {
      addTo(quietSum, p);
      ++quietCount;
    }

    if (i >= 2) {
      const std::size_t j = i - 1;
      if (candidate[j] && counted[j - 1] == kVoiced && counted[j] == kVoiced && c == kVoiced) {
        const std::vector<float>& copy = candidateCopy[j % 2];
        for (long k = 0; k < bins; ++k) vowelSum[static_cast<std::size_t>(k)] += copy[static_cast<std::size_t>(k)];
        ++vowelCount;
        a.vowelFrames[j] = 1;
      }
    }
  };
  // The frames are counted in order, a block at a time, while the next block's spectra
  // are made.
  if (frames > 0) blockSpectra(0);
  for (std::size_t first = 0; first < frames; first += spectraBlock) {
    const auto countBlock = [&] {
      for (std::size_t i = first; i < std::min(frames, first + spectraBlock); ++i) countFrame(i);
    };
    if (first + spectraBlock < frames) {
      bothThrough(split, [&] { blockSpectra(first + spectraBlock); }, countBlock);
    } else {
      countBlock();
    }
  }
  std::vector<float>().swap(candidateCopy[0]);
  std::vector<float>().swap(candidateCopy[1]);

  std::size_t sounding = 0;
  for (std::uint8_t c : a.frameClasses) sounding += c != kSilent ? 1 : 0;
  a.soundingSeconds = static_cast<float>(static_cast<double>(sounding) * hop / sampleRate);
  a.voicedSeconds = static_cast<float>(static_cast<double>(voicedCount) * hop / sampleRate);
  if (voicedCount < kMinVoicedFrames) return a;

  // Levels and pitch.
  if (!voicedLoudness.empty()) {
    a.voiceLoudness = percentileTruncated(voicedLoudness, 0.5);
    a.voiceLevel = percentileTruncated(voicedRms, 0.5);
  } else {
    a.voiceLoudness = 0.0f;
    a.voiceLevel = 0.0f;
  }
  a.f0Median = f0Median;
  a.f0P5 = percentileTruncated(voicedF0, 0.05);
  a.f0P10 = percentileTruncated(voicedF0, 0.1);
  a.f0P90 = percentileTruncated(voicedF0, 0.9);
  // Pauses of exact zeros alone: the take has no room to measure, and its noise is that silence.
  const bool digitalPauses = silentRms.size() < 5 && digitalSilentCount >= 5;
  if (silentRms.size() >= 5) {
    a.noiseLevel = percentileTruncated(silentRms, 0.5);
  } else {
    a.noiseLevel = digitalPauses ? kDigitalSilenceRms : std::min(a.voiceLevel - 30.0f, p8);
  }

  findBreaths(a, flatness, rms);

  // The crest and the loudness spread keep the blocks the frame classes, final now, let
  // count; they are worked out beside the figures of the frames' spectra.
  TakeAnalysis gating;
  gating.frameLength = n;
  gating.hop = hop;
  gating.frameClasses = givenUsable ? *givenClasses : a.frameClasses;
  float crest = 0.0f;
  float spread = 0.0f;
  const auto crestAndSpread = [&] {
    crest = medianCrestOfSeries(crestSeries, gating, sampleRate);
    spread = loudnessSpreadOfSeries(loudnessSeries, gating, sampleRate);
  };
  const auto spectralFigures = [&] {

    // Mean spectra.
    divide(voicedSum, voicedCount);
    divide(sibilantSum, sibilantCount);
    divide(silentSum, silentCount);
    divide(quietSum, quietCount);
    divide(lowSum, lowCount);
    divide(highSum, highCount);
    if (digitalPauses) std::fill(silentSum.begin(), silentSum.end(), 0.0);
    const std::vector<double>& silentMean = silentCount <= 4 && !digitalPauses ? quietSum : silentSum;
    const bool vowelsUsed = vowelCount >= 20 && vowelCount >= static_cast<int>(0.3 * voicedCount);
    if (vowelsUsed) divide(vowelSum, vowelCount);

    if (std::getenv("ZD_AN_DEBUG") != nullptr) {
      std::fprintf(stderr, texts::kAnalyzerDebugLine, static_cast<int>(frames), voicedCount,
                   givenClasses != nullptr ? texts::kGivenClasses : texts::kOwnClasses, vowelCount,
                   vowelsUsed ? texts::kVowelsUsed : texts::kVowelsTooFew, silentCount, static_cast<double>(floorRef),
                   static_cast<double>(p8), static_cast<double>(a.noiseLevel), static_cast<double>(a.voiceLevel));
    }

    a.longTermSpectrum = bandLevels(vowelsUsed ? vowelSum : voicedSum, a.bandCentres, binHz);
    a.noiseSpectrum = bandLevels(silentMean, a.bandCentres, binHz);
    const float reference = levelAt1k(a.bandCentres, a.longTermSpectrum);
    for (float& v : a.longTermSpectrum) v -= reference;
    for (float& v : a.noiseSpectrum) v -= reference;

    buildToneEnvelope(a, harmonicSums, harmonicCounts, voicedCount);

    a.upperLimit = 2000.0f;
    for (std::size_t b = 0; b < bands; ++b) {
      if (a.bandCentres[b] >= 2000.0f && a.longTermSpectrum[b] > -50.0f &&
          a.longTermSpectrum[b] - a.noiseSpectrum[b] > 10.0f) {
        a.upperLimit = a.bandCentres[b];
      }
    }

    a.sibilantFrames = sibilantCount;
    a.sibilanceFrequency = sibilanceCentre(sibilantSum, voicedSum, sibilantCount, sampleRate, binHz);

    // Energy per frame in the region [fs / 1.35, 1.35 fs], from the sixth-octave bands.
    {
      const double fs = a.sibilanceFrequency;
      double w[kSibilanceBands] = {};
      for (int k = 0; k < kSibilanceBands; ++k) {
        w[k] = std::max(0.0, std::min(1.35 * fs, sixth.upper[k]) - std::max(fs / 1.35, sixth.lower[k])) /
               (sixth.upper[k] - sixth.lower[k]);
      }
      a.sibilanceEnergy.assign(frames, 0.0f);
      for (std::size_t i = 0; i < frames; ++i) {
        const float* e = bandEnergy.data() + i * kSibilanceBands;
        double sum = 0.0;
        for (int k = 0; k < kSibilanceBands; ++k) sum += w[k] * e[k];
        a.sibilanceEnergy[i] = static_cast<float>(sum);
      }
    }
    a.essVsVoice = essVsVoice(a.frameClasses, a.sibilanceEnergy);

    findResonances(voicedSum, lowSum, highSum, lowCount, highCount, a.resonances, binHz,
                   std::min(9000.0f, a.upperLimit));

  };
  bothThrough(split, crestAndSpread, spectralFigures);
  a.crest = crest;
  a.loudnessSpread = spread;
  a.valid = true;
  return a;
}

}  // namespace

TakeAnalysis analyzeTake(const float* samples, std::int64_t count, const std::vector<std::uint8_t>* givenClasses,
                         double sampleRate, const FrameSplit* split) {
  return analyzeFrames(samples, count, givenClasses, nullptr, sampleRate, split);
}

TakeAnalysis analyzeOnFramesOf(const float* samples, std::int64_t count, const TakeAnalysis& take,
                               double sampleRate, const FrameSplit* split) {
  return analyzeFrames(samples, count, &take.frameClasses, &take.vowelFrames, sampleRate, split);
}

}  // namespace zd::analysis
