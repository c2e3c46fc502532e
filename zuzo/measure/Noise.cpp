/*
 * Judges the background of a take from its block levels and, when the samples are supplied, from
 * the spectra of its pauses. estimateNoiseAndVoice takes the loud level, gathers the quieter
 * blocks near loud ones and derives two candidate floors from them. Each candidate goes through
 * bandSpectra, whose figures isSteadyBackground turns into a yes or no; the finer floor is tried
 * first and the wider one only if that fails. The filter half stands apart: removeDcAndRumble
 * builds one DcAndRumbleCut per channel and runs it over the samples its mean came from.
 */
#include "zuzo/measure/Noise.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/filters/BiquadSection.hpp"
#include "dsp/fft/RealFft.hpp"
#include "zuzo/measure/Measures.hpp"
#include "zuzo/measure/Percentile.hpp"

namespace zd::prep {
namespace {

constexpr float kAudibleDb = -105.0f;  // blocks at or below are digital silence or near it
constexpr int kMinRun = 8;             // background runs shorter than this are ignored
constexpr int kNearVoiceBlocks = 80;

// Doubles atLeast until it reaches x, so the result is a power of two only because the caller
// passes one: x = 960 from 256 gives 512, then 1024. The cap at 2^30 stops the doubling before int
// overflows.
int powerOfTwoAtLeast(double x, int atLeast) noexcept {
  int n = atLeast;
  while (n < x && n < (1 << 30)) n *= 2;
  return n;
}

struct Piece {
  std::int64_t first;  // block range [first, end)
  std::int64_t end;
  // Mean level in dB.
  float mean;
  // Size of the level drift in dB per 10 blocks, without its sign.
  float slope;
};

// Relative band energies of one piece's summed spectrum, or false when fewer
// than two frames fit in it.
bool pieceBands(const float* x, std::int64_t length, std::int64_t begin, std::int64_t end, int n, RealFft& fft,
                const std::vector<float>& window, std::vector<double>& power, std::vector<double>& sum,
                const std::vector<std::pair<int, int>>& bands, std::vector<float>& out) {
  // The last block may be short, so a piece's end in samples can lie past the signal.
  end = std::min(end, length);
  std::fill(sum.begin(), sum.end(), 0.0);
  int frames = 0;
  // Half-overlapped frames that lie wholly inside the piece: 19200 samples hold 36 frames of 1024.
  for (std::int64_t s = begin; s + n <= end; s += n / 2) {
    fft.powerSpectrum(window.data(), x + s, power.data());
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += power[k];
    ++frames;
  }
  if (frames < 2) return false;
  out.resize(bands.size());
  double mean = 0.0;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    double e = 0.0;
    for (int k = bands[b].first; k < bands[b].second; ++k) e += sum[static_cast<std::size_t>(k)];
    out[b] = static_cast<float>(10.0 * std::log10(1e-30 + e));
    mean += out[b];
  }
  mean /= static_cast<double>(bands.size());
  // Taking off the mean over the bands removes the overall level and leaves the shape: a piece 3
  // dB louder in every band gives the same values.
  for (float& v : out) v = static_cast<float>(v - mean);
  return true;
}

}  // namespace

BiquadCoeffs rumbleCut(double sampleRate) noexcept {
  // Below a rate of about 90 Hz a 45 Hz corner would reach half the rate; the cap keeps w just
  // under pi.
  const double fc = std::min(45.0, 0.4995 * sampleRate);
  const double w = 2.0 * std::numbers::pi * fc / sampleRate;
  return designHighPass(w, 0.7071067811865476);  // second-order Butterworth
}

DcAndRumbleCut::DcAndRumbleCut(const float* channel, std::size_t frames, double sampleRate) {
  rumble_ = BiquadSection{rumbleCut(sampleRate)};
  // At least 1, so that a channel without frames gets a mean of 0 instead of 0 / 0.
  const double length = static_cast<double>(std::max<std::size_t>(1, frames));
  double sum = 0.0;
  for (std::size_t i = 0; i < frames; ++i) sum += channel[i];
  mean_ = sum / length;
}

void DcAndRumbleCut::run(float* x, std::size_t count) noexcept {
  // The mean goes first, so that a constant offset does not reach the high-pass as a step at the
  // first sample.
  for (std::size_t i = 0; i < count; ++i) x[i] = static_cast<float>(x[i] - mean_);
  rumble_.run(x, count);
}

void removeDcAndRumble(AudioBuffer& audio) {
  // With a right channel shorter than the left this is 1, and only the left is filtered.
  const int channels = usableChannels(audio);
  if (channels == 0) return;
  for (int c = 0; c < channels; ++c) {
    std::vector<float>& x = c == 0 ? audio.left : audio.right;
    // Over the frames of the left channel, as long as the right may be longer.
    const std::size_t frames = audio.left.size();
    // Built before run overwrites the samples, because the mean has to come from the unfiltered
    // channel. Mean and filter state belong to one channel, hence a new cut for each.
    DcAndRumbleCut cut(x.data(), frames, audio.sampleRate);
    cut.run(x.data(), frames);
  }
}

// Figures that bandSpectra could not take stay 0 and pass their limits, so without samples the
// verdict rests on level spread and slope alone. A NaN figure fails.
bool isSteadyBackground(const NoiseSteadiness& s) noexcept {
  return s.pieces >= 3 && s.noiseBlocks >= 40 && s.levelSpreadDb <= 3.0f && s.slopeDb <= 1.5f &&
         s.bandDeviationMeanDb <= 1.5f && s.bandDeviationMaxDb <= 3.0f;
}

// Works in two stages: the background runs are cut into pieces that give the level figures, then
// the samples under those pieces give the band deviations. A return between the stages leaves the
// deviations at 0 and the level figures valid.
NoiseSteadiness bandSpectra(const std::vector<float>& levels, const std::vector<float>* mono, int blockSize,
                            double sampleRate, float floorDb, float marginDb) {
  NoiseSteadiness out;
  const auto n = static_cast<std::int64_t>(levels.size());
  // A NaN level fails these comparisons and so ends a run.
  const auto background = [&](std::int64_t i) {
    const float l = levels[static_cast<std::size_t>(i)];
    return l > kAudibleDb && l >= floorDb - 6.0f && l <= floorDb + marginDb;
  };

  std::vector<Piece> pieces;
  for (std::int64_t i = 0; i < n;) {
    if (!background(i)) {
      ++i;
      continue;
    }
    std::int64_t end = i;
    while (end < n && background(end)) ++end;
    const std::int64_t len = end - i;
    if (len >= kMinRun) {
      out.noiseBlocks += static_cast<std::int32_t>(len);
      // About one piece per 40 blocks, and at least one: a run of 130 blocks gives 3.25, so 3
      // pieces.
      const std::int64_t count = std::max<std::int64_t>(1, std::llround(0.025 * static_cast<double>(len)));
      for (std::int64_t k = 0; k < count; ++k) {
        // Multiplying before dividing makes neighbouring pieces meet without gap or overlap: 130
        // blocks in 3 pieces split at 43 and 86.
        Piece p{i + k * len / count, i + (k + 1) * len / count, 0.0f, 0.0f};
        const std::int64_t m = p.end - p.first;
        const double centre = static_cast<double>(m - 1) / 2.0;
        double sum = 0.0, moment = 0.0;
        for (std::int64_t j = 0; j < m; ++j) {
          const double l = levels[static_cast<std::size_t>(p.first + j)];
          sum += l;
          moment += (static_cast<double>(j) - centre) * l;
        }
        const double md = static_cast<double>(m);
        p.mean = static_cast<float>(sum / md);
        // Least-squares slope: the squared distances from the centre add up to m(m² - 1) / 12,
        // which is 5330 for 40 blocks. The quotient is dB per block, and the factor 10 makes it dB
        // per 10 blocks.
        p.slope = static_cast<float>(std::fabs(10.0 * moment / std::max(1e-9, md * (md * md - 1.0) / 12.0)));
        pieces.push_back(p);
      }
    }
    i = end;
  }

  out.pieces = static_cast<std::int32_t>(pieces.size());
  std::vector<float> means, slopes;
  for (const Piece& p : pieces) {
    means.push_back(p.mean);
    slopes.push_back(p.slope);
  }
  if (pieces.size() >= 3) {
    out.levelSpreadDb = percentileRounded(means, 90.0f) - percentileRounded(means, 10.0f);
  } else if (pieces.size() == 2) {
    // Two pieces are too few for percentiles, so their plain difference is reported;
    // isSteadyBackground still turns them down for having fewer than 3 pieces.
    out.levelSpreadDb = std::fabs(means[0] - means[1]);
  }
  out.slopeDb = percentileRounded(slopes, 50.0f);

  if (mono == nullptr || mono->empty() || pieces.size() < 2 || blockSize < 1 || !(sampleRate > 0.0)) return out;
  const int fftSize = powerOfTwoAtLeast(0.02 * sampleRate, 256);
  const double perHz = fftSize / sampleRate;
  const double edges[7] = {100.0, 300.0, 700.0, 1500.0, 3000.0, 6000.0, 12000.0};
  std::vector<std::pair<int, int>> bands;
  for (int b = 0; b < 6; ++b) {
    // Bin 0 is kept out, so an offset in the samples does not count as band energy.
    const int lo = std::max(1, static_cast<int>(std::lround(edges[b] * perHz)));
    // Bands end at 0.45 of the rate. At 8 kHz with 256 points that is 3600 Hz, so the band from
    // 3000 Hz covers bins 96 to 114 and the one from 6000 Hz comes out empty and is dropped.
    const int hi = std::min(fftSize / 2, static_cast<int>(std::lround(std::min(edges[b + 1], 0.45 * sampleRate) * perHz)));
    if (hi - lo > 1) bands.emplace_back(lo, hi);
  }
  // A single band would equal its own mean, leaving no shape to compare.
  if (bands.size() < 2) return out;

  RealFft fft(fftSize);
  std::vector<float> window(static_cast<std::size_t>(fftSize));
  for (int k = 0; k < fftSize; ++k) {
    window[static_cast<std::size_t>(k)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / fftSize));
  }
  std::vector<double> power(static_cast<std::size_t>(fftSize / 2 + 1));
  std::vector<double> sum(power.size());
  std::vector<std::vector<float>> stored;
  std::vector<float> relative;
  const auto length = static_cast<std::int64_t>(mono->size());
  for (const Piece& p : pieces) {
    if (pieceBands(mono->data(), length, p.first * blockSize, p.end * blockSize, fftSize, fft, window, power, sum,
                   bands, relative)) {
      stored.push_back(relative);
    }
  }
  // Pieces too short for two frames were left out, so there can be fewer rows than pieces.
  if (stored.size() < 2) return out;

  double meanDeviation = 0.0;
  double maxDeviation = 0.0;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    double mean = 0.0;
    for (const auto& row : stored) mean += row[b];
    mean /= static_cast<double>(stored.size());
    double var = 0.0;
    // Each band is compared with itself across the pieces, so a coloured noise counts as steady as
    // long as its colour stays the same.
    for (const auto& row : stored) var += (row[b] - mean) * (row[b] - mean);
    const double deviation = std::sqrt(var / static_cast<double>(stored.size()));
    meanDeviation += deviation;
    maxDeviation = std::max(maxDeviation, deviation);
  }
  out.bandDeviationMeanDb = static_cast<float>(meanDeviation / static_cast<double>(bands.size()));
  out.bandDeviationMaxDb = static_cast<float>(maxDeviation);
  return out;
}

// The two early returns leave measured false and only guess the noise, from the loud level or from
// the quietest blocks. Past them measured is true and the gaps between loud blocks decide.
NoiseEstimate estimateNoiseAndVoice(const std::vector<float>& levels, const std::vector<float>* mono, int blockSize,
                                    double sampleRate) {
  NoiseEstimate est;
  std::vector<float> audible;
  for (const float l : levels) {
    if (l > kAudibleDb) audible.push_back(l);
  }
  // Under 20 audible blocks the noise is set 60 dB below the loud level; with none at all the
  // defaults stay.
  if (audible.size() < 20) {
    if (!audible.empty()) {
      const float p95 = percentileRounded(audible, 95.0f);
      est.voiceDb = p95;
      est.noiseDb = p95 - 60.0f;
    }
    return est;
  }

  const float loudest = loudestLevel(audible);
  est.voiceDb = loudest;

  // Near the voice: within 80 blocks of a block louder than L - 25 dB.
  const auto n = static_cast<std::int64_t>(levels.size());
  // Entry i counts the loud blocks before block i, so entries hi + 1 and lo differ by the number
  // of loud blocks from lo to hi. Equal entries mean none, without looking at up to 161 levels.
  std::vector<std::int64_t> loudBefore(static_cast<std::size_t>(n) + 1, 0);  // prefix counts
  for (std::int64_t i = 0; i < n; ++i) {
    loudBefore[static_cast<std::size_t>(i) + 1] =
        loudBefore[static_cast<std::size_t>(i)] + (levels[static_cast<std::size_t>(i)] > loudest - 25.0f ? 1 : 0);
  }
  int silentNear = 0;
  std::int64_t audibleNear = 0;
  std::vector<float> gaps;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t lo = std::max<std::int64_t>(0, i - kNearVoiceBlocks);
    const std::int64_t hi = std::min(n - 1, i + kNearVoiceBlocks);
    if (loudBefore[static_cast<std::size_t>(hi) + 1] == loudBefore[static_cast<std::size_t>(lo)]) continue;
    const float l = levels[static_cast<std::size_t>(i)];
    if (l <= kAudibleDb) {
      ++silentNear;
    } else {
      ++audibleNear;
      // With loudest at -20 dB, loud blocks lie above -45 and gaps below -38, so a block at -40
      // counts as both.
      if (l < loudest - 18.0f) gaps.push_back(l);
    }
  }

  // At least 12 gaps, or 1 % of the audible blocks near the voice if that is more: 3000 blocks
  // need 30. Past this point gaps is not empty, which min_element below relies on.
  if (static_cast<std::int64_t>(gaps.size()) < std::max<std::int64_t>(12, audibleNear / 100)) {
    est.noiseDb = std::min(percentileRounded(audible, 2.0f), loudest - 40.0f);
    return est;
  }

  // The lowest well-populated level of the gaps, on a smoothed 1 dB histogram.
  const float lowest = *std::min_element(gaps.begin(), gaps.end());
  // With loudest at -20 and the lowest gap at -70 dB, top is 32; a gap at -61.4 falls into bin 8.
  const int top = std::max(1, static_cast<int>(std::ceil((loudest - 18.0f) - lowest)));
  std::vector<double> h(static_cast<std::size_t>(top) + 1, 0.0);
  for (const float q : gaps) h[static_cast<std::size_t>(std::min(static_cast<float>(top), q - lowest))] += 1.0;
  std::vector<double> s(h.size());
  for (int i = 0; i <= top; ++i) {
    // At either end the bin itself stands in for the missing neighbour, so s[0] is 0.75 h[0] +
    // 0.25 h[1].
    const double before = h[static_cast<std::size_t>(std::max(0, i - 1))];
    s[static_cast<std::size_t>(i)] = 0.5 * h[static_cast<std::size_t>(i)] +
                                     0.25 * (before + h[static_cast<std::size_t>(std::min(i + 1, top))]);
  }
  const int mode = static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
  const double quarter = s[static_cast<std::size_t>(mode)] / 4.0;
  int offset = 0;
  // Looks for the lowest peak that is full enough, not the fullest bin: with 40 in the fullest, a
  // lower peak of 12 wins and one of 8 does not. If none qualifies, offset stays 0 and the lowest
  // gap level is used.
  if (!(s[0] >= quarter && s[0] >= 4.0 && s[0] >= s[1])) {
    for (int j = 1; j <= top; ++j) {
      const double v = s[static_cast<std::size_t>(j)];
      if (v >= quarter && v >= 4.0 && v >= s[static_cast<std::size_t>(j - 1)] &&
          v >= s[static_cast<std::size_t>(std::min(j + 1, top))]) {
        offset = j;
        break;
      }
    }
  }
  const float f0 = lowest + static_cast<float>(offset);

  // Starts in the middle of the 1 dB bin, then moves to the median of the gaps within 3 dB.
  float centre = f0 + 0.5f;
  {
    std::vector<float> close;
    for (const float q : gaps) {
      if (q >= centre - 3.0f && q <= centre + 3.0f) close.push_back(q);
    }
    if (!close.empty()) centre = percentileRounded(std::move(close), 50.0f);
  }

  // Fine floor: the fullest 0.25 dB bin from f0 - 1.5 dB up.
  double g[16] = {};
  int counted = 0;
  const float start = f0 - 1.5f;
  for (const float q : gaps) {
    // Sixteen bins reach from f0 - 1.5 to f0 + 2.5 dB; a level equal to f0 falls into bin 6.
    const float b = std::floor((q - start) * 4.0f);
    if (b >= 0.0f && b <= 15.0f) {
      g[static_cast<int>(b)] += 1.0;
      ++counted;
    }
  }
  int fullest = 0;
  double best = -1.0;
  for (int i = 0; i < 16; ++i) {
    const double t = g[i] + 0.5 * (g[std::max(0, i - 1)] + g[std::min(15, i + 1)]);
    // The strict comparison keeps the lowest of equally full bins.
    if (t > best) {
      best = t;
      fullest = i;
    }
  }
  // The middle of the chosen bin, half a bin (0.125 dB) above its lower edge: bin 6 gives f0 +
  // 0.125.
  const float noise0 = f0 - 1.375f + 0.25f * static_cast<float>(fullest);
  std::vector<float> underFloor;
  for (const float q : gaps) {
    if (q >= noise0 - 4.0f && q <= noise0) underFloor.push_back(q);
  }

  if (counted >= 40 && underFloor.size() >= 20) {
    // How far the levels reach down below the floor, leaving out the lowest 5 %. The margin above
    // the floor is derived from it: a spread of 1.0 dB gives 2.0, one of 0.2 is raised to 1.0.
    const float spread = noise0 - percentileRounded(underFloor, 5.0f);
    if (spread <= 1.2f) {
      const float margin = std::clamp(1.5f * spread + 0.5f, 1.0f, 3.5f);
      if (isSteadyBackground(bandSpectra(levels, mono, blockSize, sampleRate, noise0, margin))) {
        est.measured = true;
        est.steady = true;
        est.noiseDb = noise0;
        est.marginDb = margin;
        return est;
      }
    }
  }

  // The margin here equals the default of est.marginDb, which is not set again below, so the two
  // have to change together.
  const NoiseSteadiness s2 = bandSpectra(levels, mono, blockSize, sampleRate, centre, 3.5f);
  est.measured = true;
  if (isSteadyBackground(s2)) {
    est.steady = true;
    est.noiseDb = centre;
  } else if (silentNear >= 12) {
    // Enough near-silent blocks around the voice: the pauses are silence, so the noise is put
    // below the audible limit.
    est.noiseDb = -110.0f;
  } else {
    std::vector<float> below;
    for (const float q : gaps) {
      if (q < centre - 6.0f) below.push_back(q);
    }
    // Levels under centre - 6 lie outside the window bandSpectra used. They set the noise only if
    // there are at least 4, or a fiftieth of the background blocks: 1000 blocks need 20.
    const auto needed = static_cast<std::size_t>(std::max<std::int64_t>(4, s2.noiseBlocks / 50));
    est.noiseDb = below.size() >= needed ? percentileRounded(std::move(below), 50.0f) : centre;
  }
  return est;
}

}  // namespace zd::prep
