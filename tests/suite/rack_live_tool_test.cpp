// rack-live end to end under a JACK dummy server: the callback renders exactly what rack-render
// renders offline for the same settings, the audio really leaves through the ports, and the
// callback allocates nothing. Also the tool's refusals, each before any client is activated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/LiveToolTesting.hpp"
#include "support/Processes.hpp"
#include "support/TestSupport.hpp"

namespace {

const std::string kBuild = std::string(ZD_TEST_BUILD_DIR) + "/../tools/";
const std::string kAllOn = std::string(ZD_FIXTURE_DIR) + "/rack_all_on.txt";

class RackLiveTool : public zd::test::LiveToolFixture {
 protected:
  RackLiveTool() : LiveToolFixture("rack-live") {}
  void makeVoice() const {
    LiveToolFixture::makeVoice("The rack runs live. Every module plays its part in real time, from the gate to the limiter.");
  }
};

TEST_F(RackLiveTool, TheCallbackRendersWhatTheOfflineDriverRendersAndTheAudioLeavesThroughThePorts) {
  makeVoice();
  if (HasFatalFailure() || IsSkipped()) return;
  shell("'" + kBuild + "rack-render' --raw voice.wav offline.wav --settings '" + kAllOn + "'");
  const std::vector<float> offline = samples("offline.wav");
  ASSERT_EQ(offline.size(), 2u * 6u * 48000u);

  for (int period : {256, 512}) {
    SCOPED_TRACE("period " + std::to_string(period));
    const std::string server = "tesk-rack-live-" + std::to_string(getpid()) + "-" + std::to_string(period);
    zd::test::DummyJack jack(server, dir_, period);
    if (!jack.up) {
      if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readFile(jack.log);
      GTEST_SKIP() << "the JACK dummy server did not start here";
    }
    const zd::test::Env env = {{"JACK_DEFAULT_SERVER", server}, {"JACK_NO_START_SERVER", "1"}};
    const std::string live = "live" + std::to_string(period) + ".wav";
    const std::string rec = "rec" + std::to_string(period) + ".wav";
    const std::string log = path("live" + std::to_string(period) + ".log");
    const pid_t tool = zd::test::spawn({kBuild + "rack-live", "--input", path("voice.wav"), "--output", path(live),
                                        "--seconds", "6", "--settings", kAllOn},
                                       env, log);
    // Once the tool's ports exist, jack_rec takes three seconds of them.
    ASSERT_TRUE(zd::test::waitUntil(
        [&] { return zd::test::jackPorts(server).find("TESK Rack:out_right") != std::string::npos; }))
        << zd::test::readFile(log);
    const pid_t recorder = zd::test::spawn({zd::test::captureCommand("command -v jack_rec").substr(
                                                0, zd::test::captureCommand("command -v jack_rec").find('\n')),
                                            "-f", path(rec), "-d", "3", "-b", "32", "TESK Rack:out_left",
                                            "TESK Rack:out_right"},
                                           env, path(rec + ".log"));
    EXPECT_EQ(zd::test::waitFor(recorder, std::chrono::seconds(60)), 0) << zd::test::readFile(path(rec + ".log"));
    ASSERT_EQ(zd::test::waitFor(tool, std::chrono::seconds(60)), 0) << zd::test::readFile(log);
    const std::string printed = zd::test::readFile(log);
    EXPECT_NE(printed.find("rate 48000, period " + std::to_string(period) + ", rack latency 1959, total delay 3356"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("allocations in the callback 0\n"), std::string::npos) << printed;
    std::printf("rack-live at period %d: %s", period, printed.substr(printed.find("callbacks")).c_str());

    // Bit for bit over the offline render's length: the same 256-frame calls.
    const std::vector<float> played = samples(live);
    ASSERT_GE(played.size(), offline.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < offline.size(); ++i) differing += played[i] != offline[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);

    // With missed deadlines (a loaded machine) what the ports held in the missed cycles is not
    // the stream, so the recording proves nothing then; the file the callback wrote still does.
    if (printed.find("xruns 0,") == std::string::npos) {
      std::printf("  xruns: the recording is not compared\n");
      continue;
    }
    // The recording is a stretch of the same stream: from its first clearly audible sample it
    // follows the stream to its end.
    const std::vector<float> heard = samples(rec);
    ASSERT_GT(heard.size(), 2u * 48000u);
    const zd::test::Follow f = zd::test::follow(played, heard);
    ASSERT_LT(f.first + 4800, heard.size()) << "the recording is silent";
    ASSERT_TRUE(f.found) << "the recording matches no stretch of the stream";
    std::printf("  the recording: %zu samples from %zu follow the stream, %zu jumps\n", f.matched, f.first, f.jumps);
    EXPECT_EQ(f.jumps, 0u);
    EXPECT_EQ(f.matched, f.compared);
    EXPECT_GE(f.matched, 2u * 48000u);
  }
}

TEST_F(RackLiveTool, RefusesBadSettingsAndInputBeforeActivatingAndNeverStartsAServer) {
  shell("sox -n -r 44100 -c 1 -b 16 at44k.wav synth 0.5 sine 440");
  const std::string server = "tesk-rack-live-refusals-" + std::to_string(getpid());
  struct Case {
    std::string arguments;
    int exitCode;
    std::string line;
  };
  // With no server: a bad argument is told first (2); a good one finds no server (1).
  const std::string none = "JACK_DEFAULT_SERVER='tesk-rack-live-none-" + std::to_string(getpid()) + "' ";
  const std::vector<Case> withoutServer = {
      {"no_such_symbol=1", 2, "rack-live: unknown module parameter: no_such_symbol\n"},
      {"gate_on=maybe", 2, "rack-live: value does not parse: gate_on=maybe\n"},
      {"--seconds -1", 2, "rack-live: --seconds takes a duration above 0: -1\n"},
      {"--input missing.wav", 2, ""},
      {"gate_on=1 --seconds 1", 1, "rack-live: no JACK server answered; start one, for example jackd -d alsa\n"},
  };
  for (const Case& c : withoutServer) {
    int status = -1;
    const std::string out = zd::test::captureCommand(
        "cd '" + dir_ + "' && " + none + "'" + kBuild + "rack-live' " + c.arguments + " 2>&1 </dev/null", &status);
    EXPECT_EQ(status, c.exitCode) << c.arguments << ": " << out;
    if (c.line.empty()) {
      EXPECT_EQ(out.rfind("rack-live: ", 0), 0u) << out;
    } else {
      EXPECT_EQ(out, c.line) << c.arguments;
    }
  }
  EXPECT_EQ(zd::test::captureWithin("JACK_NO_START_SERVER=1 " + none + "jack_lsp 2>/dev/null", std::chrono::seconds(10)),
            "")
      << "a server was started";

  // With a server at 48 kHz, a 44.1 kHz input is refused before activation.
  zd::test::DummyJack jack(server, dir_);
  if (!jack.up) {
    if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readFile(jack.log);
    GTEST_SKIP() << "the JACK dummy server did not start here";
  }
  int status = -1;
  const std::string out =
      zd::test::captureCommand("cd '" + dir_ + "' && JACK_DEFAULT_SERVER='" + server + "' '" + kBuild +
                                   "rack-live' --input at44k.wav --seconds 1 2>&1 </dev/null",
                               &status);
  EXPECT_EQ(status, 2) << out;
  // JACK itself may add lines of its own about the client on a loaded machine.
  EXPECT_NE(out.find("rack-live: at44k.wav is at 44100 Hz; the server runs at 48000 Hz\n"), std::string::npos) << out;
}

// A bad line on standard input is reported and ignored; a good one changes the running rack.
TEST_F(RackLiveTool, LinesOnStandardInputChangeTheRunningRack) {
  const std::string server = "tesk-rack-live-stdin-" + std::to_string(getpid());
  zd::test::DummyJack jack(server, dir_);
  if (!jack.up) {
    if (zd::test::inCi()) FAIL() << "the JACK dummy server did not start: " << zd::test::readFile(jack.log);
    GTEST_SKIP() << "the JACK dummy server did not start here";
  }
  shell("sox -n -r 48000 -c 2 -b 32 -e float tone.wav synth 8 sine 440 vol 0.5");
  // A second after the tool says it starts, a bad line and then the limiter's ceiling at
  // -12 dB: the start of the take keeps the old ceiling, its end has the new one (the wide
  // margin only absorbs a slow start on a loaded machine; the wait for the start gives up after
  // a minute, so a tool that never starts fails the test instead of hanging it).
  int status = -1;
  const std::string out = zd::test::captureCommand(
      "cd '" + dir_ + "' && (for i in $(seq 3000); do grep -q '^rate' live.log 2>/dev/null && break; sleep 0.02; "
      "done; sleep 1; echo 'lim_ceil=oops'; echo 'lim_ceil=-12') | JACK_DEFAULT_SERVER='" + server + "' '" + kBuild +
          "rack-live' --input tone.wav --output out.wav --seconds 8 suite_on=1 lim_on=1 >live.log 2>&1; "
          "status=$?; cat live.log; exit $status",
      &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rack-live: value does not parse: lim_ceil=oops (ignored)"), std::string::npos) << out;
  const std::vector<float> s = samples("out.wav");
  ASSERT_GE(s.size(), 2u * 8u * 48000u);
  auto peak = [&](double from, double to) {
    float p = 0.0f;
    for (auto i = static_cast<std::size_t>(2 * from * 48000); i < static_cast<std::size_t>(2 * to * 48000); ++i)
      p = std::max(p, std::fabs(s[i]));
    return 20.0 * std::log10(std::max(p, 1e-9f));
  };
  EXPECT_GT(peak(0.3, 0.9), -7.0);
  EXPECT_LT(peak(7.2, 7.9), -11.5);
}

}  // namespace
