// chain-live end to end under a JACK dummy server: the callback renders exactly what
// chain-render renders offline for the same block and rack settings, the audio really leaves
// through the ports, the callback allocates nothing, and the total latency it prints is the
// delay of its output. Also the tool's refusals, each before any client is activated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/Processes.hpp"
#include "support/LiveToolTesting.hpp"
#include "support/TestSupport.hpp"

namespace {

const std::string kTools = std::string(ZD_TEST_BUILD_DIR) + "/../tools/";
const std::string kAllOn = std::string(ZD_FIXTURE_DIR) + "/chain_all_on.txt";
// The chain on with every control that colours the sound at 0, the rack idle.
const std::string kNeutral = "0=1 c1=0 c2=0 c4=0 c5=0 c6=0 c12=0";

// The number after `key` in the printed text; -1 when it is not there.
long printedNumber(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

class ChainLiveTool : public zd::test::LiveToolFixture {
 protected:
  ChainLiveTool() : LiveToolFixture("chain-live") {}
  void makeVoice() const {
    LiveToolFixture::makeVoice("The chain runs live. Every stage plays its part in real time, from the cleanup to the plate.");
  }
  // Runs chain-live to its end on a server; its printed lines. Nothing in its environment
  // keeps libjack from starting a server: the tool itself must not.
  std::string runLive(const std::string& server, const std::string& arguments, int& status) const {
    return zd::test::captureCommand("cd '" + dir_ + "' && JACK_DEFAULT_SERVER='" + server + "' '" + kTools +
                                        "chain-live' " + arguments + " 2>&1 </dev/null",
                                    &status);
  }
};

TEST_F(ChainLiveTool, TheCallbackRendersWhatChainRenderRendersAndTheAudioLeavesThroughThePorts) {
  makeVoice();
  if (HasFatalFailure() || IsSkipped()) return;
  // chain-render takes the settings file's lines as its arguments.
  int status = -1;
  const std::string rendered = zd::test::captureWithin(
      "cd '" + dir_ + "' && '" + kTools + "chain-render' voice.wav offline.wav $(grep -v '^#' '" + kAllOn + "') 2>&1",
      std::chrono::minutes(5), &status);
  ASSERT_EQ(status, 0) << rendered;
  // The delay the offline render's output has after its last block.
  const long latency = printedNumber(rendered, "total latency ");
  ASSERT_GT(latency, 1397) << rendered;  // the spectral repair and the de-clip add theirs
  const std::vector<float> offline = samples("offline.wav");
  ASSERT_EQ(offline.size(), 2u * 6u * 48000u);

  // Every wait below is bounded; this bound on their sum stays under the test's own timeout,
  // so a run that crawls ends with the period it reached rather than with nothing said.
  const auto started = std::chrono::steady_clock::now();
  for (int period : {32, 64, 128, 256, 512, 1024}) {
    SCOPED_TRACE("period " + std::to_string(period));
    ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(6)) << "the runs take too long";
    const std::string server = "tesk-chain-live-" + std::to_string(getpid()) + "-" + std::to_string(period);
    zd::test::DummyJack jack(server, dir_, period);
    if (!jack.up) {
      if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readFile(jack.log);
      GTEST_SKIP() << "the JACK dummy server did not start here";
    }
    const zd::test::Env env = {{"JACK_DEFAULT_SERVER", server}, {"JACK_NO_START_SERVER", "1"}};
    const std::string live = "live" + std::to_string(period) + ".wav";
    const std::string rec = "rec" + std::to_string(period) + ".wav";
    const std::string log = path("live" + std::to_string(period) + ".log");
    const pid_t tool = zd::test::spawn({kTools + "chain-live", "--input", path("voice.wav"), "--output", path(live),
                                        "--seconds", "6", "--settings", kAllOn},
                                       env, log);
    // Once the tool's ports exist, jack_rec takes three seconds of them.
    ASSERT_TRUE(zd::test::waitUntil(
        [&] { return zd::test::jackPorts(server).find("TESK Chain:out_right") != std::string::npos; }))
        << zd::test::readFile(log);
    const std::string jackRec = zd::test::captureCommand("command -v jack_rec");
    const pid_t recorder = zd::test::spawn({jackRec.substr(0, jackRec.find('\n')), "-f", path(rec), "-d", "3", "-b",
                                            "32", "TESK Chain:out_left", "TESK Chain:out_right"},
                                           env, path(rec + ".log"));
    EXPECT_EQ(zd::test::waitFor(recorder, std::chrono::seconds(60)), 0) << zd::test::readFile(path(rec + ".log"));
    ASSERT_EQ(zd::test::waitFor(tool, std::chrono::seconds(60)), 0) << zd::test::readFile(log);
    const std::string printed = zd::test::readFile(log);
    // The latency reported before the run is the one the render leaves in effect.
    EXPECT_NE(printed.find("rate 48000, period " + std::to_string(period) + ", total latency " +
                           std::to_string(latency) + "\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("allocations in the callback 0\n"), std::string::npos) << printed;
    std::printf("chain-live at period %d: %s", period, printed.substr(printed.find("heap")).c_str());
    std::fflush(stdout);  // a run that stops later still shows how far it came

    // Bit for bit over the offline render's length, whatever the period: calls of the period or
    // of 256 frames, the effect sends moved at the same frames.
    const std::vector<float> played = samples(live);
    ASSERT_GE(played.size(), offline.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < offline.size(); ++i) differing += played[i] != offline[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);

    // The recording is a stretch of the same stream; without xruns it follows it to its end.
    // With xruns (a loaded machine missed deadlines) what the ports held in the missed cycles
    // is not the stream, so only the figures are printed.
    const std::vector<float> heard = samples(rec);
    ASSERT_GT(heard.size(), 2u * 48000u);
    const zd::test::Follow f = zd::test::follow(played, heard);
    std::printf("  the recording: %zu samples from %zu follow the stream, %zu jumps\n", f.matched, f.first, f.jumps);
    std::fflush(stdout);
    if (printed.find("xruns 0,") == std::string::npos) continue;
    ASSERT_LT(f.first + 4800, heard.size()) << "the recording is silent";
    ASSERT_TRUE(f.found) << "the recording matches no stretch of the stream";
    EXPECT_EQ(f.jumps, 0u);
    EXPECT_EQ(f.matched, f.compared);
    EXPECT_GE(f.matched, 2u * 48000u);
  }
}

// The total latency printed is the plug-in's reported latency for the same parameters (the
// chain's terms plus the rack's); with the neutral chain and the rack idle the output is the
// input delayed by exactly that many frames.
TEST_F(ChainLiveTool, PrintsThePluginsLatencyAndTheNeutralChainOnlyDelays) {
  const std::string server = "tesk-chain-live-neutral-" + std::to_string(getpid());
  zd::test::DummyJack jack(server, dir_);
  if (!jack.up) {
    if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readFile(jack.log);
    GTEST_SKIP() << "the JACK dummy server did not start here";
  }
  shell("sox -n -r 48000 -c 2 -b 32 -e float noise.wav synth 2 pinknoise vol 0.2");
  const std::vector<float> in = samples("noise.wav");
  ASSERT_EQ(in.size(), 2u * 2u * 48000u);

  struct Case {
    std::string arguments;
    long latency;
  };
  const std::vector<Case> cases = {
      {"0=1", 1397},
      {kNeutral, 1397},  // limiter 48, cleanup 72, de-esser 38, rider 1200, saturator filters 39
      {"0=1 suite_on=1 sat_on=1 tune_on=1", 1397 + 39 + 1920},  // and the rack's saturator and pitch lookahead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    int status = -1;
    const std::string printed =
        runLive(server, "--input noise.wav --output out.wav --seconds 2 " + c.arguments, status);
    ASSERT_EQ(status, 0) << printed;
    EXPECT_EQ(printedNumber(printed, "total latency "), c.latency) << printed;
    EXPECT_NE(printed.find("allocations in the callback 0\n"), std::string::npos) << printed;
    if (c.arguments != kNeutral) continue;
    const std::vector<float> out = samples("out.wav");
    ASSERT_GE(out.size(), in.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float expected = i >= 2 * 1397 ? in[i - 2 * 1397] : 0.0f;  // interleaved frames
      differing += out[i] != expected ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
  }
}

// SIGINT and SIGTERM end a run without --seconds: the client deactivated, the figures printed
// and the recording written.
TEST_F(ChainLiveTool, StopsCleanlyOnASignalAndWritesTheRecording) {
  const std::string server = "tesk-chain-live-signal-" + std::to_string(getpid());
  zd::test::DummyJack jack(server, dir_);
  if (!jack.up) {
    if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readFile(jack.log);
    GTEST_SKIP() << "the JACK dummy server did not start here";
  }
  shell("sox -n -r 48000 -c 2 -b 32 -e float tone.wav synth 30 sine 440 vol 0.5");
  const zd::test::Env env = {{"JACK_DEFAULT_SERVER", server}};
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    const std::string out = "out" + std::to_string(sig) + ".wav";
    const std::string log = path("signal" + std::to_string(sig) + ".log");
    const pid_t tool =
        zd::test::spawn({kTools + "chain-live", "--input", path("tone.wav"), "--output", path(out), "0=1"}, env, log);
    // Its ports exist (a signal from here on stops it cleanly) and it has most likely played
    // a while.
    ASSERT_TRUE(zd::test::waitUntil(
        [&] { return zd::test::jackPorts(server).find("TESK Chain:out_right") != std::string::npos; }))
        << zd::test::readFile(log);
    usleep(500000);
    ASSERT_EQ(kill(tool, sig), 0);
    ASSERT_EQ(zd::test::waitFor(tool, std::chrono::seconds(60)), 0) << zd::test::readFile(log);
    const std::string printed = zd::test::readFile(log);
    const long callbacks = printedNumber(printed, "callbacks ");
    ASSERT_GE(callbacks, 0) << printed;
    // Every period played is in the file, and nothing more.
    const std::vector<float> s = samples(out);
    EXPECT_EQ(s.size(), 2u * 256u * static_cast<std::size_t>(callbacks)) << printed;
    EXPECT_EQ(zd::test::jackPorts(server).find("TESK Chain"), std::string::npos) << "the client is still there";
  }
}

TEST_F(ChainLiveTool, RefusesBadSettingsAndInputBeforeActivatingAndNeverStartsAServer) {
  shell("sox -n -r 44100 -c 1 -b 16 at44k.wav synth 0.5 sine 440");
  struct Case {
    std::string arguments;
    int exitCode;
    std::string line;
  };
  // With no server: a bad argument is told first (2); a good one finds no server (1).
  const std::string none = "tesk-chain-live-none-" + std::to_string(getpid());
  const std::vector<Case> withoutServer = {
      {"683=1", 2, "chain-live: neither a settings index, a control nor a module parameter: 683\n"},
      {"c13=1", 2, "chain-live: neither a settings index, a control nor a module parameter: c13\n"},
      {"no_such_symbol=1", 2, "chain-live: neither a settings index, a control nor a module parameter: no_such_symbol\n"},
      {"0=on", 2, "chain-live: value does not parse: 0=on\n"},
      {"lev_on=", 2, "chain-live: value does not parse: lev_on=\n"},
      {"--seconds 0", 2, "chain-live: --seconds takes a duration above 0: 0\n"},
      {"--input missing.wav", 2, ""},
      {"--input at44k.wav --output at44k.wav", 2, ""},
      {"0=1 --seconds 1", 1, "chain-live: no JACK server answered; start one, for example jackd -d alsa\n"},
  };
  for (const Case& c : withoutServer) {
    int status = -1;
    const std::string out = runLive(none, c.arguments, status);
    EXPECT_EQ(status, c.exitCode) << c.arguments << ": " << out;
    if (c.line.empty()) {
      EXPECT_EQ(out.rfind("chain-live: ", 0), 0u) << out;
      EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // one line
    } else {
      EXPECT_EQ(out, c.line) << c.arguments;
    }
  }
  EXPECT_EQ(zd::test::jackPorts(none), "")
      << "a server was started";

  // With a server at 48 kHz, a 44.1 kHz input is refused before activation.
  const std::string server = "tesk-chain-live-refusals-" + std::to_string(getpid());
  zd::test::DummyJack jack(server, dir_);
  if (!jack.up) {
    if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readFile(jack.log);
    GTEST_SKIP() << "the JACK dummy server did not start here";
  }
  int status = -1;
  const std::string out = runLive(server, "--input at44k.wav --seconds 1", status);
  EXPECT_EQ(status, 2) << out;
  // JACK itself may add lines of its own about the client on a loaded machine.
  EXPECT_NE(out.find("chain-live: at44k.wav is at 44100 Hz; the server runs at 48000 Hz\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("callbacks"), std::string::npos) << "the client was activated: " << out;
}

}  // namespace
