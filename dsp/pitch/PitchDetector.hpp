#pragma once
// Full-rate YIN pitch-period detector for the tune module and key detection.
// The difference function over a frame of 2048..8192 samples comes from an
// FFT cross-correlation and prefix sums of squares; the pick adds octave
// checks, and the reported pitch is the median of the last three frames.
//
// Threads: one owner thread. prepare allocates (std::bad_alloc propagates);
// push and detect allocate nothing and lock nothing.
#include <array>
#include <complex>
#include <vector>

#include "dsp/fft/ComplexFft.hpp"

namespace zd {

class PitchDetector {
 public:
  PitchDetector() = default;
  ~PitchDetector() = default;
  PitchDetector(const PitchDetector&) = delete;
  PitchDetector& operator=(const PitchDetector&) = delete;
  PitchDetector(PitchDetector&&) = default;
  PitchDetector& operator=(PitchDetector&&) = default;

  // Sizes the frame for the rate, allocates the buffers, builds the plan and
  // clears the ring, the counters, the history and the outputs.
  void prepare(double rate);

  // Clears what prepare clears (the ring, the counters, the history and the
  // outputs, level -120 dB) without touching the sizes or the buffers' storage.
  void clear() noexcept;

  // Owner's feed: writes one sample into the ring and, every hop samples once
  // the ring is full, runs detect. True when detect ran.
  bool push(float sample) noexcept;

  // One detection over the ring (oldest sample at writePos); updates the
  // output fields.
  void detect() noexcept;

  // The period pick over normalized: the lag chosen after the octave checks,
  // or 0 when the frame is unvoiced.
  int pickPeriod() const noexcept;

  // Fills the correlation r(tau), tau = 0..W, from frame: read as doubles,
  // spectrumA holds r(0), r(1), ... (even lags in the real parts, odd lags in
  // the imaginary parts).
  void correlate() noexcept;

  double sampleRate = 0.0;
  int size = 0;       // N
  int half = 0;       // W = N / 2, the correlation window
  int hop = 0;        // N / 8
  int minPeriod = 0;  // lag range searched, in samples
  int maxPeriod = 0;
  std::vector<float> ring;  // the newest N input samples
  int writePos = 0;         // the oldest sample once the ring is full
  int filled = 0;
  int hopCount = 0;
  ComplexFftPlan plan;      // N points
  ComplexFftPlan halfPlan;  // N/2 points, for the real inverse
  std::vector<std::complex<double>> spectrumA;
  std::vector<std::complex<double>> spectrumB;
  std::vector<double> frame;       // the ring in time order
  std::vector<double> normalized;  // d'(tau), tau = 0..W
  std::vector<double> energy;      // prefix sums of squares, N + 1
  float f0 = 0.0f;        // Hz, median of the last three raw estimates
  float rawF0 = 0.0f;     // Hz, this frame's estimate, 0 when unvoiced
  float clarity = 0.0f;   // 1 - d' at the chosen period, 0..1
  float period = 0.0f;    // fs / f0 in samples, 0 when f0 is 0
  float levelDb = -120.0f;  // level of the frame's first half
  std::array<float, 3> history{};  // raw estimates, newest first
  int warmCount = 0;                // frames seen, up to 3
};

}  // namespace zd
