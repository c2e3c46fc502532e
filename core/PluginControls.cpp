// The plug-in's reading of the user's controls: one snapshot of the parameter atomics, turned
// into the records by the pure readers.
#include <array>

#include "core/ControlParams.hpp"
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

namespace {

std::array<float, zd::kParamCount> snapshot(const std::array<std::atomic<float>, zd::kParamCount>& params) {
  std::array<float, zd::kParamCount> values;
  for (uint32_t i = 0; i < zd::kParamCount; ++i) values[i] = params[i].load();
  return values;
}

}  // namespace

zd::chain::Controls ZandrelPlugin::readControls() const {
  return zd::controlsFromParameters(snapshot(paramValues).data());
}

void ZandrelPlugin::readEqAdjust(zd::chain::EqAdjust& out) const {
  zd::eqAdjustFromParameters(snapshot(paramValues).data(), out);
}

}  // namespace DISTRHO
