/*
 * Runs a mono take in place through one real bank, block by block, and collects the bank's mean
 * reduction after each block. The same bank serves the whole take, so its state carries over from
 * block to block.
 */
#include "fit/bank/BankRender.hpp"

#include <algorithm>
#include <memory>

#include "dsp/AudioBlock.hpp"

namespace zd::fit {

void renderThroughBank(std::vector<float>& samples, int32_t blockSize, const float* bands, int32_t count,
                       const chain::BankTiming& timing, double sampleRate, std::vector<float>& blockReductions) {
  auto bank = std::make_unique<chain::BandBank>();
  bank->prepare(1, timing, sampleRate);
  bank->setBands(bands, count, 1.0f, 1.0f, 0.0f);
  blockReductions.clear();
  const auto block = static_cast<std::size_t>(std::max(1, blockSize));
  blockReductions.reserve(samples.size() / block + 1);
  for (std::size_t start = 0; start < samples.size(); start += block) {
    // 1000 samples in blocks of 512 are processed as 512 and then 488, giving two reductions.
    const auto frames = static_cast<int32_t>(std::min(block, samples.size() - start));
    AudioBlock audio;
    audio.channels[0] = audio.channels[1] = samples.data() + start;  // one channel: the bank reads the first
    bank->process(audio, frames);
    blockReductions.push_back(bank->meanReduction);
  }
}

}  // namespace zd::fit
