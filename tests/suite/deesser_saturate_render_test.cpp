// rack-render with the de-esser and the saturate module on sox-made files, read back by sox.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/TestSupport.hpp"

namespace {

const std::string kTool = std::string(ZD_TEST_BUILD_DIR) + "/../tools/rack-render";

// Each test synthesises its input with sox inside a fresh temporary folder, renders it there with
// the tool, then checks either levels measured by sox or the tool's printed text.
class DeEsserAndSaturateRender : public testing::Test {
 protected:
  void SetUp() override {
    if (!zd::test::haveTool("sox")) {
      // On CI a missing sox fails the test, so the coverage cannot vanish unnoticed; elsewhere it
      // only skips.
      if (zd::test::inCi()) FAIL() << "sox is missing";
      GTEST_SKIP() << "sox is missing";
    }
    dir_ = zd::test::makeTempFolder("sibilance-render");
  }
  std::string run(const std::string& arguments, int& status) const {
    return zd::test::captureCommand("cd '" + dir_ + "' && '" + kTool + "' " + arguments + " 2>&1", &status);
  }
  void sox(const std::string& arguments) const {
    // ASSERT_EQ needs a function returning void, so this helper hands back no status.
    ASSERT_EQ(zd::test::runCommand("cd '" + dir_ + "' && sox " + arguments + " 2>/dev/null"), 0) << arguments;
  }
  double rmsDb(const std::string& file, double start, double length) const {
    std::ostringstream trim;
    trim << "trim " << start << " " << length;
    // The stats effect prints to stderr, hence the redirect; -n discards the audio.
    const std::string out =
        zd::test::captureCommand("cd '" + dir_ + "' && sox '" + file + "' -n " + trim.str() + " stats 2>&1");
    const std::string name = "RMS lev dB";
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // stod stops after the first number, which for a stereo file is the overall column, ahead of
      // left and right.
      if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size()));
    }
    ADD_FAILURE() << name << " not in " << out;
    return 0.0;
  }
  std::string dir_;
};

// Three 300 ms bursts of 7 kHz at -12 dBFS with 400 ms between them: "Wide band" at a
// -20 dB threshold and ratio 5 takes each down by the 10 dB range once 20 ms in.
TEST_F(DeEsserAndSaturateRender, DeEsserTakesBurstsDownByTheRange) {
  sox("-n -r 48000 -c 2 -b 32 -e float burst.wav synth 0.3 sine 7000 vol 0.25118864 pad 0.2 0.2");
  // Repeating twice gives three copies of the 0.7 s file.
  sox("burst.wav in.wav repeat 2");
  int status = -1;
  const std::string out = run("in.wav out.wav de_on=1 de_auto=0 de_mode=1 de_thr=-20", status);
  ASSERT_EQ(status, 0) << out;
  for (int k = 0; k < 3; ++k) {
    // For k = 1 the window runs from 0.92 to 1.20 s, ending with the burst that began at 0.9 s.
    const double start = 0.2 + 0.7 * k + 0.02;
    EXPECT_NEAR(rmsDb("out.wav", start, 0.28) - rmsDb("in.wav", start, 0.28), -10.0, 0.5) << "burst " << k;
  }
}

TEST_F(DeEsserAndSaturateRender, SaturateAddsItsLatency) {
  sox("-n -r 48000 -c 1 -b 16 in.wav synth 0.5 sine 300 vol 0.2");
  int status = -1;
  const std::string out = run("in.wav out.wav sat_on=1", status);
  ASSERT_EQ(status, 0) << out;
  // The trailing comma keeps a value such as 390 from matching.
  EXPECT_NE(out.find("rack latency 39,"), std::string::npos) << out;
}

}  // namespace
