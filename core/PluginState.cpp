// The plug-in state keys. Their text forms join here with the state codec; until then there is
// nothing to save and a restore changes nothing.
#include "core/ZandrelPlugin.hpp"

namespace DISTRHO {

std::string ZandrelPlugin::getState(const char* key) const {
  (void)key;
  return std::string();
}

void ZandrelPlugin::setState(const char* key, const char* value) {
  (void)key;
  (void)value;
}

}  // namespace DISTRHO
