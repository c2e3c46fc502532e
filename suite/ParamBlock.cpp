/*
 * Fills a parameter block from the defaults in kModuleParams and repairs single values from them,
 * matching slot i to row i.
 */
#include "suite/ParamBlock.hpp"

#include <cmath>

namespace zd::suite {

ParamBlock ParamBlock::defaults() noexcept {
  ParamBlock block;
  for (std::size_t i = 0; i < kSize; ++i) block.values[i] = kModuleParams[i].def;
  return block;
}

void ParamBlock::replaceNonFinite() noexcept {
  for (std::size_t i = 0; i < kSize; ++i) {
    if (!std::isfinite(values[i])) values[i] = kModuleParams[i].def;
  }
}

}  // namespace zd::suite
