#pragma once
// Tells a UI about its plug-in's parameter values: all of them once after the UI exists,
// then each value that changed since it was last told, once per idle tick. Main thread.
#include <cstdint>
#include <vector>

namespace DISTRHO {

class Plugin;
class UI;

class ParameterFeed {
 public:
  void sendAll(Plugin& plugin, UI& ui);
  // Values are compared by their bits, so a NaN that stays NaN is not sent again.
  void sendChanged(Plugin& plugin, UI& ui);

 private:
  std::vector<uint32_t> sent_;
};

}  // namespace DISTRHO
