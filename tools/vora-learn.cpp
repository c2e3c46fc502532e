// vora-learn: a developer program that shows the chain fitter at work. With --plugin first it
// drives the real plug-in object; otherwise it fits the take directly.
#include <cstring>

#include "tools/learn/FileLearn.hpp"
#include "tools/learn/PluginLearn.hpp"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--plugin") == 0) return zd::learntool::runPluginLearn(argc, argv);
  return zd::learntool::runFileLearn(argc, argv);
}
