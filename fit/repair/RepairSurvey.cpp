// The survey in two passes over the analyser's frames: unwindowed levels first (they set the
// pause threshold), then the windowed spectra of the vowel, pause and breath frames, gathered
// per bin so that no frame's spectrum is kept; the pause frames found free of voice have
// theirs taken again for the noise spectrum.
#include "fit/repair/RepairSurvey.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/AnalyzerHelpers.hpp"
#include "chain/repair/Repair.hpp"
#include "dsp/filters/Biquad.hpp"
#include "fit/repair/MouthClicks.hpp"

namespace zd::analysis {

namespace {

constexpr float kFrameFloorDb = -110.0f;  // frames at or under this level join no list
constexpr int kMinLevels = 8;
constexpr int kMinVowelFrames = 20;
constexpr int kMinPauseFrames = 5;
constexpr int kMinBreathValues = 3;
constexpr uint16_t kCellFull = 65535;

int32_t roundToInt(double x) { return static_cast<int32_t>(std::lround(x)); }

double meanSquareDb(double meanSquare) { return meanSquare < 1e-30 ? -300.0 : 10.0 * std::log10(meanSquare); }

// floor(a / b) for b > 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// One bilinear high-pass section in transposed direct form II.
struct Section {
  BiquadCoeffs c;
  double z1 = 0.0, z2 = 0.0;
  double run(double x) {
    const double y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
  }
};

struct FrameLevels {
  std::vector<float> level, highPassed, crest;
};

// Level, crest and 1 kHz high-passed level of every analyser frame. The high-passed take is
// held only as a ring of one frame.
FrameLevels measureFrames(const float* x, int64_t frames, int32_t n, int32_t hop, double rate) {
  FrameLevels f;
  const auto count = static_cast<size_t>(frames);
  f.level.resize(count);
  f.highPassed.resize(count);
  f.crest.resize(count);
  Section first, second;
  designCookbookBiquad(first.c, BiquadType::highPass, rate, std::min(1000.0, 0.4995 * rate), 0.7071, 0.0);
  second.c = first.c;
  std::vector<float> ring(static_cast<size_t>(n));
  int64_t filtered = 0;  // samples through the filter so far
  for (int64_t j = 0; j < frames; ++j) {
    const int64_t start = j * hop;
    for (; filtered < start + n; ++filtered) {
      const float once = static_cast<float>(first.run(x[filtered]));
      ring[static_cast<size_t>(filtered % n)] = static_cast<float>(second.run(once));
    }
    double sum = 0.0, hpSum = 0.0;
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      const double v = x[start + i];
      sum += v * v;
      peak = std::max(peak, std::fabs(x[start + i]));
      const double y = ring[static_cast<size_t>((start + i) % n)];
      hpSum += y * y;
    }
    const double level = meanSquareDb(sum / n);
    f.level[static_cast<size_t>(j)] = static_cast<float>(level);
    f.highPassed[static_cast<size_t>(j)] = static_cast<float>(meanSquareDb(hpSum / n));
    f.crest[static_cast<size_t>(j)] = static_cast<float>(20.0 * std::log10(peak + 1e-12) - level);
  }
  return f;
}

// The take frame whose centre is nearest the analyser frame's centre.
struct TakeFrameMap {
  int32_t n, hop, takeLength, takeHop;
  int64_t takeFrames;
  int64_t operator()(int64_t j) const {
    // floor((j hop + N/2 + hopT/2 - lenT/2) / hopT), in halves so odd sizes stay exact.
    const int64_t t = floorDiv(2 * j * hop + n + takeHop - takeLength, 2 * static_cast<int64_t>(takeHop));
    return std::clamp<int64_t>(t, 0, takeFrames - 1);
  }
};

// A frame the classes and the 1 kHz floor let through as a pause, with its 100..3000 Hz power.
struct PauseCandidate {
  int64_t frame;
  float speechDb;
};

// The pause candidates also catch soft voice the classes miss: word tails and voiced sounds with
// little over 1 kHz, standing a few dB to 20 dB over the noise in the speech band. Noise frames
// lie within a dB or two of each other there, so a candidate more than this over their lower
// quartile carries voice, and so may the frames that share samples with it, which hold the same
// voice at their window's edge. Averaged in, they would raise the noise spectrum by some dB, and
// the noise reduction would take a soft voice for noise.
constexpr float kVoiceOverPauseNoiseDb = 3.0f;
std::vector<int64_t> voiceFreePauses(const std::vector<PauseCandidate>& candidates, int32_t framesOverlapping) {
  std::vector<float> levels;
  levels.reserve(candidates.size());
  for (const PauseCandidate& c : candidates) levels.push_back(c.speechDb);
  const float ceiling = levels.empty() ? 0.0f : percentileTruncated(levels, 0.25) + kVoiceOverPauseNoiseDb;
  std::vector<int64_t> voiced;
  for (const PauseCandidate& c : candidates) {
    if (c.speechDb > ceiling) voiced.push_back(c.frame);
  }
  std::vector<int64_t> kept;
  for (const PauseCandidate& c : candidates) {
    const auto near = std::lower_bound(voiced.begin(), voiced.end(), c.frame - framesOverlapping);
    if (near == voiced.end() || *near > c.frame + framesOverlapping) kept.push_back(c.frame);
  }
  return kept;
}

float percentileOr(std::vector<float>& values, size_t needed, double p, float otherwise) {
  return values.size() >= needed ? percentileTruncated(values, p) : otherwise;
}

}  // namespace

float binProminence(const uint16_t* cells, int32_t vowelFrames) noexcept {
  if (vowelFrames <= 0) return 0.0f;
  const int64_t mark = static_cast<int64_t>(std::floor(0.4 * vowelFrames));
  int64_t running = 0;
  for (int c = 0; c < kProminenceCells; ++c) {
    running += cells[c];
    if (running > mark) return std::max(0.0f, c * 0.25f - 8.0f);
  }
  return 24.0f;
}

SpectralFacts mapSpectrum(const float* samples, int64_t count, const TakeAnalysis& take, chain::Settings& settings,
                          double sampleRate) {
  SpectralFacts facts;

  // 1. The analyser, its resonance window set from the block's voice f0 by its own update.
  chain::Spectral analyser;
  analyser.prepare(1, sampleRate);
  analyser.settings[chain::idx::kResonanceF0] = settings[chain::idx::kResonanceF0];
  analyser.enabled = true;
  analyser.update();
  const int32_t n = analyser.frameLength();
  const int32_t hop = analyser.hop();
  const int32_t bins = analyser.bins();
  const double binHz = analyser.binHz();

  // 2.
  const auto takeFrames = static_cast<int64_t>(take.frameClasses.size());
  const int64_t frames = count >= n ? (count - n) / hop + 1 : 0;
  if (takeFrames == 0 || frames < 8 || take.hop <= 0) return facts;

  // 3. First pass.
  const FrameLevels levels = measureFrames(samples, frames, n, hop, sampleRate);
  const TakeFrameMap takeFrameOf{n, hop, take.frameLength, take.hop, takeFrames};
  auto classOf = [&](int64_t t) { return static_cast<FrameClass>(take.frameClasses[static_cast<size_t>(t)]); };
  std::vector<float> levelList, highPassedList, voicedList;
  for (int64_t j = 0; j < frames; ++j) {
    const auto u = static_cast<size_t>(j);
    if (levels.level[u] > kFrameFloorDb) levelList.push_back(levels.level[u]);
    if (levels.highPassed[u] > kFrameFloorDb) highPassedList.push_back(levels.highPassed[u]);
    if (classOf(takeFrameOf(j)) == FrameClass::Voiced) voicedList.push_back(levels.level[u]);
  }

  // 4.
  facts.quietLevel = percentileOr(levelList, kMinLevels, 0.03, -120.0f);
  facts.voiceLevel = percentileOr(voicedList, kMinLevels, 0.5, -120.0f);
  const float hpFloor = percentileOr(highPassedList, kMinLevels, 0.01, -120.0f) + 6.0f;
  const float pauseThreshold = facts.quietLevel < facts.voiceLevel - 12.0f ? hpFloor : -200.0f;

  // 5. Second pass.
  const auto ub = static_cast<size_t>(bins);
  std::vector<double> pausePower(ub, 0.0), pauseDb(ub, 0.0), pauseDb2(ub, 0.0), vowelPower(ub, 0.0);
  std::vector<uint16_t> cells(ub * kProminenceCells, 0);
  std::vector<float> vowelFlatness, breathFlatness;
  std::vector<float> windowed(static_cast<size_t>(n)), re(ub), im(ub), power(ub), envelope(ub), floorDb(ub);
  const std::vector<float>& window = analyser.window();
  const int32_t flatLo = analyser.flatnessLowBin();
  const int32_t flatHi = analyser.flatnessHighBin();
  const int32_t speechLo = std::max(1, roundToInt(100.0 / binHz));
  const int32_t speechHi = std::min(bins - 1, roundToInt(3000.0 / binHz));
  auto powerOf = [&](int64_t j) {
    const float* x = samples + j * hop;
    for (int32_t i = 0; i < n; ++i) windowed[static_cast<size_t>(i)] = x[i] * window[static_cast<size_t>(i)];
    analyser.forwardFft().forward(windowed.data(), re.data(), im.data());
    for (size_t k = 0; k < ub; ++k) power[k] = re[k] * re[k] + im[k] * im[k];
  };
  std::vector<PauseCandidate> pauseCandidates;
  for (int64_t j = 0; j < frames; ++j) {
    const auto u = static_cast<size_t>(j);
    const int64_t t = takeFrameOf(j);
    const FrameClass c = classOf(t);
    const bool vowel = c == FrameClass::Voiced && t >= 1 && t + 1 < takeFrames &&
                       classOf(t - 1) == FrameClass::Voiced && classOf(t + 1) == FrameClass::Voiced;
    const bool pause = (c == FrameClass::Silent || c == FrameClass::Breath || c == FrameClass::Unvoiced) &&
                       levels.level[u] > kFrameFloorDb && levels.highPassed[u] > kFrameFloorDb &&
                       levels.highPassed[u] <= pauseThreshold && levels.crest[u] < 18.0f;
    const bool breath = c == FrameClass::Breath && !pause;
    if (!vowel && !pause && !breath) continue;

    powerOf(j);
    if (pause) {
      double speech = 1e-30;
      for (int32_t k = speechLo; k <= speechHi; ++k) speech += power[static_cast<size_t>(k)];
      pauseCandidates.push_back({j, static_cast<float>(10.0 * std::log10(speech))});
      continue;
    }
    double logSum = 0.0, sum = 0.0;
    for (int32_t k = flatLo; k <= flatHi; ++k) {
      logSum += std::log(power[static_cast<size_t>(k)] + 1e-24);
      sum += power[static_cast<size_t>(k)];
    }
    const double flatBins = flatHi - flatLo + 1;
    const auto flatness = static_cast<float>(std::exp(logSum / flatBins) / (sum / flatBins + 1e-24));
    if (breath) {
      breathFlatness.push_back(flatness);
      ++facts.breathFrames;
      continue;
    }
    vowelFlatness.push_back(flatness);
    for (size_t k = 0; k < ub; ++k) vowelPower[k] += power[k];
    analyser.resonanceCurves(power.data(), envelope.data(), floorDb.data());
    for (size_t k = 1; k < ub; ++k) {
      const long cell =
          std::clamp<long>(std::lroundf((envelope[k] - floorDb[k]) * 4.0f + 32.0f), 0, kProminenceCells - 1);
      uint16_t& counter = cells[k * kProminenceCells + static_cast<size_t>(cell)];
      if (counter < kCellFull) ++counter;
    }
    ++facts.vowelFrames;
  }

  // The pause frames whose speech band holds no voice give the noise spectrum and its spread.
  for (const int64_t j : voiceFreePauses(pauseCandidates, n / hop - 1)) {
    powerOf(j);
    for (size_t k = 0; k < ub; ++k) {
      const double d = 10.0 * std::log10(std::max(static_cast<double>(power[k]), 1e-30));
      pausePower[k] += power[k];
      pauseDb[k] += d;
      pauseDb2[k] += d * d;
    }
    ++facts.pauseFrames;
  }

  // 6.
  std::vector<float> prominence(ub, 0.0f);
  for (size_t k = 1; k < ub; ++k) prominence[k] = binProminence(&cells[k * kProminenceCells], facts.vowelFrames);

  // 7. The 52 sixth-octave points.
  const double windowEnergy = analyser.windowEnergy();
  float pointHz[chain::idx::kSpectrumPoints];
  for (int i = 0; i < chain::idx::kSpectrumPoints; ++i) {
    const float f = 50.0f * std::exp2(static_cast<float>(i) * 0.16666667f);
    pointHz[i] = f;
    const int32_t lo = std::max(1, roundToInt(f * 0.9438743126816934 / binHz));
    const int32_t hi = std::max(lo, std::min(bins - 1, roundToInt(f * 1.0594630943592953 / binHz)));
    float& map = settings[chain::idx::kResonanceMap + i];
    float& noise = settings[chain::idx::kPauseNoiseSpectrum + i];
    map = 0.0f;
    noise = -200.0f;
    if (lo >= bins) continue;
    double pauseSum = 0.0;
    for (int32_t k = lo; k <= hi; ++k) {
      map = std::max(map, prominence[static_cast<size_t>(k)]);
      pauseSum += pausePower[static_cast<size_t>(k)];
    }
    if (facts.pauseFrames >= 1) {
      noise = static_cast<float>(
          10.0 * std::log10(std::max(1e-30, pauseSum / ((hi - lo + 1) * windowEnergy * facts.pauseFrames))));
    }
  }
  settings[chain::idx::kResonanceMapValid] = facts.vowelFrames >= kMinVowelFrames ? 1.0f : 0.0f;

  // 8. How steady the pause noise is, and how far the vowels stand over it.
  if (facts.pauseFrames >= kMinPauseFrames) {
    const double pf = facts.pauseFrames;
    double spreadSum = 0.0;
    int spreadBins = 0;
    for (int32_t k = std::max(1, roundToInt(100.0 / binHz)); k <= std::min(bins - 1, roundToInt(8000.0 / binHz)); ++k) {
      const double m = pauseDb[static_cast<size_t>(k)] / pf;
      if (m < -120.0) continue;
      spreadSum += std::sqrt(std::max(0.0, pauseDb2[static_cast<size_t>(k)] / pf - m * m));
      ++spreadBins;
    }
    facts.noiseSpreadDb = spreadBins > 0 ? static_cast<float>(spreadSum / spreadBins) : 99.0f;
    if (facts.vowelFrames >= kMinVowelFrames) {
      auto log10Floored = [](double v) { return v < 1e-30 ? -30.0 : std::log10(v); };
      std::vector<float> distances;
      for (int32_t k = std::max(1, roundToInt(300.0 / binHz)); k <= std::min(bins - 1, roundToInt(3000.0 / binHz));
           ++k) {
        const double vowelLog = log10Floored(vowelPower[static_cast<size_t>(k)] / facts.vowelFrames);
        const double pauseLog = log10Floored(pausePower[static_cast<size_t>(k)] / pf);
        distances.push_back(static_cast<float>(10.0 * (vowelLog - pauseLog)));
      }
      facts.vowelsOverPausesDb = distances.empty() ? 0.0f : percentileTruncated(distances, 0.5);
    }
  }
  settings[chain::idx::kNoiseAllowed] =
      facts.pauseFrames >= kMinPauseFrames && facts.vowelsOverPausesDb >= 9.0f && facts.noiseSpreadDb < 16.0f ? 1.0f
                                                                                                              : 0.0f;

  // 9. Map summary over the resonance range.
  std::vector<float> inRange;
  for (int i = 0; i < chain::idx::kSpectrumPoints; ++i) {
    if (pointHz[i] < 150.0f || pointHz[i] > 8000.0f) continue;
    const float v = settings[chain::idx::kResonanceMap + i];
    inRange.push_back(v);
    if (v > facts.mapMax) {
      facts.mapMax = v;
      facts.mapMaxHz = pointHz[i];
    }
  }
  facts.mapMedian = percentileTruncated(inRange, 0.5);
  settings[chain::idx::kResonanceThreshold] = std::max(1.0f, 3.0f * facts.mapMedian + 0.5f);

  // 10. Flatness.
  const bool vowelValues = vowelFlatness.size() >= kMinVowelFrames;
  const bool breathValues = breathFlatness.size() >= kMinBreathValues;
  if (vowelValues) {
    facts.vowelFlatnessP50 = percentileTruncated(vowelFlatness, 0.5);
    facts.vowelFlatnessP90 = percentileTruncated(vowelFlatness, 0.9);
    facts.vowelFlatnessP98 = percentileTruncated(vowelFlatness, 0.98);
  }
  if (breathValues) {
    facts.breathFlatnessP10 = percentileTruncated(breathFlatness, 0.1);
    facts.breathFlatnessP50 = percentileTruncated(breathFlatness, 0.5);
  }
  float breathThreshold = 0.2f;
  if (vowelValues && breathValues) {
    breathThreshold = std::clamp(std::max((facts.vowelFlatnessP98 + facts.breathFlatnessP10) / 2.0f,
                                          1.15f * facts.vowelFlatnessP98),
                                 0.16f, 0.5f);
  }
  settings[chain::idx::kBreathFlatness] = breathThreshold;

  // 11.
  facts.mouthClicks = countMouthClicks(samples, count, sampleRate, take.voiceLevel - 18.0f);
  settings[chain::idx::kMouthClicks] = static_cast<float>(facts.mouthClicks);
  return facts;
}

}  // namespace zd::analysis
