// The registry and the atomic write under several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/AtomicFile.hpp"
#include "core/files/ChainNameRegistry.hpp"
#include "support/TestSupport.hpp"

using zd::ChainNameRegistry;

// Eight threads claim the same base name over and over. With no more than eight owners, the lowest
// free number never goes above 8.
TEST(ChainNameRegistryThreads, ConcurrentClaimsStayUnique) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  // Only the addresses matter, as owner keys. The vector is never resized, so they stay valid and
  // distinct.
  std::vector<char> owners(kThreads);
  std::vector<std::string> last(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own element of last, which needs no lock; the join makes the
      // results visible here.
      for (int r = 0; r < kRounds; ++r) last[t] = ChainNameRegistry::claim("Lead", &owners[t]);
    });
  }
  for (auto& thread : threads) thread.join();

  // Each claim frees the caller's slot and takes the lowest free one in one
  // step, so the names held at the end are exactly the first kThreads.
  std::set<std::string> expected{"Lead"};
  for (int n = 2; n <= kThreads; ++n) expected.insert("Lead (" + std::to_string(n) + ")");
  EXPECT_EQ(std::set<std::string>(last.begin(), last.end()), expected);
  // The registry is shared by the whole process, so names left behind would change what other
  // tests get.
  for (char& owner : owners) ChainNameRegistry::remove(&owner);
}

TEST(AtomicWriteThreads, ConcurrentWritersLeaveOneWholeText) {
  const std::string folder = zd::test::makeTempFolder("writers");
  const std::string target = folder + "/settings.txt";
  constexpr int kThreads = 6;
  constexpr int kWrites = 40;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Length and letter both identify the writer: thread 2 writes 65538 times the letter c. A
      // mix of two texts cannot match both.
      const std::string text(65536 + t, static_cast<char>('a' + t));
      for (int i = 0; i < kWrites; ++i) failures[t] += zd::writeFileAtomically(target, text) ? 0 : 1;
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  std::ifstream in(target, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  // Stops the test before the subtraction below could give a negative writer number.
  ASSERT_GE(text.size(), 65536u);
  const int writer = static_cast<int>(text.size()) - 65536;
  ASSERT_LT(writer, kThreads);
  EXPECT_EQ(text, std::string(text.size(), static_cast<char>('a' + writer)));

  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++entries;
    (void)entry;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left";
}
