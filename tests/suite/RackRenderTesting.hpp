#pragma once
// rack-render end to end: a private folder, sox to make the inputs and read the outputs back,
// and the tool run in that folder. Test fixtures derive from it with their folder's stem.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"

namespace racktest {

class RackRenderFixture : public testing::Test {
 protected:
  explicit RackRenderFixture(std::string stem = "rack-render") : stem_(std::move(stem)) {}

  void SetUp() override {
    if (!zd::test::haveTool("sox")) {
      if (zd::test::inCi()) FAIL() << "sox is missing";
      GTEST_SKIP() << "sox is missing";
    }
    dir_ = zd::test::makeTempFolder(stem_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Runs the tool in the folder; returns its standard output and error.
  std::string run(const std::string& arguments, int& status) const {
    return zd::test::captureCommand("cd '" + dir_ + "' && '" + tool() + "' " + arguments + " 2>&1", &status);
  }
  void sox(const std::string& arguments) const {
    ASSERT_EQ(zd::test::runCommand("cd '" + dir_ + "' && sox " + arguments + " 2>/dev/null"), 0) << arguments;
  }
  // One figure of `sox FILE [trim] -n stats` (e.g. "Pk lev dB", "RMS lev dB") for channel 1.
  double stat(const std::string& file, const std::string& trim, const std::string& name) const {
    const std::string out =
        zd::test::captureCommand("cd '" + dir_ + "' && sox '" + file + "' -n " + trim + " stats 2>&1");
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size()));
    }
    ADD_FAILURE() << name << " not in " << out;
    return 0.0;
  }
  // The RMS level of a stretch given in seconds, or in samples with the "s" suffix sox reads.
  double rmsDb(const std::string& file, double start, double length) const {
    std::ostringstream trim;
    trim << "trim " << start << " " << length;
    return stat(file, trim.str(), "RMS lev dB");
  }
  double rmsDbSamples(const std::string& file, long start, long samples) const {
    return stat(file, "trim " + std::to_string(start) + "s " + std::to_string(samples) + "s", "RMS lev dB");
  }
  std::string bytes(const std::string& file) const {
    std::ifstream in(path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A file's samples (interleaved when stereo), through sox's raw float output.
  std::vector<float> samples(const std::string& file) const {
    sox("'" + file + "' -t f32 '" + file + ".raw'");
    const std::string raw = bytes(file + ".raw");
    std::vector<float> x(raw.size() / sizeof(float));
    if (!x.empty()) std::memcpy(x.data(), raw.data(), x.size() * sizeof(float));
    return x;
  }
  static std::string tool() { return std::string(ZD_TEST_BUILD_DIR) + "/../tools/rack-render"; }

  std::string dir_;

 private:
  std::string stem_;
};

}  // namespace racktest
