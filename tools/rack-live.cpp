// rack-live: plays the Suite rack live under JACK, exactly as the chain engine drives it with
// the chain off, for developers who want to hear the rack (not a product feature).
//
//   rack-live [symbol=value ...] [--settings FILE] [--connect] [--input FILE] [--output FILE]
//             [--seconds S] [--name NAME]
//
// Settings as rack-render: the module rows' defaults, then the file, then the arguments, each
// value normalised as the plug-in does, applied before the client is activated. While it runs,
// each symbol=value line on standard input changes the running configuration. --connect joins
// the physical capture ports to the inputs and the outputs to the physical playback ports;
// --input plays a file (at the server's rate) in place of the input ports; --output records
// what the rack produced and writes it (32-bit float WAV) at exit; --seconds stops after that
// long, otherwise SIGINT or SIGTERM stops it. It never starts a JACK server.
// Exit 0 on success, 1 when no server answers or the output cannot be written, 2 for a bad
// argument or input file.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chain/Engine.hpp"
#include "chain/dynamics/OutputLimiter.hpp"
#include "suite/ParamHandOver.hpp"
#include "suite/RackDriver.hpp"
#include "tools/live/LiveClient.hpp"
#include "tools/live/LiveFiles.hpp"
#include "tools/live/LiveOptions.hpp"
#include "tools/rack/RackSettings.hpp"

namespace {

// Recording without --seconds or --input keeps at most this long.
constexpr double kLongestRecording = 600.0;

struct Options {
  zd::live::Options live;
  std::vector<std::string> settings;  // symbol=value, files first, then the arguments
};

int fail(const std::string& line) { return zd::live::failArgument("rack-live", line); }

bool parseArguments(int argc, char** argv, Options& o, std::string& why) {
  return zd::live::parseArguments(argc, argv, o.live, o.settings,
                                  "rack-live [symbol=value ...] [--settings FILE] [--connect] [--input FILE] "
                                  "[--output FILE] [--seconds S] [--name NAME]",
                                  why);
}

// Everything the render touches, prepared before activation.
struct Live {
  zd::chain::OutputLimiter stage;
  zd::suite::Rack rack;
  zd::suite::RackDriver driver;
  zd::suite::ParamHandOver handOver;
  std::atomic<long> changesApplied{0};
};

// The period in the rack's 256-frame calls; a new configuration lands between two calls.
void render(void* context, float* left, float* right, uint32_t frames) {
  auto* live = static_cast<Live*>(context);
  for (uint32_t done = 0; done < frames;) {
    if (const zd::suite::ParamBlock* block = live->handOver.take()) {
      live->rack.setParameters(*block);
      live->changesApplied.fetch_add(1);
    }
    const uint32_t n = std::min<uint32_t>(frames - done, zd::suite::kMaxBlockFrames);
    live->driver.process(left + done, right + done, static_cast<int64_t>(n));
    done += n;
  }
}

// Reads what is waiting on standard input into `pending`; complete lines go to `lines`.
// False at end of input.
bool readInputLines(std::string& pending, std::vector<std::string>& lines) {
  char chunk[4096];
  const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
  if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
  pending.append(chunk, static_cast<std::size_t>(n));
  for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
    lines.push_back(pending.substr(0, nl));
    pending.erase(0, nl + 1);
  }
  return true;
}

std::string trimmed(const std::string& line) {
  std::string s = line.substr(0, line.find('#'));
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.live.name = "TESK Rack";
  std::string why;
  if (!parseArguments(argc, argv, o, why)) return fail(why);
  zd::suite::ParamBlock running = zd::suite::ParamBlock::defaults();
  for (const std::string& s : o.settings) {
    if (!zd::racktool::applySetting(s, running, why)) return fail(why);
  }
  zd::live::LiveFiles files;
  if (!files.open(o.live, why)) return fail(why);

  auto client = std::make_unique<zd::live::LiveClient>("rack-live");
  if (!client->open(o.live.name)) return 1;
  const double fs = client->rate();
  if (!files.inputMatches(fs, why)) {
    client->close();
    return fail(why);
  }

  // Prepared as the plug-in prepares its rack: the engine's figures at the server's rate.
  auto live = std::make_unique<Live>();
  zd::chain::Engine engine;
  engine.prepare(fs);
  const int lookahead = engine.fixedDelay();
  const int limiterLookahead = engine.fixedDelayRemainder();
  live->stage.prepare(2, fs, -1.0f);
  live->rack.prepare(fs, lookahead, limiterLookahead);
  live->rack.setParameters(running);
  live->driver.prepare(live->rack, live->stage, fs, lookahead, limiterLookahead);

  if (!o.live.input.empty()) client->play(files.input);
  if (!o.live.output.empty()) {
    client->record(o.live.seconds > 0.0      ? o.live.seconds
                   : !o.live.input.empty() ? files.input.left.size() / fs
                                           : kLongestRecording);
  }
  if (!client->registerPorts(&render, live.get())) return 1;

  std::printf("rate %.0f, period %u, rack latency %d, total delay %d\n", fs, static_cast<unsigned>(client->period()),
              live->rack.latency(), live->driver.totalDelay());
  std::fflush(stdout);

  if (!client->start(o.live.connect)) return 1;

  bool inputOpen = true;
  std::string pending;
  uint64_t sequence = 0;
  while (client->running(o.live.seconds)) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (!inputOpen || poll(&p, 1, 20) <= 0 || (p.revents & (POLLIN | POLLHUP)) == 0) {
      if (!inputOpen) usleep(20000);
      continue;
    }
    std::vector<std::string> lines;
    inputOpen = readInputLines(pending, lines);
    for (const std::string& raw : lines) {
      const std::string line = trimmed(raw);
      if (line.empty()) continue;
      zd::suite::ParamBlock next = running;
      if (!zd::racktool::applySetting(line, next, why)) {
        std::fprintf(stderr, "rack-live: %s (ignored)\n", why.c_str());
        continue;
      }
      running = next;
      live->handOver.post(running, ++sequence);
    }
  }

  client->finish();
  if (!o.live.output.empty()) {
    std::string error;
    if (!files.writeOutput(client->recording(), error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
