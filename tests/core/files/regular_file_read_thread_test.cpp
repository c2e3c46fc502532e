// The data folder's text readers read only regular files: a FIFO or a folder under the
// name of the settings file or a chain file counts as missing instead of blocking the
// caller. Each read runs on a worker the test can free if it blocks, so a fault fails the
// test instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/AppSettings.hpp"
#include "core/files/ChainStore.hpp"
#include "support/TestSupport.hpp"

namespace zd {
namespace {

using Reader = std::function<bool(const std::string&, std::string&)>;

// Runs `read` on `path`; if it has not returned after a generous wait, a writer opens and
// closes the FIFO so the reader sees the end of the file, and the test fails.
void expectTreatedAsMissing(const Reader& read, const std::string& path) {
  std::string text = "stale";
  auto done = std::async(std::launch::async, [&] { return read(path, text); });
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    done.wait();
    FAIL() << "the reader blocked on " << path;
  }
  EXPECT_FALSE(done.get()) << path;
  EXPECT_TRUE(text.empty()) << path;
}

TEST(DataFolderReaders, SpecialFilesCountAsMissing) {
  const std::string dir = test::makeTempFolder("special");
  const std::string fifoSettings = dir + "/fifo/settings.txt";
  const std::string folderSettings = dir + "/folder/settings.txt";
  const std::string fifoChain = dir + "/Lead.teskchain";
  ASSERT_EQ(::mkdir((dir + "/fifo").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(fifoSettings.c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(folderSettings.c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo(fifoChain.c_str(), 0600), 0);

  const Reader settings = [](const std::string& p, std::string& t) { return readAppSettingsText(p, t); };
  const Reader chain = [](const std::string& p, std::string& t) { return readChainFileText(p, t); };
  expectTreatedAsMissing(settings, fifoSettings);
  expectTreatedAsMissing(settings, folderSettings);
  expectTreatedAsMissing(chain, fifoChain);
  expectTreatedAsMissing(chain, folderSettings);

  // A regular file is still read whole.
  const std::string plain = dir + "/settings.txt";
  std::FILE* f = std::fopen(plain.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("tooltips=0\n", f);
  std::fclose(f);
  std::string text;
  EXPECT_TRUE(readAppSettingsText(plain, text));
  EXPECT_EQ(text, "tooltips=0\n");
}

}  // namespace
}  // namespace zd
