// Test main: every run gets a fresh private data folder through TESK_DATA_DIR,
// removed afterwards, so no test ever writes into a home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zd::test {
void setDataFolder(const std::string& path);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char pattern[] = "/tmp/tesk-test-XXXXXX";
  const char* folder = mkdtemp(pattern);
  if (folder == nullptr) {
    std::fprintf(stderr, "could not make a temporary data folder\n");
    return 1;
  }
  setenv("TESK_DATA_DIR", folder, 1);
  zd::test::setDataFolder(folder);
  int rc = RUN_ALL_TESTS();
  std::string cmd = std::string("rm -rf '") + folder + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder);
  return rc;
}
