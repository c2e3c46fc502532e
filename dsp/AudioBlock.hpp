#pragma once
// zd::AudioBlock: one block of stereo audio handed from the chain to its insert, as two
// channel pointers the receiver processes in place. It owns nothing; `channels` is the
// float* const* that the dsp records take.
namespace zd {

struct AudioBlock {
  float* channels[2] = {nullptr, nullptr};

  float* left() const noexcept { return channels[0]; }
  float* right() const noexcept { return channels[1]; }
};

}  // namespace zd
