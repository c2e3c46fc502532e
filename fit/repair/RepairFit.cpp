/*
 * Stores hum notches in the settings block and runs audio through the chain's own hum and de-clip
 * stages offline. fitHumNotches must come before humNotched, which goes by the stored count.
 * humNotched works on a copy, while renderDeClip overwrites its input and needs a threshold set
 * beforehand.
 */
#include "fit/repair/RepairFit.hpp"

#include <cstddef>

#include "analysis/HumFinder.hpp"
#include "chain/front/HumNotches.hpp"
#include "chain/repair/DeClip.hpp"
#include "chain/StageSetup.hpp"
#include "fit/measure/StageRender.hpp"

namespace zd::fit {

void fitHumNotches(const analysis::TakeAnalysis& take, const float* samples, std::int64_t count,
                   chain::Settings& settings, double sampleRate) {
  namespace idx = chain::idx;
  constexpr int kCapacity = idx::kHumMaxNotches;
  analysis::HumNotch notches[kCapacity];
  for (analysis::HumNotch& notch : notches) notch = {0.0f, 0.0f, 30.0f};
  float base = 0.0f;
  const int n = analysis::findHum(samples, count, take.frameClasses, take.hop, notches, kCapacity, sampleRate, base);
  settings[idx::kHumBase] = base;
  settings[idx::kHumCount] = static_cast<float>(n);
  // Writes the full capacity, so no record from an earlier fit survives behind a shorter list.
  for (int i = 0; i < kCapacity; ++i) {
    const bool used = i < n;
    settings[idx::kHumFrequencies + i] = used ? notches[i].frequency : 0.0f;
    settings[idx::kHumDepths + i] = used ? notches[i].depth : 0.0f;
    settings[idx::kHumQs + i] = used ? notches[i].q : 30.0f;
  }
}

std::vector<float> humNotched(const std::vector<float>& working, const chain::Settings& settings, double sampleRate,
                              int blockLength) {
  // Written as a negation so that a NaN count also means no notches.
  if (!(settings[chain::idx::kHumCount] >= 1.0f)) return {};
  std::vector<float> notched = working;
  chain::HumNotches notches;
  notches.prepare(1, sampleRate);
  // The stage is built anew per call, so no filter state carries over between takes.
  chain::setHumNotches(notches, settings, chain::Controls{}, true);
  renderInBlocks(notched, blockLength, [&](AudioBlock block, int frames, std::size_t) { notches.process(block, frames); });
  return notched;
}

bool renderDeClip(std::vector<float>& working, const chain::Settings& settings, double sampleRate, int blockLength) {
  if (!(settings[chain::idx::kDeClipThreshold] > 0.0f)) return false;
  chain::DeClip declip;
  declip.prepare(1, sampleRate);
  chain::setDeClip(declip, settings);
  renderInBlocks(working, blockLength,
                 [&](AudioBlock block, int frames, std::size_t) { declip.process(block.channels, frames); });
  // The stage's output lags by its look-ahead; removing that lag lines the samples up with the
  // original take again.
  removeDelay(working, static_cast<std::size_t>(declip.lookahead));
  return true;
}

}  // namespace zd::fit
