#pragma once
// zd::chain::DeClip: the chain's first stage. It finds runs of samples flattened against a
// clip level and redraws each run as a smooth arc that rises above the level, then hands the
// audio on one look-ahead late, so a run is repaired before it leaves the stage.
//
// Threads: one owner thread. prepare allocates the rings; process and clear allocate and
// lock nothing.
#include <cstdint>
#include <vector>

namespace zd::chain {

struct DeClip {
  int32_t repaired = 0;  // runs redrawn since the owner last read and zeroed it
  double sampleRate = 48000.0;
  int32_t channels = 2;
  int32_t lookahead = 144;  // samples: the stage's delay
  float threshold = 0.0f;   // clip level as a linear magnitude; <= 0 turns the stage off
  std::vector<float> rings[2];  // lookahead + 8 long, indexed modulo the length
  int32_t writeIndex[2] = {0, 0};
  int32_t runLength[2] = {0, 0};      // clipped samples of one sign so far
  int32_t countdown[2] = {-1, -1};    // -1 idle, else samples left before the pending repair
  int32_t pendingLength[2] = {0, 0};  // length of the run awaiting repair
  bool runSign[2] = {true, true};     // true for a non-negative run

  // Look-ahead max(16, lround(0.003 fs)); rings sized and cleared.
  void prepare(int32_t channelCount, double rate);
  // Rings, indices, run lengths, countdowns and the repaired count back to the start;
  // the threshold stays.
  void clear();
  // In place on channels[0 .. channels); nothing happens when the threshold is not above 0.
  void process(float* const* channelData, int frames) noexcept;

 private:
  void redraw(int channel) noexcept;
};

}  // namespace zd::chain
