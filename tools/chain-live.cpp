// chain-live: plays the fitted vocal chain live under JACK, with the Suite rack as its insert
// as in the plug-in, for developers who want to hear the chain (not a product feature).
//
//   chain-live [index=value ...] [cN=value ...] [symbol=value ...] [--settings FILE] [--connect]
//              [--input FILE] [--output FILE] [--seconds S] [--name NAME]
//
// The chain block and the rack's module parameters as chain-render reads them (a settings
// file holds the same arguments, one a line, # starts a comment), applied before the client
// is activated. Each period is rendered in the engine's 256-frame calls with the owner's side
// of every call, exactly as chain-render renders a file. --connect, --input, --output and
// --seconds as rack-live's. At start it prints the rate, the period, the total latency (the
// engine's reported terms plus the rack's latency, as the plug-in reports it) and the heap
// held after prepare; at the end the callback figures. It never starts a JACK server.
// Exit 0 on success, 1 when no server answers or the output cannot be written, 2 for a bad
// argument or input file.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chain/Engine.hpp"
#include "suite/Rack.hpp"
#include "tools/chain/ChainSetup.hpp"
#include "tools/live/LiveClient.hpp"
#include "tools/live/LiveFiles.hpp"
#include "tools/live/LiveOptions.hpp"
#include "tools/rack/RackSettings.hpp"

namespace {

// Recording without --seconds or --input keeps at most this long.
constexpr double kLongestRecording = 600.0;

struct Options {
  zd::live::Options live;
  std::vector<std::string> settings;  // index=value, cN=value, symbol=value: files first, then the arguments
};

int fail(const std::string& line) { return zd::live::failArgument("chain-live", line); }

bool parseArguments(int argc, char** argv, Options& o, std::string& why) {
  return zd::live::parseArguments(argc, argv, o.live, o.settings,
                                  "chain-live [index=value ...] [cN=value ...] [symbol=value ...] [--settings FILE] "
                                  "[--connect] [--input FILE] [--output FILE] [--seconds S] [--name NAME]",
                                  why);
}

// The plug-in's pair: the chain engine and the rack it runs as its insert.
struct Live {
  zd::chain::Engine engine;
  zd::suite::Rack rack;
  zd::chain::Meters meters;
};

// The period in the engine's calls of at most 256 frames, each with the owner's side.
void render(void* context, float* left, float* right, uint32_t frames) {
  auto* live = static_cast<Live*>(context);
  for (uint32_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<uint32_t>(frames - done, zd::chaintool::kBlock));
    zd::chaintool::renderBlock(live->engine, left + done, right + done, n, live->meters);
    done += static_cast<uint32_t>(n);
  }
}

// Bytes the allocator holds for the program: the arenas in use and the mapped blocks.
double heapMegabytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.live.name = "TESK Chain";
  std::string why;
  if (!parseArguments(argc, argv, o, why)) return fail(why);
  zd::chaintool::ChainSetup setup;
  for (const std::string& s : o.settings) {
    if (!zd::chaintool::applyArgument(s, setup, why)) return fail(why);
  }
  zd::live::LiveFiles files;
  if (!files.open(o.live, why)) return fail(why);

  auto client = std::make_unique<zd::live::LiveClient>("chain-live");
  if (!client->open(o.live.name)) return 1;
  const double fs = client->rate();
  if (!files.inputMatches(fs, why)) {
    client->close();
    return fail(why);
  }

  auto live = std::make_unique<Live>();
  zd::chaintool::prepareChain(live->engine, &live->rack, setup, fs);
  if (!o.live.input.empty()) client->play(files.input);
  if (!o.live.output.empty()) {
    client->record(o.live.seconds > 0.0      ? o.live.seconds
                   : !o.live.input.empty() ? files.input.left.size() / fs
                                           : kLongestRecording);
  }
  if (!client->registerPorts(&render, live.get())) return 1;

  std::printf("rate %.0f, period %u, total latency %d\n", fs, static_cast<unsigned>(client->period()),
              zd::chaintool::reportedLatency(live->engine, &live->rack));
  std::printf("heap held after prepare %.1f MiB\n", heapMegabytes());
  std::fflush(stdout);

  if (!client->start(o.live.connect)) return 1;
  while (client->running(o.live.seconds)) usleep(20000);

  client->finish();
  std::printf("mean callback %.3f of the period, %.3f on the callback thread's CPU clock\n", client->meanShare(),
              client->meanCpuShare());
  if (!o.live.output.empty()) {
    std::string error;
    if (!files.writeOutput(client->recording(), error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
