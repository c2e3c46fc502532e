#pragma once
// Takes for the breath tests whose frame levels are known exactly: every
// frame's hop-long middle holds a square wave of the frame's RMS, so its mean
// square is the level itself.
#include <cmath>
#include <cstddef>
#include <vector>

#include "analysis/TakeAnalysis.hpp"

namespace zd::test {

struct FrameSpec {
  analysis::FrameClass frameClass;
  float levelDb;  // RMS of the frame's middle
};

struct LevelledTake {
  analysis::TakeAnalysis take;
  std::vector<float> samples;
  std::size_t tail = 0;  // samples after the last frame's middle
};

inline LevelledTake levelledTake(const std::vector<FrameSpec>& frames, int frameLength = 256, int hop = 128,
                                 double rate = 48000.0) {
  LevelledTake t;
  t.take.sampleRate = rate;
  t.take.frameLength = frameLength;
  t.take.hop = hop;
  const auto h = static_cast<std::size_t>(hop);
  const std::size_t offset = static_cast<std::size_t>(frameLength / 2) - h / 2;
  t.tail = static_cast<std::size_t>(frameLength) - offset - h;
  t.samples.assign(offset + frames.size() * h + t.tail, 0.0f);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    t.take.frameClasses.push_back(analysis::classByte(frames[i].frameClass));
    const auto a = static_cast<float>(std::pow(10.0, frames[i].levelDb / 20.0));
    for (std::size_t k = 0; k < h; ++k) t.samples[offset + i * h + k] = k % 2 == 0 ? a : -a;
  }
  return t;
}

}  // namespace zd::test
