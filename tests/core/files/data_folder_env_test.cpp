#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "support/TestSupport.hpp"

// Every test process runs with its own private data folder.
TEST(TestEnvironment, DataFolderIsPrivateAndExists) {
  const char* dir = std::getenv("TESK_DATA_DIR");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(std::string(dir), zd::test::dataFolder());
  struct stat st {};
  ASSERT_EQ(stat(dir, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(std::string(dir).rfind("/tmp/tesk-test-", 0), 0u);
}
