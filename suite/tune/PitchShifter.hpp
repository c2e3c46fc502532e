#pragma once
// zd::suite::PitchShifter: the tune module's pitch-synchronous grain shifter. Hann grains two
// periods long are read around analysis marks one period apart and laid down one period over
// the ratio apart, so the pitch moves by the ratio; reading each grain faster or slower than
// it is laid down moves the formants. Its input rings are the tune module's delay line.
//
// Positions: input sample n sits at position n of every ring; the output sums and the window
// sum use the same positions, and the next output sample is the sum at the synthesis start,
// which stays the latency behind the input. A grain centred at the synthesis position reads the
// input at most the lag limit m before it (m = 0 when the latency covers the grain), so the
// output is the input delayed by the latency, plus -m.
//
// Threads: one owner thread. prepare allocates; everything else allocates and locks nothing.
#include <cstdint>
#include <vector>

namespace zd::suite {

class PitchShifter {
 public:
  static constexpr int kMaxMarks = 16;

  PitchShifter() = default;
  PitchShifter(const PitchShifter&) = delete;
  PitchShifter& operator=(const PitchShifter&) = delete;
  PitchShifter(PitchShifter&&) = default;
  PitchShifter& operator=(PitchShifter&&) = default;

  // grain <= 0 takes the tune module's rule from the latency. Sizes and clears the rings.
  void prepare(int latency, int grain, double sampleRate);

  // A new latency and voiced grain limit (grain <= 0: the rule from the latency): the unvoiced
  // half-grain follows, the rings and marks are cleared and the synthesis restarts at
  // writePosition - latency. The grain limit stays within the one prepare sized the rings for.
  void restart(int latency, int grain, std::int64_t writePosition) noexcept;

  // Both channels into the input rings at position (frames <= the ring size).
  void write(std::int64_t position, const float* left, const float* right, int frames) noexcept;

  // While the tune module is fully off: the synthesis follows the input, the offset and the
  // marks are dropped, and output sums written since the last call are cleared.
  void follow(std::int64_t writePosition) noexcept;

  // Every ring to zero, the synthesis at writePosition - latency, marks and offset cleared.
  void clear(std::int64_t writePosition) noexcept;

  // Renders frames output samples with the period (0: unvoiced), ratio and formant ratio.
  void process(float* outLeft, float* outRight, int frames, float period, float ratio, float formant) noexcept;

  // Adds one Hann grain of length samples centred at grainCentre into the output sums (output
  // positions before position are already out and skipped), its source read around
  // sourceCentre: directly when the formant ratio is 1, else at sourceCentre + (i - half) x
  // formant with 4-point cubic interpolation.
  void readGrain(std::int64_t grainCentre, int length, std::int64_t position, double sourceCentre,
                 float formant) noexcept;

  // Sum of squares of both input channels over frames samples from position.
  double inputEnergy(std::int64_t position, int frames) const noexcept;

  double sampleRate = 48000.0;
  int latency = 0;
  int voicedGrainLimit = 0;  // the longest period treated as voiced
  int shortestPeriod = 8;
  int unvoicedHalfGrain = 16;
  std::int64_t mask = 0;
  std::vector<float> inLeft, sumLeft, inRight, sumRight, windowSum;
  std::int64_t outputPosition = 0;  // output samples rendered
  double synthesisPosition = 0.0;   // centre of the next grain
  std::int64_t synthesisStart = 0;  // position of the next output sample
  double offset = 0.0;              // analysis offset from the synthesis position
  double marks[kMaxMarks] = {};
  int markHead = 0;  // the oldest mark
  int markCount = 0;
  double lagLimit = 0.0;  // the latest voiced lag limit
  bool outputUsed = false;

 private:
  double mark(int k) const noexcept { return marks[(markHead + k) & (kMaxMarks - 1)]; }
  void restartMarks(double at) noexcept;
  void pushMark(double at) noexcept;
  void clearOutput() noexcept;
};

// The voiced grain limit for a latency: (latency - 2) / 2, less one, and 16 when that is below 18.
int grainForLatency(int latency) noexcept;

}  // namespace zd::suite
