#pragma once
// zd::master::SongAnalyzer: measures a whole song fed block by block — a BS.1770 meter for
// loudness, range and peaks beside a short-time spectrum of mid and side (a frame of N
// samples every N/4) for the stereo image, the third-octave balance and the level
// statistics of three regions and nine report bands — and turns what it gathered into a
// zd::master::Measurement.
//
// Threads: one feeding thread at a time. prepare allocates; process allocates, locks and
// logs nothing, so the audio path may feed it; measure is const and reads the
// accumulators without changing them, so it can be repeated while feeding goes on (from
// the feeding thread, or from another once feeding has stopped).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/loudness/LoudnessMeter.hpp"
#include "dsp/fft/RealFft.hpp"
#include "master/Measurement.hpp"
#include "master/MeasurementLayout.hpp"

namespace zd::master {

class SongAnalyzer {
 public:
  static constexpr int kRegionBins = 240;  // 0.5 dB from −110 dB
  static constexpr int kBandBins = 160;    // 0.5 dB from −70 dB against the frame's total
  static constexpr int kMaxBandsPerBin = 3;

  // The third-octave bands an FFT bin overlaps and the share of its width in each.
  struct BinBands {
    std::int8_t band[kMaxBandsPerBin] = {0, 0, 0};
    float weight[kMaxBandsPerBin] = {0.0f, 0.0f, 0.0f};
    int count = 0;
  };

  struct BinRange {
    int first = 0;
    int last = -1;
  };

  // Placeholders until prepare: 48 kHz, N 4096, hop 2048, nothing allocated.
  SongAnalyzer() = default;

  // Lays the analysis out for the rate (N 8192 up to 50 kHz, 16384 up to 100 kHz,
  // 32768 above; hop N/4) and clears every accumulator: a new song starts.
  void prepare(double sampleRate);

  // Feeds a block; right null means mono (the left counted for both channels). The meter
  // takes the whole block first, so frames completed inside it see the meter's state at
  // the block's end.
  void process(const float* left, const float* right, int frames) noexcept;

  // Where a block's frames stand against the song's loudness so far: the meter's running
  // gated loudness and its momentary reading once the whole block is fed.
  struct FrameGate {
    double runningLufs = -70.0;
    float momentary = -70.0f;
  };

  // process in two halves without the sample and true peaks, for an owner that holds the
  // whole song: feedMeter gives a block to the meter and returns the gate of its frames;
  // feedSongFrames gives the same block to the frame analysis with that gate. Fed block by block
  // in order, the halves may run a block apart on two threads (they share nothing), and with
  // the song's peaks handed in by addPeaks (songPeaks) the measurement is what process over
  // the same blocks gives, bit for bit.
  FrameGate feedMeter(const float* left, const float* right, int frames) noexcept;
  // The frames of the block of `frames` samples from `at` of the whole song (left, right: its
  // first samples), their spectra side by side in fixed slots of the caller's arena and added
  // in order. The song path keeps no ring of its own: a song is fed by it alone. Allocates
  // the slots on first use.
  void feedSongFrames(const float* left, const float* right, std::int64_t at, int frames, const FrameGate& gate);
  void addPeaks(float truePeak, float samplePeak) noexcept;

  // The largest 4x true peak and sample peak of a whole two-channel song as the meter in
  // process reads them, worked out in fixed chunks side by side in the caller's arena. A mono
  // song passes its channel as both (right == left) and is read once.
  static void songPeaks(const float* left, const float* right, std::int64_t frames, float& truePeak,
                        float& samplePeak);

  // Fills out from what was gathered so far, compared with the reference curve and
  // sanitised.
  void measure(Measurement& out) const;

  double sampleRate() const noexcept { return sampleRate_; }
  int frameLength() const noexcept { return frameLength_; }
  int hop() const noexcept { return hop_; }
  int lowEndBin() const noexcept { return lowEndBin_; }
  const LoudnessMeter& meter() const noexcept { return meter_; }
  const std::vector<float>& window() const noexcept { return window_; }
  const std::vector<BinBands>& binBands() const noexcept { return binBands_; }
  const std::vector<int>& binRegions() const noexcept { return binRegion_; }
  const std::array<BinRange, kReportBandCount>& reportBandBins() const noexcept { return reportBandBins_; }
  std::int64_t framesAnalysed() const noexcept { return framesAnalysed_; }
  std::int64_t framesInStatistics() const noexcept { return framesInStatistics_; }

  // Bytes held by the record and its buffers (FFT plan included, and the whole-song path's
  // frame slots once it has run).
  std::size_t memoryBytes() const noexcept;

 private:
  // What one frame's spectrum gives before it is added to the song's figures.
  struct FrameFigures {
    double total = 0.0;  // the summed powers of bins 1..N/2
    bool binned = false;  // the histogram bins below are worked out
    std::array<int, kRegions> regionBin{};
    std::array<int, kReportBandCount> bandBin{};
  };
  // A frame's own buffers, for frames worked out side by side.
  struct FrameSlot {
    RealFft fft;
    std::vector<float> mid, side;
    std::vector<double> midPower, sidePower;
    FrameFigures figures;
  };

  void frameLoop(const float* left, const float* right, int frames) noexcept;
  FrameGate gateNow() const noexcept;
  std::size_t slotBytes() const noexcept;
  void analyseFrame(const FrameGate& gate) noexcept;
  // Fills midPower and sidePower from mid and side, and the figures' total from them; the
  // histogram bins too when withBins (frames worked out ahead, side by side). A frame of the
  // live path gets its bins in addFrame, only when it counts in the statistics.
  void frameSpectrum(RealFft& fft, const std::vector<float>& mid, const std::vector<float>& side,
                     std::vector<double>& midPower, std::vector<double>& sidePower, FrameFigures& figures,
                     bool withBins,
                     bool silentSide = false) const noexcept;
  void frameBins(const std::vector<double>& midPower, const std::vector<double>& sidePower,
                 FrameFigures& figures) const noexcept;
  // Adds a frame to the song's figures.
  void addFrame(const std::vector<double>& midPower, const std::vector<double>& sidePower, const FrameFigures& figures,
                const FrameGate& gate) noexcept;

  double sampleRate_ = 48000.0;
  int frameLength_ = 4096;
  int hop_ = 2048;
  int writeIndex_ = 0;
  int sinceFrame_ = 0;
  int lowEndBin_ = 0;
  LoudnessMeter meter_;
  RealFft fft_;
  std::vector<float> window_;
  std::vector<float> ringLeft_, ringRight_;
  std::vector<float> mid_, side_;
  std::vector<double> midPower_, sidePower_;
  std::vector<BinBands> binBands_;
  std::vector<int> binRegion_;
  std::array<BinRange, kReportBandCount> reportBandBins_{};
  std::array<double, kThirdOctaveBands> bandMid_{}, bandSide_{};
  double totalMid_ = 0.0, totalSide_ = 0.0;
  double lowMid_ = 0.0, lowSide_ = 0.0;
  double correlationSum_ = 0.0;
  std::int64_t correlationCount_ = 0;
  std::int64_t framesAnalysed_ = 0;
  std::int64_t framesInStatistics_ = 0;
  std::array<std::array<std::uint64_t, kRegionBins>, kRegions> regionHistograms_{};
  std::array<std::array<std::uint64_t, kBandBins>, kReportBandCount> bandHistograms_{};
  double hopLeftSquares_ = 0.0, hopRightSquares_ = 0.0, hopProducts_ = 0.0;
  // The channel sums of the halves' frames, which the meter's feed would have taken.
  double sumLeft_ = 0.0, sumRight_ = 0.0;
  std::vector<FrameSlot> slots_;
};

}  // namespace zd::master
