#include "tools/learn/EngineRender.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "chain/Engine.hpp"
#include "tools/chain/ChainSetup.hpp"

namespace zd::learntool {

std::vector<float> renderThroughEngine(const chain::Settings& block, const std::vector<float>& take, double rate) {
  // The engine is large: it lives on the heap, not on the caller's stack.
  auto engine = std::make_unique<chain::Engine>();
  chaintool::ChainSetup setup;
  setup.settings = block;
  chaintool::prepareChain(*engine, nullptr, setup, rate);
  const auto latency = static_cast<std::size_t>(std::max(0, engine->reportedLatencyTerms()));

  // The take and then the latency's worth of silence, so the delayed output ends with the take.
  std::vector<float> left(take.size() + latency, 0.0f);
  std::copy(take.begin(), take.end(), left.begin());
  std::vector<float> right = left;
  chain::Meters meters;
  for (std::size_t at = 0; at < left.size(); at += chaintool::kBlock) {
    const int n = static_cast<int>(std::min<std::size_t>(chaintool::kBlock, left.size() - at));
    chaintool::renderBlock(*engine, left.data() + at, right.data() + at, n, meters);
  }
  return {left.begin() + static_cast<std::ptrdiff_t>(latency), left.end()};
}

}  // namespace zd::learntool
