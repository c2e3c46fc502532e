#pragma once
// Helpers shared by every test executable.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace zd::test {

// The private data folder made for this test run (TESK_DATA_DIR points at it).
const std::string& dataFolder();

// A fresh empty folder inside the run's private folder.
std::string makeTempFolder(const std::string& stem);

// The names in `dir` that hold `fragment` (a writer's ".tesk-part", say), in folder order.
std::vector<std::string> namesContaining(const std::string& dir, const char* fragment);

// True when the program is found on PATH.
bool haveTool(const std::string& program);

// True when running under CI (CI=true): a missing outside tool is then a failure.
bool inCi();

// A path quoted for the shell (the tests' own folders hold no single quote).
inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Runs a shell command and returns its exit status (-1 when it could not run).
int runCommand(const std::string& command);

// Runs a shell command and returns what it printed on standard output.
std::string captureCommand(const std::string& command, int* status = nullptr);

// Polls `done` every millisecond until it holds or `limit` has passed; true when it held.
// The default limit is far beyond any wait a test means: it only ends a wait that will never
// be met, so a slow or loaded machine makes a test slower, never failed.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace zd::test

// Skips the current test when an outside tool is missing, except under CI,
// where a missing tool fails the test.
#define ZD_REQUIRE_TOOL(program)                                                   \
  do {                                                                            \
    if (!::zd::test::haveTool(program)) {                                          \
      if (::zd::test::inCi()) {                                                   \
        FAIL() << "required tool missing: " << (program);                          \
      } else {                                                                    \
        GTEST_SKIP() << "tool not installed: " << (program);                      \
      }                                                                           \
    }                                                                             \
  } while (0)
