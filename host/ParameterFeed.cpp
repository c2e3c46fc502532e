/*
 * Remembers the bits of each value last told to the UI and passes on those that differ.
 */
#include "host/ParameterFeed.hpp"

#include <cstring>

#include "host/Plugin.hpp"
#include "host/UI.hpp"

namespace DISTRHO {
namespace {

// As bits, 0.0f and -0.0f differ, though they compare equal as floats.
uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

void ParameterFeed::sendAll(Plugin& plugin, UI& ui) {
  const uint32_t count = plugin.getParameterCount();
  sent_.assign(count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const float value = plugin.getParameterValue(i);
    sent_[i] = bitsOf(value);
    ui.parameterChanged(i, value);
  }
}

void ParameterFeed::sendChanged(Plugin& plugin, UI& ui) {
  // Also covers a first call without sendAll, when the list is still empty.
  if (sent_.size() != plugin.getParameterCount()) return sendAll(plugin, ui);
  for (uint32_t i = 0; i < sent_.size(); ++i) {
    const float value = plugin.getParameterValue(i);
    const uint32_t bits = bitsOf(value);
    if (bits == sent_[i]) continue;
    sent_[i] = bits;
    ui.parameterChanged(i, value);
  }
}

}  // namespace DISTRHO
