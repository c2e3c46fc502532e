/*
 * Gathers a song's loudness, spectrum and stereo figures in running sums and histograms, which
 * measure later turns into levels and ratios. prepare must come first, as it sizes the buffers.
 * From there a song takes one of two paths: process feeds the meter and a ring of recent samples,
 * while feedMeter, feedSongFrames and addPeaks work on a song held whole in memory. Both paths
 * meet in frameSpectrum and addFrame, so a frame is weighed by the same rules either way. Frames
 * are added in song order, which keeps the floating-point sums the same.
 */
#include "master/analysis/SongAnalyzer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "master/analysis/GatedLoudness.hpp"
#include "master/analysis/HistogramPercentile.hpp"
#include "master/Tables.hpp"
#include "zuzo/measure/WorkSplit.hpp"

namespace zd::master {
namespace {

using namespace measure;

static_assert(LoudnessMeter::kBins == kLoudnessHistogramBins, "the gating reads the meter's histograms as they are");

// The length grows with the rate so that a frame lasts about 171 ms at 48, 96 and 192 kHz alike.
// It has to stay a power of two, because the ring index is wrapped with frameLength_ - 1 as a
// mask.
int frameLengthFor(double fs) {
  if (fs <= 50000.0) return 8192;
  if (fs <= 100000.0) return 16384;
  return 32768;
}

// Below −70 dB a frame is taken for silence: it counts nowhere.
constexpr double kFrameFloorDb = -70.0;
// Hop sums of squares at or under this are too quiet to say anything about correlation.
constexpr double kCorrelationFloor = 1e-12;
// The statistics look only at frames within 15 LU of the song's running loudness,
// and never below −50 LUFS.
constexpr double kStatisticsBelowLoudness = 15.0;
constexpr double kStatisticsFloor = -50.0;

// Values outside the histogram land in its first or last bin, so the result can be used as an
// index without a further check.
int clampedBin(double position, int bins) {
  return static_cast<int>(std::clamp(std::floor(position), 0.0, static_cast<double>(bins - 1)));
}

// Loudness range on the short-term histogram: gated 20 LU under its mean, then the
// spread between the 10 % and 95 % points of what is left.
double loudnessRange(const double* energy, const std::uint32_t* count) {
  std::uint64_t all = 0;
  double allEnergy = 0.0;
  for (int b = 0; b < kLoudnessHistogramBins; ++b) {
    all += count[b];
    allEnergy += energy[b];
  }
  // A spread needs at least two blocks, both here and again after the gate.
  if (all < 2) return 0.0;
  const double gate = 10.0 * std::log10(allEnergy / static_cast<double>(all)) - 0.691 - 20.0;
  // Bins are 0.1 LU wide from -70, so a gate at -40 LUFS starts at bin 300.
  const int first = clampedBin(std::max(gate, -70.0) * 10.0 + 700.0, kLoudnessHistogramBins);
  std::uint64_t inside = 0;
  for (int b = first; b < kLoudnessHistogramBins; ++b) inside += count[b];
  if (inside < 2) return 0.0;

  // With 100 blocks left inside the gate, low is taken where the running count reaches 10 and high
  // where it reaches 95.
  const double lowCount = 0.1 * static_cast<double>(inside);
  const double highCount = 0.95 * static_cast<double>(inside);
  double low = 0.0, high = 0.0;
  bool haveLow = false;
  std::uint64_t running = 0;
  for (int b = first; b < kLoudnessHistogramBins; ++b) {
    running += count[b];
    // The middle of the bin: bin 500 covers -20.0 to -19.9 and reads -19.95.
    const double centre = b * 0.1 - 69.95;
    if (!haveLow && static_cast<double>(running) >= lowCount) {
      low = centre;
      haveLow = true;
    }
    if (static_cast<double>(running) >= highCount) {
      high = centre;
      break;
    }
  }
  return std::max(0.0, high - low);
}

// Takes powers, hence the factor 10. Flooring both sides keeps the logarithm finite: two silent
// inputs give 0 dB, and silence against a power of 1 gives -300 dB.
double dbOfRatio(double num, double den) { return 10.0 * std::log10(std::max(1e-30, num) / std::max(1e-30, den)); }

template <class T>
std::size_t bytesOf(const std::vector<T>& v) {
  // Capacity rather than size, since that is the memory the vector really holds.
  return v.capacity() * sizeof(T);
}

}  // namespace

void SongAnalyzer::prepare(double fs) {
  meter_.prepare(fs);
  sampleRate_ = fs;
  frameLength_ = frameLengthFor(fs);
  hop_ = frameLength_ / 4;
  const int n = frameLength_;
  const int half = n / 2;
  const auto size = static_cast<std::size_t>(n);
  const auto bins = static_cast<std::size_t>(half + 1);

  fft_.init(n);
  window_.resize(size);
  // The half-sample offset in the phase makes the Hann window symmetric, with no zero at either
  // end. frameBins relies on its mean square of 3/8.
  for (int i = 0; i < n; ++i) {
    const double phase = (2.0 * std::numbers::pi * i + std::numbers::pi) / n;
    window_[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
  }
  // The ring starts silent, so the first frames see zeros ahead of the song's first sample.
  ringLeft_.assign(size, 0.0f);
  ringRight_.assign(size, 0.0f);
  mid_.assign(size, 0.0f);
  side_.assign(size, 0.0f);
  midPower_.assign(bins, 0.0);
  sidePower_.assign(bins, 0.0);

  const double width = fs / n;
  binBands_.assign(bins, BinBands{});
  binRegion_.assign(bins, -1);
  // Bin 0 is left out, so a constant offset counts in no band or region. At 48 kHz a bin is about
  // 5.86 Hz wide and stands for the span half a width to either side of its centre.
  for (int i = 1; i <= half; ++i) {
    const double centre = i * width;
    const double lo = centre - 0.5 * width;
    const double hi = centre + 0.5 * width;
    BinBands& bb = binBands_[static_cast<std::size_t>(i)];
    // A bin can be wider than a third-octave band at the low end, where a band near 20 Hz spans
    // less than 5 Hz, so one bin may feed several bands. Each weight is the share of the bin's
    // width inside that band.
    for (int k = 0; k < kThirdOctaveBands && bb.count < kMaxBandsPerBin; ++k) {
      const double overlap = std::min(hi, thirdOctaveHighEdgeHz(k)) - std::max(lo, thirdOctaveLowEdgeHz(k));
      if (overlap <= 0.0) continue;
      bb.band[bb.count] = static_cast<std::int8_t>(k);
      bb.weight[bb.count] = static_cast<float>(overlap / width);
      ++bb.count;
    }
    // Bins outside 20 Hz to 20 kHz keep region -1 and are passed over in the region sums, though
    // they still count in the frame's total.
    if (centre >= 20.0 && centre <= 20000.0)
      binRegion_[static_cast<std::size_t>(i)] = centre < kFirstCrossoverHz ? 0 : centre < kSecondCrossoverHz ? 1 : 2;
  }
  for (int b = 0; b < kReportBandCount; ++b) {
    const ReportBand& band = kReportBands[static_cast<std::size_t>(b)];
    // Both ends are inclusive and rounded inwards, so only bins whose centre lies in the band are
    // summed: a low edge of 20 Hz at 48 kHz falls at 3.41 and starts at bin 4. A band without such
    // a bin gets last below first, and its loop never runs.
    reportBandBins_[static_cast<std::size_t>(b)] = {
        static_cast<int>(std::ceil(static_cast<double>(band.lowHz) * n / fs)),
        static_cast<int>(std::min(static_cast<double>(half), std::floor(static_cast<double>(band.highHz) * n / fs)))};
  }
  lowEndBin_ = static_cast<int>(std::floor(kFirstCrossoverHz * n / fs));

  writeIndex_ = 0;
  sinceFrame_ = 0;
  bandMid_.fill(0.0);
  bandSide_.fill(0.0);
  totalMid_ = totalSide_ = lowMid_ = lowSide_ = 0.0;
  correlationSum_ = 0.0;
  correlationCount_ = 0;
  framesAnalysed_ = framesInStatistics_ = 0;
  for (auto& h : regionHistograms_) h.fill(0);
  for (auto& h : bandHistograms_) h.fill(0);
  hopLeftSquares_ = hopRightSquares_ = hopProducts_ = 0.0;
  sumLeft_ = sumRight_ = 0.0;
}

void SongAnalyzer::process(const float* left, const float* right, int frames) noexcept {
  if (frames <= 0) return;
  meter_.feed(left, right, frames);
  frameLoop(left, right, frames);
}

SongAnalyzer::FrameGate SongAnalyzer::feedMeter(const float* left, const float* right, int frames) noexcept {
  // An empty block leaves the meter alone, and the caller still gets the gate as it stands.
  if (frames > 0) meter_.feedLoudness(left, right, frames);
  return gateNow();
}

// Hands the meter what feedLoudness left out. measure reads the channel sums from the meter, so
// this call belongs after the last feedSongFrames and before measure. The sums are zeroed once
// moved, so a second call can't add them twice.
void SongAnalyzer::addPeaks(float truePeak, float samplePeak) noexcept {
  meter_.truePeakMax = std::max(meter_.truePeakMax, truePeak);
  meter_.samplePeakMax = std::max(meter_.samplePeakMax, samplePeak);
  meter_.sumLeft += sumLeft_;
  meter_.sumRight += sumRight_;
  sumLeft_ = sumRight_ = 0.0;
}

// Walks the whole momentary histogram each time, so callers fetch the gate once for a block rather
// than once for a frame.
SongAnalyzer::FrameGate SongAnalyzer::gateNow() const noexcept {
  return FrameGate{gatedLoudness(meter_.momentaryEnergy, meter_.momentaryCount).lufs, meter_.momentary};
}

void SongAnalyzer::songPeaks(const float* left, const float* right, std::int64_t frames, float& truePeak,
                             float& samplePeak) {
  constexpr std::int64_t kChunk = 65536;
  constexpr int kHistory = 16;  // the samples a true-peak reading looks back over
  // Rounded up so the rest gets its own chunk: 100000 frames make two, of 65536 and 34464.
  const std::int64_t chunks = (frames + kChunk - 1) / kChunk;
  std::vector<float> truePeaks(static_cast<std::size_t>(std::max<std::int64_t>(chunks, 0)), 0.0f);
  std::vector<float> samplePeaks(truePeaks.size(), 0.0f);
  // Each chunk rebuilds its own history and writes only its own element of the two vectors, so the
  // chunks share no state that changes and need no lock. The index b / kChunk relies on chunks
  // starting at multiples of kChunk.
  prep::forEachChunk(frames, kChunk, [&](std::int64_t b, std::int64_t e) {
    // The meter's history at b: the samples before it oldest first (silence before the song);
    // its readings depend on the samples alone, not on where its ring stands.
    LoudnessMeter::TruePeakRing rings[2] = {};
    // h = 0 reads the sample 16 before b and h = 15 the one just before it. Without this history a
    // peak between samples at a chunk's border would be read against silence.
    for (int h = 0; h < kHistory; ++h) {
      const std::int64_t at = b - kHistory + h;
      rings[0].values[h] = at >= 0 ? left[at] : 0.0f;
      rings[1].values[h] = at >= 0 ? right[at] : 0.0f;
    }
    float tp = 0.0f, sp = 0.0f;
    if (right == left) {  // one channel: the peaks of two equal ones
      for (std::int64_t i = b; i < e; ++i) {
        tp = std::max(tp, LoudnessMeter::truePeak(rings[0], left[i]));
        sp = std::max(sp, std::fabs(left[i]));
      }
    } else {
      for (std::int64_t i = b; i < e; ++i) {
        tp = std::max(tp,
                      std::max(LoudnessMeter::truePeak(rings[0], left[i]), LoudnessMeter::truePeak(rings[1], right[i])));
        sp = std::max(sp, std::max(std::fabs(left[i]), std::fabs(right[i])));
      }
    }
    truePeaks[static_cast<std::size_t>(b / kChunk)] = tp;
    samplePeaks[static_cast<std::size_t>(b / kChunk)] = sp;
  });
  // A maximum doesn't depend on order, so the result is the same however the chunks were spread.
  truePeak = 0.0f;
  samplePeak = 0.0f;
  for (const float p : truePeaks) truePeak = std::max(truePeak, p);
  for (const float p : samplePeaks) samplePeak = std::max(samplePeak, p);
}

void SongAnalyzer::frameLoop(const float* left, const float* right, int frames) noexcept {
  const float* r = right != nullptr ? right : left;
  // Works as a wrap only because frameLength_ is a power of two.
  const int mask = frameLength_ - 1;
  FrameGate gate;
  bool known = false;
  for (int i = 0; i < frames; ++i) {
    const float xl = left[i];
    const float xr = r[i];
    ringLeft_[static_cast<std::size_t>(writeIndex_)] = xl;
    ringRight_[static_cast<std::size_t>(writeIndex_)] = xr;
    hopLeftSquares_ += static_cast<double>(xl) * xl;
    hopRightSquares_ += static_cast<double>(xr) * xr;
    hopProducts_ += static_cast<double>(xl) * xr;
    writeIndex_ = (writeIndex_ + 1) & mask;
    // sinceFrame_ carries over between calls, so frames fall on the same samples whatever the
    // block sizes. The sample that fills the hop is already in the ring and belongs to the frame.
    if (++sinceFrame_ == hop_) {
      sinceFrame_ = 0;
      // The meter stands where the block left it for every frame completed in it.
      if (!known) {
        // Fetched at the first frame of the call and kept, so a block that completes no frame
        // skips the histogram walk.
        gate = gateNow();
        known = true;
      }
      analyseFrame(gate);
    }
  }
}

void SongAnalyzer::analyseFrame(const FrameGate& gate) noexcept {
  const int n = frameLength_;
  const int mask = n - 1;
  // writeIndex_ has just moved past the newest sample and so points at the oldest; starting there
  // unrolls the ring in time order.
  for (int i = 0, at = writeIndex_; i < n; ++i, at = (at + 1) & mask) {
    const float l = ringLeft_[static_cast<std::size_t>(at)];
    const float r = ringRight_[static_cast<std::size_t>(at)];
    // Halving makes mid² + side² equal the mean of the two channels' squares, so mid and side
    // powers can be added into one level. Equal channels of 0.5 give mid 0.5 and side 0.
    mid_[static_cast<std::size_t>(i)] = (l + r) / 2.0f;
    side_[static_cast<std::size_t>(i)] = (l - r) / 2.0f;
  }
  FrameFigures figures;
  // The histogram bins are left out here; addFrame works them out only for a frame that reaches
  // the statistics.
  frameSpectrum(fft_, mid_, side_, midPower_, sidePower_, figures, false);
  addFrame(midPower_, sidePower_, figures, gate);
}

void SongAnalyzer::feedSongFrames(const float* left, const float* right, std::int64_t at, int frames,
                                  const FrameGate& gate) {
  if (frames <= 0) return;
  const float* songRight = right != nullptr ? right : left;
  // One channel (no right, or the left again) has no sides: their spectrum is zero.
  const bool mono = songRight == left;
  // The frames completed in the block: the first when the hop fills, then one a hop.
  const int first = hop_ - sinceFrame_ - 1;
  // With hop 2048, nothing pending and 5000 frames, first is 2047 and count is 1 + 2952 / 2048 =
  // 2: frames end after samples 2048 and 4096, and the other 904 wait for the next block.
  const int count = first < frames ? 1 + (frames - 1 - first) / hop_ : 0;
  // The slots are added before the parallel part, because growing the vector inside it would move
  // slots that other chunks are using.
  while (static_cast<int>(slots_.size()) < count) {
    FrameSlot& slot = slots_.emplace_back();
    slot.fft.init(frameLength_);
    slot.mid.assign(static_cast<std::size_t>(frameLength_), 0.0f);
    slot.side.assign(static_cast<std::size_t>(frameLength_), 0.0f);
    slot.midPower.assign(midPower_.size(), 0.0);
    slot.sidePower.assign(sidePower_.size(), 0.0);
  }
  // One frame to a chunk. Each writes only its own slot and reads the song and the analyzer's
  // fixed tables, so frames may finish in any order.
  prep::forEachChunk(count, 1, [&](std::int64_t b, std::int64_t e) {
    for (std::int64_t j = b; j < e; ++j) {
      FrameSlot& slot = slots_[static_cast<std::size_t>(j)];
      // The frame holds the frameLength_ samples up to its end, silence before the song.
      const std::int64_t end = at + first + j * hop_ + 1;
      // At 48 kHz the first frame ends at 2048 and starts at -6144, so 6144 zeros come before the
      // song. Later frames reach back past the block's start, which is why left and right must
      // point at the song's first sample.
      const std::int64_t start = end - frameLength_;
      for (int i = 0; i < frameLength_; ++i) {
        const std::int64_t k = start + i;
        const float l = k >= 0 ? left[k] : 0.0f;
        const float r = k >= 0 ? songRight[k] : 0.0f;
        slot.mid[static_cast<std::size_t>(i)] = (l + r) / 2.0f;
        // For one channel the side buffer is left as it is, since frameSpectrum then fills the
        // side power with zeros without reading it.
        if (!mono) slot.side[static_cast<std::size_t>(i)] = (l - r) / 2.0f;
      }
      frameSpectrum(slot.fft, slot.mid, slot.side, slot.midPower, slot.sidePower, slot.figures, true, mono);
    }
  });
  // In order, as the frame loop adds them.
  int next = 0;
  // This pass stays serial: each frame is added right after the sample that completes it, with the
  // sums at the same point as in frameLoop. Adding frames as they finish would change the rounding
  // from run to run.
  for (int i = 0; i < frames; ++i) {
    const float xl = left[at + i];
    const float xr = songRight[at + i];
    sumLeft_ += xl;
    sumRight_ += xr;
    hopLeftSquares_ += static_cast<double>(xl) * xl;
    hopRightSquares_ += static_cast<double>(xr) * xr;
    hopProducts_ += static_cast<double>(xl) * xr;
    if (++sinceFrame_ == hop_) {
      sinceFrame_ = 0;
      // next keeps step with the slot order, as both count filled hops from the same sinceFrame_.
      const FrameSlot& slot = slots_[static_cast<std::size_t>(next++)];
      addFrame(slot.midPower, slot.sidePower, slot.figures, gate);
    }
  }
}

// Changes nothing in the analyzer and writes only to what it is given, so calls may run side by
// side as long as each has its own FFT and buffers.
void SongAnalyzer::frameSpectrum(RealFft& fft, const std::vector<float>& mid, const std::vector<float>& side,
                                 std::vector<double>& midPower, std::vector<double>& sidePower,
                                 FrameFigures& figures, bool withBins, bool silentSide) const noexcept {
  const int half = frameLength_ / 2;
  fft.powerSpectrum(window_.data(), mid.data(), midPower.data());
  // The power of a silent frame is exactly 0 in every bin, as the transform would give it.
  if (silentSide) std::fill(sidePower.begin(), sidePower.end(), 0.0);
  else fft.powerSpectrum(window_.data(), side.data(), sidePower.data());
  // Starts at bin 1 to keep a constant offset out of the total, which serves both as the silence
  // test and as the reference for the report bands.
  double total = 0.0;
  for (int k = 1; k <= half; ++k) total += midPower[static_cast<std::size_t>(k)] + sidePower[static_cast<std::size_t>(k)];
  figures.total = total;
  figures.binned = false;
  if (withBins) frameBins(midPower, sidePower, figures);
}

void SongAnalyzer::frameBins(const std::vector<double>& midPower, const std::vector<double>& sidePower,
                             FrameFigures& figures) const noexcept {
  const int n = frameLength_;
  const int half = n / 2;
  // The window's mean square is 3/8 and one side of the spectrum holds half of
  // Parseval's N·Σx², so c turns the summed powers into the frame's mean square.
  const double c = 16.0 / (3.0 * static_cast<double>(n) * n);
  const double total = figures.total;
  double regionSum[kRegions] = {0.0, 0.0, 0.0};
  for (int k = 1; k <= half; ++k) {
    const int region = binRegion_[static_cast<std::size_t>(k)];
    if (region >= 0) regionSum[region] += midPower[static_cast<std::size_t>(k)] + sidePower[static_cast<std::size_t>(k)];
  }
  // 20 · log10 of a power is its level in dB times two, which matches bins of 0.5 dB: a mean
  // square of 0.01 is -20 dB and lands in bin -40 + 220 = 180.
  for (int r = 0; r < kRegions; ++r)
    figures.regionBin[static_cast<std::size_t>(r)] =
        clampedBin(20.0 * std::log10(std::max(1e-30, c * regionSum[r])) + 220.0, kRegionBins);

  for (int b = 0; b < kReportBandCount; ++b) {
    const BinRange range = reportBandBins_[static_cast<std::size_t>(b)];
    double sum = 0.0;
    for (int k = std::max(1, range.first); k <= range.last; ++k)
      sum += midPower[static_cast<std::size_t>(k)] + sidePower[static_cast<std::size_t>(k)];
    // A ratio to the frame's total, so c cancels and isn't needed. A band with a quarter of the
    // power gives -12.04 + 140 and lands in bin 127.
    figures.bandBin[static_cast<std::size_t>(b)] =
        clampedBin(20.0 * std::log10(std::max(1e-30, sum) / std::max(1e-30, total)) + 140.0, kBandBins);
  }
  figures.binned = true;
}

// Frames pass two gates. One above the silence floor adds to the stereo and third-octave sums;
// only one that is also near the song's loudness goes on into the level histograms.
void SongAnalyzer::addFrame(const std::vector<double>& midPower, const std::vector<double>& sidePower,
                            const FrameFigures& figures, const FrameGate& gate) noexcept {
  const int n = frameLength_;
  const int half = n / 2;
  const double c = 16.0 / (3.0 * static_cast<double>(n) * n);
  if (10.0 * std::log10(std::max(1e-30, c * figures.total)) < kFrameFloorDb) return;

  ++framesAnalysed_;
  for (int k = 1; k <= half; ++k) {
    const double m = midPower[static_cast<std::size_t>(k)];
    const double s = sidePower[static_cast<std::size_t>(k)];
    const BinBands& bb = binBands_[static_cast<std::size_t>(k)];
    // A bin's power is split by overlap, so a bin across a band edge isn't counted in full on both
    // sides.
    for (int j = 0; j < bb.count; ++j) {
      bandMid_[static_cast<std::size_t>(bb.band[j])] += m * bb.weight[j];
      bandSide_[static_cast<std::size_t>(bb.band[j])] += s * bb.weight[j];
    }
    if (k <= lowEndBin_) {
      lowMid_ += m;
      lowSide_ += s;
    }
    totalMid_ += m;
    totalSide_ += s;
  }

  if (hopLeftSquares_ > kCorrelationFloor && hopRightSquares_ > kCorrelationFloor) {
    correlationSum_ += hopProducts_ / std::sqrt(std::max(1e-30, hopLeftSquares_ * hopRightSquares_));
    ++correlationCount_;
  }
  hopLeftSquares_ = hopRightSquares_ = hopProducts_ = 0.0;

  // At a running loudness of -20 LUFS the frame needs a momentary reading of -35 or more; at -40
  // the fixed floor of -50 takes over from -55.
  const double threshold = std::max(gate.runningLufs - kStatisticsBelowLoudness, kStatisticsFloor);
  if (static_cast<double>(gate.momentary) < threshold) return;
  ++framesInStatistics_;
  // A copy, because the caller's figures are const and a frame from the live path still lacks its
  // bins.
  FrameFigures binned = figures;
  if (!binned.binned) frameBins(midPower, sidePower, binned);
  // The bins were clamped when worked out, so they index the histograms directly.
  for (int r = 0; r < kRegions; ++r)
    ++regionHistograms_[static_cast<std::size_t>(r)][static_cast<std::size_t>(binned.regionBin[static_cast<std::size_t>(r)])];
  for (int b = 0; b < kReportBandCount; ++b)
    ++bandHistograms_[static_cast<std::size_t>(b)][static_cast<std::size_t>(binned.bandBin[static_cast<std::size_t>(b)])];
}

void SongAnalyzer::measure(Measurement& out) const {
  // Starts from a fresh record, which matters because the loudness shares below are added up in
  // place.
  out = Measurement();
  const double fs = sampleRate_;
  const std::int64_t fed = meter_.totalSamples;
  out[kSampleRate] = static_cast<float>(fs);
  const double seconds = static_cast<double>(fed) / fs;
  out[kSeconds] = static_cast<float>(seconds);

  const GatedLoudness integrated = gatedLoudness(meter_.momentaryEnergy, meter_.momentaryCount);
  out[kIntegratedLufs] = static_cast<float>(integrated.lufs);
  // Each gated block stands for 0.1 s, so 600 blocks read 60 s.
  out[kGatedSeconds] = static_cast<float>(0.1 * static_cast<double>(integrated.blocks));
  out[kMaxShortTermLufs] = meter_.shortTermMax;
  out[kMaxMomentaryLufs] = meter_.momentaryMax;
  out[kLra] = static_cast<float>(loudnessRange(meter_.shortTermEnergy, meter_.shortTermCount));

  const double truePeak = 20.0 * std::log10(std::max(1e-15, static_cast<double>(meter_.truePeakMax)));
  out[kTruePeak] = static_cast<float>(truePeak);
  out[kSamplePeak] = static_cast<float>(20.0 * std::log10(std::max(1e-15, static_cast<double>(meter_.samplePeakMax))));
  out[kPlr] = static_cast<float>(truePeak - integrated.lufs);

  if (fed > 0) {
    const double sums[2] = {meter_.sumLeft, meter_.sumRight};
    // The index runs from kDcLeft, so the right channel's field has to follow it directly. The
    // sums are divided by all samples fed, silent parts included.
    for (int ch = 0; ch < 2; ++ch) {
      const double mean = std::fabs(sums[ch] / static_cast<double>(fed));
      out[kDcLeft + ch] = mean < 1e-15 ? -300.0f : static_cast<float>(20.0 * std::log10(mean));
    }
  } else {
    out[kDcLeft] = out[kDcRight] = -150.0f;
  }

  // With no frame counted this reads 1, the value of two equal channels.
  out[kCorrelation] =
      correlationCount_ > 0 ? static_cast<float>(correlationSum_ / static_cast<double>(correlationCount_)) : 1.0f;
  out[kLowSideToMid] = static_cast<float>(dbOfRatio(lowSide_, lowMid_));
  out[kSideToMid] = static_cast<float>(dbOfRatio(totalSide_, totalMid_));
  // The share of the power that is in mid: 0 dB for a mono song, about -3 dB when mid and side are
  // equally strong.
  out[kMonoLoss] = static_cast<float>(dbOfRatio(totalMid_, totalMid_ + totalSide_));

  for (int k = 0; k < kThirdOctaveBands; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    // Set against the whole spectrum's power, not the sum of the bands, and held at -60 dB so an
    // empty band doesn't read as an extreme value.
    out[kBandLevel + k] = static_cast<float>(std::max(-60.0, dbOfRatio(bandMid_[kk] + bandSide_[kk], totalMid_ + totalSide_)));
    out[kBandSideToMid + k] = static_cast<float>(std::clamp(dbOfRatio(bandSide_[kk], bandMid_[kk]), -60.0, 20.0));
  }

  constexpr float kRegionPercentiles[4] = {0.1f, 0.5f, 0.9f, 0.99f};
  constexpr int kRegionFields[4] = {kRegionP10, kRegionP50, kRegionP90, kRegionP99};
  for (int r = 0; r < kRegions; ++r) {
    for (int q = 0; q < 4; ++q) {
      // A negative bin means an empty histogram and gives the bottom of the scale. Otherwise the
      // bin's centre is reported: bin 180 covers -20 to -19.5 dB and reads -19.75.
      const int bin = firstBinReaching(regionHistograms_[static_cast<std::size_t>(r)].data(), kRegionBins, kRegionPercentiles[q]);
      out[kRegionFields[q] + r] = bin < 0 ? -110.0f : static_cast<float>(bin * 0.5 - 109.75);
    }
  }
  for (int b = 0; b < kReportBandCount; ++b) {
    const auto& h = bandHistograms_[static_cast<std::size_t>(b)];
    const int median = firstBinReaching(h.data(), kBandBins, 0.5f);
    const int p95 = firstBinReaching(h.data(), kBandBins, 0.95f);
    // Same reading on the scale that starts at -70 dB: bin 127 gives -6.25 dB against the frame's
    // total.
    out[kReportBandMedian + b] = median < 0 ? -70.0f : static_cast<float>(median * 0.5 - 69.75);
    out[kReportBandP95 + b] = p95 < 0 ? -70.0f : static_cast<float>(p95 * 0.5 - 69.75);
  }

  const std::uint64_t blocks = meter_.momentaryTotal;
  if (blocks > 0) {
    for (int j = 0; j < kLoudnessHistogramBins; ++j) {
      // Five 0.1 LU bins merge into one of 0.5 LU, and whatever lies past the last field is added
      // to it.
      const int d = std::min(kLoudnessBins - 1, j / 5);
      out[kLoudnessShare + d] += static_cast<float>(static_cast<double>(meter_.momentaryCount[j]) / static_cast<double>(blocks));
    }
  }

  out[kActiveFrames] = static_cast<float>(framesAnalysed_);
  out[kGatedFrames] = static_cast<float>(framesInStatistics_);
  // Valid from four frames above the silence floor and one second of audio; a longer song that is
  // silent throughout stays invalid.
  out[kValid] = (framesAnalysed_ >= 4 && seconds >= 1.0) ? 1.0f : 0.0f;

  // Comes after the fields above are filled, and sanitising last also covers what the comparison
  // changes.
  out.compareToReference();
  out.sanitize();
}

std::size_t SongAnalyzer::memoryBytes() const noexcept {
  // sizeof covers the fixed arrays, histograms included; the vectors' heap memory is added to it,
  // and slotBytes adds nothing until feedSongFrames has made slots.
  return sizeof(*this) + bytesOf(window_) + bytesOf(ringLeft_) + bytesOf(ringRight_) + bytesOf(mid_) + bytesOf(side_) +
         bytesOf(midPower_) + bytesOf(sidePower_) + bytesOf(binBands_) + bytesOf(binRegion_) + bytesOf(fft_.bitReverse) +
         bytesOf(fft_.stageCos) + bytesOf(fft_.stageSin) + bytesOf(fft_.postCos) + bytesOf(fft_.postSin) +
         bytesOf(fft_.workRe) + bytesOf(fft_.workIm) + slotBytes();
}

std::size_t SongAnalyzer::slotBytes() const noexcept {
  // The slot records themselves, FFT objects and figures included; the loop adds the heap memory
  // each one owns.
  std::size_t bytes = bytesOf(slots_);
  for (const FrameSlot& slot : slots_) {
    const RealFft& f = slot.fft;
    bytes += bytesOf(slot.mid) + bytesOf(slot.side) + bytesOf(slot.midPower) + bytesOf(slot.sidePower) +
             bytesOf(f.bitReverse) + bytesOf(f.stageCos) + bytesOf(f.stageSin) + bytesOf(f.postCos) +
             bytesOf(f.postSin) + bytesOf(f.workRe) + bytesOf(f.workIm);
  }
  return bytes;
}

}  // namespace zd::master
