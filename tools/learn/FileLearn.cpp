#include "tools/learn/FileLearn.hpp"

#include <cstdio>

namespace zd::learntool {

int runFileLearn(int /*argc*/, char** /*argv*/) {
  std::fputs("vora-learn: fitting a file is not available yet\n", stderr);
  return 2;
}

}  // namespace zd::learntool
