#pragma once
// Builds a plug-in object the way the host does: the instance setup is stored for the calling
// thread, the object is created, and the default setup is put back so that no later instance on
// this thread inherits a test's choice.
#include <cstdint>
#include <memory>

#include "core/ZandrelPlugin.hpp"
#include "host/Plugin.hpp"

namespace DISTRHO {

inline std::unique_ptr<ZandrelPlugin> makeTestPlugin(const InstanceSetup& setup) {
  setNextInstanceSetup(setup);
  std::unique_ptr<ZandrelPlugin> plugin(static_cast<ZandrelPlugin*>(createPlugin()));
  setNextInstanceSetup(InstanceSetup());
  return plugin;
}

// A dummy instance runs no service thread, so the test itself runs the passes and jobs; a real
// one starts the service thread.
inline std::unique_ptr<ZandrelPlugin> makeTestPlugin(bool dummy = true) {
  InstanceSetup setup;
  setup.dummy = dummy;
  return makeTestPlugin(setup);
}

}  // namespace DISTRHO
