#pragma once
// Runs the key job on a plug-in object, the way the service loop does once it has claimed the
// key capture.
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

struct KeyJobTestAccess {
  static void serviceKey(ZandrelPlugin& p) { p.serviceKey(); }
};

}  // namespace DISTRHO
