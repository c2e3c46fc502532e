#pragma once
// Planar float audio of one or two channels with its sample rate: what the file reader
// produces, the prepare pipeline works on and the WAV writer saves.
//
// A plain value owned by one thread at a time; nothing in it is shared or locked. The
// frame count is the length of `left`; a stereo buffer keeps `right` the same length.
#include <cstdint>
#include <utility>
#include <vector>

namespace zd {

struct AudioBuffer {
  double sampleRate = 48000.0;
  std::int32_t channels = 0;  // 0 empty, 1 mono, 2 stereo; never any other value
  std::vector<float> left;    // channel 0, nominal full scale +-1.0
  std::vector<float> right;   // channel 1; empty when mono

  AudioBuffer() = default;
  AudioBuffer(const AudioBuffer&) = default;
  AudioBuffer& operator=(const AudioBuffer&) = default;
  AudioBuffer(AudioBuffer&& other) noexcept = default;

  // Takes the other buffer's rate, channel count and both vectors. The old storage goes
  // first; the source keeps its rate and channel count but is left with empty vectors.
  AudioBuffer& operator=(AudioBuffer&& other) noexcept {
    if (this == &other) return *this;
    release();
    sampleRate = other.sampleRate;
    channels = other.channels;
    left.swap(other.left);
    right.swap(other.right);
    return *this;
  }

  ~AudioBuffer() = default;

  // Empties both channels and gives their storage back; the rate stays.
  void clear() noexcept {
    channels = 0;
    release();
  }

  std::size_t frames() const noexcept { return left.size(); }

 private:
  void release() noexcept {
    std::vector<float>().swap(left);
    std::vector<float>().swap(right);
  }
};

}  // namespace zd
