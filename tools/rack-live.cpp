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
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "chain/Engine.hpp"
#include "chain/OutputLimiter.hpp"
#include "dsp/DenormalGuard.hpp"
#include "host/FilePanel.hpp"
#include "host/jack/JackApi.hpp"
#include "suite/ParamHandOver.hpp"
#include "suite/RackDriver.hpp"
#include "tools/rack/RackSettings.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

// Allocations made on the callback thread are counted: the callback must make none.
namespace {
thread_local bool tlOnCallback = false;
std::atomic<long> callbackAllocations{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (tlOnCallback) callbackAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (tlOnCallback) callbackAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr const char* kNoServer = "rack-live: no JACK server answered; start one, for example jackd -d alsa";
// Recording without --seconds or --input keeps at most this long.
constexpr double kLongestRecording = 600.0;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

struct Options {
  std::vector<std::string> settings;  // symbol=value, files first, then the arguments
  std::string input;
  std::string output;
  std::string name = "TESK Rack";
  double seconds = 0.0;  // 0: until a signal
  bool connect = false;
};

int fail(const std::string& line) {
  std::fprintf(stderr, "rack-live: %s\n", line.c_str());
  return 2;
}

bool parseArguments(int argc, char** argv, Options& o, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        why = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--connect") {
      o.connect = true;
    } else if (a == "--settings") {
      const char* v = value("--settings");
      if (v == nullptr) return false;
      if (!zd::racktool::readSettingsFile(v, o.settings)) {
        why = std::string("cannot read the settings file ") + v;
        return false;
      }
    } else if (a == "--input" || a == "--output" || a == "--name") {
      const char* v = value(a.c_str());
      if (v == nullptr) return false;
      if (*v == '\0') {
        why = a + " needs a value";
        return false;
      }
      (a == "--input" ? o.input : a == "--output" ? o.output : o.name) = v;
    } else if (a == "--seconds") {
      const char* v = value("--seconds");
      if (v == nullptr) return false;
      char* end = nullptr;
      errno = 0;
      const double s = std::strtod(v, &end);
      if (errno != 0 || end == v || *end != '\0' || !(s > 0.0) || s > 86400.0) {
        why = std::string("--seconds takes a duration above 0: ") + v;
        return false;
      }
      o.seconds = s;
    } else if (a.find('=') != std::string::npos && a[0] != '-') {
      o.settings.push_back(a);
    } else {
      why = "unknown argument " + a +
            " (usage: rack-live [symbol=value ...] [--settings FILE] [--connect] [--input FILE] [--output FILE] "
            "[--seconds S] [--name NAME])";
      return false;
    }
  }
  return true;
}

double secondsNow() noexcept {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Everything the process callback touches, prepared before activation.
struct Live {
  zd::jack::JackApi api;
  jack_client_t* client = nullptr;
  jack_port_t* in[2] = {nullptr, nullptr};
  jack_port_t* out[2] = {nullptr, nullptr};
  double rate = 48000.0;

  zd::chain::OutputLimiter stage;
  zd::suite::Rack rack;
  zd::suite::RackDriver driver;
  zd::suite::ParamHandOver handOver;

  // --input: played from the first callback on, silence after its end.
  const float* inputLeft = nullptr;
  const float* inputRight = nullptr;
  int64_t inputFrames = 0;
  // --output: what the rack produced, up to the capacity.
  std::vector<float> recordLeft, recordRight;
  int64_t recorded = 0;

  int64_t played = 0;  // frames the callback produced
  std::atomic<int64_t> playedFrames{0};
  std::atomic<long> callbacks{0};
  std::atomic<long> xruns{0};
  std::atomic<long> changesApplied{0};
  double worstShare = 0.0;  // callback thread; read after deactivation
};

int xrun(void* arg) {
  static_cast<Live*>(arg)->xruns.fetch_add(1);
  return 0;
}

int process(jack_nframes_t frames, void* arg) {
  auto* live = static_cast<Live*>(arg);
  tlOnCallback = true;
  const double started = secondsNow();
  zd::DenormalGuard guard;
  float* outL = static_cast<float*>(live->api.portGetBuffer(live->out[0], frames));
  float* outR = static_cast<float*>(live->api.portGetBuffer(live->out[1], frames));
  const float* inL = static_cast<const float*>(live->api.portGetBuffer(live->in[0], frames));
  const float* inR = static_cast<const float*>(live->api.portGetBuffer(live->in[1], frames));
  for (jack_nframes_t i = 0; i < frames; ++i) {
    const int64_t at = live->played + i;
    if (live->inputLeft != nullptr) {
      const bool inside = at < live->inputFrames;
      outL[i] = inside ? live->inputLeft[at] : 0.0f;
      outR[i] = inside ? live->inputRight[at] : 0.0f;
    } else {
      outL[i] = inL[i];
      outR[i] = inR[i];
    }
  }
  // The period in the rack's 256-frame calls; a new configuration lands between two calls.
  for (jack_nframes_t done = 0; done < frames;) {
    if (const zd::suite::ParamBlock* block = live->handOver.take()) {
      live->rack.setParameters(*block);
      live->changesApplied.fetch_add(1);
    }
    const jack_nframes_t n = std::min<jack_nframes_t>(frames - done, zd::suite::kMaxBlockFrames);
    live->driver.process(outL + done, outR + done, n);
    done += n;
  }
  const int64_t room = static_cast<int64_t>(live->recordLeft.size()) - live->recorded;
  const int64_t keep = std::min<int64_t>(room, frames);
  for (int64_t i = 0; i < keep; ++i) {
    live->recordLeft[static_cast<std::size_t>(live->recorded + i)] = outL[i];
    live->recordRight[static_cast<std::size_t>(live->recorded + i)] = outR[i];
  }
  live->recorded += keep;
  live->played += frames;
  live->playedFrames.store(live->played);
  live->callbacks.fetch_add(1);
  const double share = (secondsNow() - started) * live->rate / static_cast<double>(frames);
  if (share > live->worstShare) live->worstShare = share;
  tlOnCallback = false;
  return 0;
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
  std::string why;
  if (!parseArguments(argc, argv, o, why)) return fail(why);
  zd::suite::ParamBlock running = zd::suite::ParamBlock::defaults();
  for (const std::string& s : o.settings) {
    if (!zd::racktool::applySetting(s, running, why)) return fail(why);
  }

  zd::AudioBuffer input;
  zd::AudioFileInfo inputInfo;
  if (!o.input.empty()) {
    std::string error;
    if (!zd::readAudioFile(o.input, input, inputInfo, error, nullptr, 1200.0)) return fail(o.input + ": " + error);
  }
  if (!o.output.empty()) {
    o.output = DISTRHO::pathWithExtension(o.output, ".wav", {"wav", "wave"});
    if (!o.input.empty() && zd::isSameFile(o.input, o.output)) return fail(zd::zuzo::texts::kSourceNeverOverwritten);
  }

  auto live = std::make_unique<Live>();
  if (!live->api.load() || (live->client = live->api.openClient(o.name.c_str())) == nullptr) {
    std::fprintf(stderr, "%s\n", kNoServer);
    return 1;
  }
  live->rate = live->api.getSampleRate(live->client);
  const double fs = live->rate;
  if (!o.input.empty() && input.sampleRate != fs) {
    live->api.clientClose(live->client);
    return fail(o.input + " is at " + std::to_string(static_cast<long>(input.sampleRate)) +
                " Hz; the server runs at " + std::to_string(static_cast<long>(fs)) + " Hz");
  }

  // Prepared as the plug-in prepares its rack: the engine's figures at the server's rate.
  zd::chain::Engine engine;
  engine.prepare(fs);
  const int lookahead = engine.fixedDelay();
  const int limiterLookahead = engine.fixedDelayRemainder();
  live->stage.prepare(2, fs, -1.0f);
  live->rack.prepare(fs, lookahead, limiterLookahead);
  live->rack.setParameters(running);
  live->driver.prepare(live->rack, live->stage, fs, lookahead, limiterLookahead);

  if (!o.input.empty()) {
    live->inputLeft = input.left.data();
    live->inputRight = input.channels == 2 ? input.right.data() : input.left.data();
    live->inputFrames = static_cast<int64_t>(input.left.size());
  }
  if (!o.output.empty()) {
    const double longest = o.seconds > 0.0 ? o.seconds : !o.input.empty() ? input.left.size() / fs : kLongestRecording;
    const auto capacity = static_cast<std::size_t>(longest * fs) + live->api.getBufferSize(live->client);
    live->recordLeft.assign(capacity, 0.0f);
    live->recordRight.assign(capacity, 0.0f);
  }

  const char* names[4] = {"in_left", "in_right", "out_left", "out_right"};
  for (int c = 0; c < 2; ++c) {
    live->in[c] = live->api.portRegister(live->client, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    live->out[c] = live->api.portRegister(live->client, names[2 + c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  }
  if (live->in[0] == nullptr || live->in[1] == nullptr || live->out[0] == nullptr || live->out[1] == nullptr ||
      live->api.setProcessCallback(live->client, &process, live.get()) != 0) {
    std::fprintf(stderr, "rack-live: JACK refused the client's ports\n");
    live->api.clientClose(live->client);
    return 1;
  }
  if (live->api.setXrunCallback) live->api.setXrunCallback(live->client, &xrun, live.get());

  std::printf("rate %.0f, period %u, rack latency %d, total delay %d\n", fs,
              static_cast<unsigned>(live->api.getBufferSize(live->client)), live->rack.latency(),
              live->driver.totalDelay());
  std::fflush(stdout);

  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
  if (live->api.activate(live->client) != 0) {
    std::fprintf(stderr, "rack-live: JACK did not activate the client\n");
    live->api.clientClose(live->client);
    return 1;
  }
  if (o.connect) {
    live->api.connectPhysical(live->client, live->in, 2, JackPortIsOutput);
    live->api.connectPhysical(live->client, live->out, 2, JackPortIsInput);
  }

  const auto stopAt = static_cast<int64_t>(o.seconds * fs);
  bool inputOpen = true;
  std::string pending;
  uint64_t sequence = 0;
  while (stopRequested == 0 && (o.seconds <= 0.0 || live->playedFrames.load() < stopAt)) {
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

  live->api.deactivate(live->client);
  live->api.clientClose(live->client);
  std::printf("callbacks %ld, xruns %ld, worst callback %.3f of the period, allocations in the callback %ld\n",
              live->callbacks.load(), live->xruns.load(), live->worstShare, callbackAllocations.load());

  if (!o.output.empty()) {
    zd::AudioBuffer out;
    out.sampleRate = fs;
    out.channels = 2;
    out.left.assign(live->recordLeft.begin(), live->recordLeft.begin() + live->recorded);
    out.right.assign(live->recordRight.begin(), live->recordRight.begin() + live->recorded);
    std::string error;
    const bool written = o.input.empty() ? zd::writeWavFile(o.output, out, 32, error)
                                         : zd::writeWavFile(o.output, out, 32, error, inputInfo.identity);
    if (!written) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
