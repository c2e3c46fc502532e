// Standalone entry point. The audio host and the plug-in object are started here.
#include <cstdio>

int main() {
  std::fprintf(stderr, "TESK Vora: no window yet (the user interface is not built in this version).\n");
  return 0;
}
