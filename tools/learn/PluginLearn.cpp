#include "tools/learn/PluginLearn.hpp"

#include <cstdio>

namespace zd::learntool {

int runPluginLearn(int /*argc*/, char** /*argv*/) {
  std::fputs("vora-learn: --plugin is not available yet\n", stderr);
  return 2;
}

}  // namespace zd::learntool
