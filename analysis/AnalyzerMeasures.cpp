/*
 * Turns power spectra and frame classes into the tone, resonance and sibilance figures of a take.
 * The harmonic tone takes two stages: accumulateHarmonicLevels adds one voiced frame at a time to
 * sums and counts owned by the caller, and buildToneEnvelope later averages them and blends them
 * with the long-term spectrum. Entry b must mean the same band in both stages, and f0Median,
 * bandCentres and longTermSpectrum must be filled before the second. findResonances compares a
 * fine and a broad smoothing of one spectrum, both from smoothFractionalOctave. Nothing is kept
 * between calls.
 */
#include "analysis/AnalyzerMeasures.hpp"

#include <algorithm>
#include <cmath>

#include "analysis/AnalyzerHelpers.hpp"

namespace zd::analysis {
namespace {

constexpr double kDownSixthOctave = 0.8908987181403393;  // 2^(-1/6)
constexpr double kUpSixthOctave = 1.122462048309373;     // 2^(1/6)
// Times a centre this is the band's width in Hz, about 231.6 Hz at 1000 Hz.
constexpr double kThirdOctaveWidth = 0.23156333016903374;  // 2^(1/6) - 2^(-1/6)

// The floor keeps the logarithm finite: zero power gives -300 dB.
double powerDb(double p) { return 10.0 * std::log10(std::max(1e-30, p)); }

}  // namespace

std::vector<float> bandLevels(const std::vector<double>& power, const std::vector<float>& centres, double binHz) {
  std::vector<float> levels(centres.size());
  const auto bins = static_cast<long>(power.size());
  for (std::size_t b = 0; b < centres.size(); ++b) {
    const double f = centres[b];
    // With f = 1000 and binHz = 10 the band runs from bin 89 to bin 112, 24 bins. Their mean is
    // scaled by the exact width of 23.16 bins, so rounding the edges does not make levels jump
    // between bands.
    const long lo = std::max(0L, std::lround(f * kDownSixthOctave / binHz));
    const long hi = std::max(lo, std::max(0L, std::lround(f * kUpSixthOctave / binHz)));
    double sum = 0.0;
    for (long k = lo; k <= hi && k < bins; ++k) sum += power[static_cast<std::size_t>(k)];
    // The divisor counts the whole band, so bins past the end of the spectrum weigh in as zero
    // power.
    levels[b] = static_cast<float>(powerDb(f * kThirdOctaveWidth * sum / (static_cast<double>(hi - lo + 1) * binHz)));
  }
  return levels;
}

void accumulateHarmonicLevels(const double* power, int bins, const std::vector<float>& centres,
                              std::vector<double>& scratch, double* sums, int* counts, double binHz, double f0,
                              double limit) {
  // The negated test also turns away a NaN pitch.
  if (!(f0 > 55.0 && f0 < 1100.0)) return;
  const double harmonicsD = std::trunc(limit / f0);
  if (!(harmonicsD >= 2.0)) return;
  const int harmonics = static_cast<int>(harmonicsD);
  scratch.resize(static_cast<std::size_t>(harmonics) + 1);

  // Each search window reaches 0.3 f0 to either side, so it stays clear of the neighbouring
  // harmonics. For f0 = 200 and binHz = 10 harmonic 1 is sought in bins 14 to 26 and harmonic 2 in
  // 34 to 46. Bin 0 is left out.
  const double halfWidth = std::max(1.0, 0.3 * f0 / binHz);
  for (int h = 1; h <= harmonics; ++h) {
    const double c = h * f0 / binHz;
    const double loD = std::max(1.0, std::floor(c - halfWidth));
    const double hiD = std::min(static_cast<double>(bins - 1), std::ceil(c + halfWidth));
    double peak = 0.0;
    for (long k = static_cast<long>(loD); k <= static_cast<long>(hiD); ++k) peak = std::max(peak, power[k]);
    scratch[static_cast<std::size_t>(h)] = 10.0 * std::log10(peak + 1e-30);
  }

  const double top = harmonics * f0;
  const double* level = scratch.data();
  for (std::size_t b = 0; b < centres.size(); ++b) {
    const double m = centres[b];
    if (m < f0) continue;
    // Centres must ascend: the first one at or above the top harmonic ends the loop, as there is
    // no higher harmonic to interpolate towards.
    if (m >= top) break;
    const int k = static_cast<int>(m / f0);
    // Linear in dB over log frequency between harmonics k and k + 1. For f0 = 200 and m = 300, k
    // is 1 and the weight of harmonic 2 is log 1.5 / log 2 = 0.585.
    const double at = level[k] + (level[k + 1] - level[k]) * std::log(m / (k * f0)) /
                                     std::log(static_cast<double>(k + 1) / k);
    // The factor is the number of harmonics a third-octave band holds, 1.16 at m = 1000 and f0 =
    // 200, which turns one peak into a band power. Frames are summed as power, not dB.
    sums[b] += (m * kThirdOctaveWidth / f0) * std::pow(10.0, at / 10.0);
    counts[b] += 1;
  }
}

void buildToneEnvelope(TakeAnalysis& a, const std::vector<double>& sums, const std::vector<int>& counts,
                       int voicedCount) {
  const std::size_t bands = a.bandCentres.size();
  // -200 marks a band without enough harmonic data; the tests against -150 below look for it.
  a.harmonicEnvelope.assign(bands, -200.0f);
  // A band needs a level from a fifth of the voiced frames and at least 10: 100 frames ask for 20,
  // 30 frames for 10. This also keeps the division by counts[b] away from zero.
  const int needed = std::max(10, voicedCount / 5);
  for (std::size_t b = 0; b < bands && b < sums.size() && b < counts.size(); ++b) {
    if (counts[b] >= needed) {
      a.harmonicEnvelope[b] = static_cast<float>(10.0 * std::log10(sums[b] / counts[b] + 1e-30));
    }
  }
  const auto lts = [&](std::size_t b) { return b < a.longTermSpectrum.size() ? a.longTermSpectrum[b] : 0.0f; };

  // Align the envelope to the long-term spectrum where harmonics are resolved
  // and both describe the same energy.
  const double f = a.f0Median > 50.0f ? a.f0Median : 150.0;
  // A median of 150 Hz gives 750 to 1800 Hz. At 300 Hz the cap of 1800 would leave little above lo
  // = 1500, so 1.5 lo widens the range to 2250.
  const double lo = std::max(5.0 * f, 450.0);
  const double hi = std::max(1.5 * lo, std::min(12.0 * f, 1800.0));
  std::vector<float> diffs;
  for (std::size_t b = 0; b < bands; ++b) {
    const double c = a.bandCentres[b];
    if (c >= lo && c <= hi && a.harmonicEnvelope[b] > -150.0f) diffs.push_back(lts(b) - a.harmonicEnvelope[b]);
  }
  if (diffs.size() < 3) {
    for (std::size_t b = 0; b < bands; ++b) {
      const double c = a.bandCentres[b];
      if (c >= 300.0 && c <= 3000.0 && a.harmonicEnvelope[b] > -150.0f) {
        diffs.push_back(lts(b) - a.harmonicEnvelope[b]);
      }
    }
  }
  // The median keeps single odd bands from shifting the whole envelope. With no differences it is
  // 0 and the envelope stays where it is.
  const float offset = percentileTruncated(diffs, 0.5);
  for (float& v : a.harmonicEnvelope) {
    if (v > -150.0f) v += offset;
  }

  // For f = 150 the envelope rules up to 750 Hz and the long-term spectrum from 1200 Hz. Between
  // them the weight moves evenly in octaves, reaching one half near 949 Hz.
  const double crossover = std::clamp(5.0 * f, 400.0, 1000.0);
  const double blendTop = 1.6 * crossover;
  const double blendSpan = std::log2(1.6);
  a.toneSpectrum.assign(bands, 0.0f);
  for (std::size_t b = 0; b < bands; ++b) {
    const double c = a.bandCentres[b];
    const float l = lts(b);
    const float h = a.harmonicEnvelope[b];
    if (h < -150.0f || c >= blendTop) {
      a.toneSpectrum[b] = l;
    } else if (c <= crossover) {
      a.toneSpectrum[b] = h;
    } else {
      a.toneSpectrum[b] = static_cast<float>(h + (l - h) * std::log2(c / crossover) / blendSpan);
    }
  }
}

float essVsVoice(const std::vector<std::uint8_t>& classes, const std::vector<float>& energy) {
  const std::size_t n = std::min(classes.size(), energy.size());
  std::vector<float> voiced;
  std::vector<float> sibilant;
  for (std::size_t i = 0; i < n; ++i) {
    if (classes[i] == classByte(FrameClass::Voiced)) {
      voiced.push_back(static_cast<float>(powerDb(energy[i])));
    } else if (classes[i] == classByte(FrameClass::Sibilant)) {
      sibilant.push_back(static_cast<float>(powerDb(energy[i])));
    }
  }
  if (sibilant.size() < 3 || voiced.size() < 10) return 0.0f;
  return percentileTruncated(sibilant, 0.5) - percentileTruncated(voiced, 0.5);
}

void smoothFractionalOctave(const std::vector<double>& spectrumDb, std::vector<double>& out, double /*binHz*/,
                            double widthOctaves) {
  const std::size_t n = spectrumDb.size();
  out.assign(n, 0.0);
  if (n < 2) {
    if (n == 1) out[0] = spectrumDb[0];
    return;
  }
  // prefix[j] is the power of the bins before j, so each window's mean costs one subtraction
  // however wide it is.
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t j = 0; j < n; ++j) prefix[j + 1] = prefix[j] + std::pow(10.0, spectrumDb[j] / 10.0);
  const double r = std::pow(2.0, widthOctaves / 2.0);
  const double last = static_cast<double>(n - 1);
  for (std::size_t j = 1; j < n; ++j) {
    // For half an octave r is 1.189, so bin 100 averages bins 84 to 119. Bin 0 is kept out of the
    // windows.
    const auto lo = static_cast<std::size_t>(std::max(1.0, std::floor(j / r)));
    auto hi = static_cast<std::size_t>(std::min(last, std::ceil(j * r)));
    hi = std::max(hi, lo);
    const double mean = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
    out[j] = powerDb(mean);
  }
  // A ratio window has no meaning at bin 0, so it borrows its neighbour's level.
  out[0] = out[1];
}

void findResonances(const std::vector<double>& voiced, const std::vector<double>& lowPitch,
                    const std::vector<double>& highPitch, int lowCount, int highCount,
                    std::vector<ResonancePeak>& out, double binHz, double limitHz) {
  out.clear();
  const std::size_t bins = voiced.size();
  if (bins < 4) return;

  const auto toDb = [](const std::vector<double>& p) {
    std::vector<double> db(p.size());
    for (std::size_t k = 0; k < p.size(); ++k) db[k] = powerDb(p[k]);
    return db;
  };
  std::vector<double> vf, vb, lf, lb, hf, hb;
  {
    const std::vector<double> v = toDb(voiced);
    smoothFractionalOctave(v, vf, binHz, 1.0 / 24.0);
    smoothFractionalOctave(v, vb, binHz, 0.5);
  }
  const bool splitTest = lowCount > 14 && highCount > 14 && lowPitch.size() == bins && highPitch.size() == bins;
  if (splitTest) {
    const std::vector<double> l = toDb(lowPitch);
    smoothFractionalOctave(l, lf, binHz, 1.0 / 24.0);
    smoothFractionalOctave(l, lb, binHz, 0.5);
    const std::vector<double> h = toDb(highPitch);
    smoothFractionalOctave(h, hf, binHz, 1.0 / 24.0);
    smoothFractionalOctave(h, hb, binHz, 0.5);
  }

  // Starting at bin 2 or higher keeps the left neighbour off bin 0, whose level is a copy of bin
  // 1.
  long u = static_cast<long>(250.0 / binHz);
  if (u < 3) u = 2;
  const long last = std::min(static_cast<long>(bins) - 3, static_cast<long>(limitHz / binHz));
  const long maxBin = static_cast<long>(bins) - 1;

  struct Candidate {
    double frequency;
    double prominence;
    double q;
  };
  std::vector<Candidate> candidates;
  for (long i = u; i <= last; ++i) {
    const double d = vf[static_cast<std::size_t>(i)];
    const double p = d - vb[static_cast<std::size_t>(i)];
    // Equal neighbours pass, so a flat top may give several candidates; the spacing test further
    // down thins them out.
    if (!(p >= 4.0 && d >= vf[static_cast<std::size_t>(i - 1)] && d >= vf[static_cast<std::size_t>(i + 1)])) continue;
    if (splitTest) {
      // The peak must show in both pitch halves of the take: a harmonic moves with the pitch.
      const long r = std::max(1L, static_cast<long>(0.029302236643492074 * i));
      double lowBest = -1e300;
      double highBest = -1e300;
      // The search spans about 2.9 % of i to each side, bins 98 to 102 for i = 100, because the
      // peak may sit slightly elsewhere in each half.
      for (long j = std::max(0L, i - r); j <= std::min(maxBin, i + r); ++j) {
        const auto k = static_cast<std::size_t>(j);
        lowBest = std::max(lowBest, lf[k] - lb[k]);
        highBest = std::max(highBest, hf[k] - hb[k]);
      }
      if (lowBest < 3.0 || highBest < 3.0) continue;
    }
    // The peak's edges lie at half its prominence, but no deeper than 8 dB down. A prominence of
    // 10 dB puts them 5 dB below the top; above 16 dB the 8 dB limit takes over.
    const double threshold = vb[static_cast<std::size_t>(i)] + p / 2.0;
    const double floorDb = d - 8.0;
    const auto above = [&](long k) {
      const double v = vf[static_cast<std::size_t>(k)];
      return v > threshold && v > floorDb;
    };
    long b = i;
    while (b > u && above(b)) --b;
    long c = i;
    while (c < last && above(c)) ++c;
    const double bandwidth = static_cast<double>(std::max(1L, c - b)) * binHz;
    const double f = static_cast<double>(i) * binHz;
    if (bandwidth > 0.35 * f) continue;
    // With binHz = 10, a peak at bin 100 with edges at 97 and 104 is 70 Hz wide; 1000 / 70 = 14.3
    // is clamped to 10.
    candidates.push_back({f, p, std::clamp(f / bandwidth, 3.0, 10.0)});
  }

  // Stable, so equally prominent peaks stay in order of frequency.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& x, const Candidate& y) { return x.prominence > y.prominence; });
  double takenFrequencies[3] = {};
  for (const Candidate& cand : candidates) {
    if (out.size() >= 3) break;
    bool near = false;
    for (std::size_t t = 0; t < out.size(); ++t) {
      // A peak at 1000 Hz blocks weaker ones between about 794 and 1260 Hz.
      if (std::fabs(std::log2(cand.frequency / takenFrequencies[t])) < 1.0 / 3.0) near = true;
    }
    if (near) continue;
    takenFrequencies[out.size()] = cand.frequency;
    // Prominence 6 gives a depth of 3.6 dB, 7 gives 5.95, and from about 9.4 on the cap of 8
    // holds.
    const double depth = cand.prominence >= 7.0 ? std::min(8.0, cand.prominence * 0.85)
                                                : std::min(8.0, cand.prominence * 0.6);
    out.push_back({static_cast<float>(cand.frequency), static_cast<float>(depth), static_cast<float>(cand.q),
                   static_cast<float>(cand.prominence)});
  }
}

}  // namespace zd::analysis
