// rack-render: renders an audio file through the Suite rack exactly as the chain engine drives
// it with the chain off, for developers and the rack's end-to-end tests (not a product feature).
//
//   rack-render IN OUT [symbol=value ...] [--settings FILE] [--reference MIX] [--lookahead N]
//               [--block N | --split SEED] [--raw]
//
// Starts from the module rows' defaults, applies the settings file (one symbol=value a line,
// # comments) and then the arguments, each value normalised as the plug-in does. By default OUT
// lines up with IN (the rendered delay is dropped and as much silence rendered at the end);
// --raw writes the stream as rendered. OUT is a 32-bit float WAV (".wav" is added when missing,
// and no file the run read is ever written over). Exit 0 on success, 1 when a file cannot be read or
// written, 2 for a bad argument.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chain/Engine.hpp"
#include "chain/dynamics/OutputLimiter.hpp"
#include "dsp/DenormalGuard.hpp"
#include "host/FilePanel.hpp"
#include "suite/RackDriver.hpp"
#include "tools/rack/RackSettings.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace {

struct Options {
  std::string input;
  std::string output;
  std::string reference;
  std::vector<std::string> settings;  // symbol=value, files first, then the arguments
  std::vector<zd::FileIdentity> settingsFiles;
  int lookahead = -1;                 // -1: the engine's own
  int block = 256;
  bool split = false;
  unsigned seed = 0;
  bool raw = false;
};

int fail(const std::string& line) {
  std::fprintf(stderr, "rack-render: %s\n", line.c_str());
  return 2;
}

void noteAbout(const std::string& path, const zd::AudioFileInfo& info) {
  if (const char* note = zd::audioFileNote(info)) std::fprintf(stderr, "rack-render: %s: %s\n", path.c_str(), note);
}

bool parseInt(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool parseArguments(int argc, char** argv, Options& o, std::string& why) {
  std::vector<std::string> positional;
  bool blockGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        why = std::string(name) + " needs a value";
        return nullptr;
      }
      return argv[++i];
    };
    long n = 0;
    if (a == "--raw") {
      o.raw = true;
    } else if (a == "--settings") {
      const char* v = value("--settings");
      if (v == nullptr) return false;
      zd::FileIdentity read;
      if (!zd::racktool::readSettingsFile(v, o.settings, why, read)) return false;
      o.settingsFiles.push_back(read);
    } else if (a == "--reference") {
      const char* v = value("--reference");
      if (v == nullptr) return false;
      o.reference = v;
    } else if (a == "--lookahead") {
      const char* v = value("--lookahead");
      if (v == nullptr) return false;
      if (!parseInt(v, 0, 1 << 20, n)) {
        why = std::string("--lookahead takes samples, 0 or more: ") + v;
        return false;
      }
      o.lookahead = static_cast<int>(n);
    } else if (a == "--block") {
      const char* v = value("--block");
      if (v == nullptr) return false;
      if (!parseInt(v, 1, zd::suite::kMaxBlockFrames, n)) {
        why = std::string("--block takes 1..256 frames: ") + v;
        return false;
      }
      o.block = static_cast<int>(n);
      blockGiven = true;
    } else if (a == "--split") {
      const char* v = value("--split");
      if (v == nullptr) return false;
      if (!parseInt(v, 0, 4294967295L, n)) {
        why = std::string("--split takes a seed: ") + v;
        return false;
      }
      o.split = true;
      o.seed = static_cast<unsigned>(n);
    } else if (a.size() > 1 && a[0] == '-' && a.find('=') == std::string::npos) {
      why = "unknown option " + a;
      return false;
    } else if (positional.size() < 2 && a.find('=') == std::string::npos) {
      positional.push_back(a);
    } else {
      o.settings.push_back(a);
    }
  }
  if (blockGiven && o.split) {
    why = "--block and --split exclude each other";
    return false;
  }
  if (positional.size() != 2) {
    why = "usage: rack-render IN OUT [symbol=value ...] [--settings FILE] [--reference MIX] [--lookahead N] "
          "[--block N | --split SEED] [--raw]";
    return false;
  }
  o.input = positional[0];
  o.output = positional[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string why;
  if (!parseArguments(argc, argv, o, why)) return fail(why);
  zd::suite::ParamBlock block = zd::suite::ParamBlock::defaults();
  for (const std::string& s : o.settings) {
    if (!zd::racktool::applySetting(s, block, why)) return fail(why);
  }

  zd::AudioBuffer in;
  zd::AudioFileInfo info;
  std::string error;
  if (!zd::readAudioFile(o.input, in, info, error, nullptr, 1200.0)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  noteAbout(o.input, info);
  const double fs = in.sampleRate;
  const std::vector<float>& inRight = in.channels == 2 ? in.right : in.left;

  // Every file the run read: none of them is written over, whatever name it has by the save.
  std::vector<zd::FileIdentity> sources = o.settingsFiles;
  sources.push_back(info.identity);
  zd::AudioBuffer mix;
  if (!o.reference.empty()) {
    zd::AudioFileInfo mixInfo;
    if (!zd::readAudioFile(o.reference, mix, mixInfo, error, nullptr, 1200.0)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    noteAbout(o.reference, mixInfo);
    if (mix.sampleRate != fs) return fail("the reference is at another sample rate than IN");
    sources.push_back(mixInfo.identity);
  }

  o.output = DISTRHO::pathWithExtension(o.output, ".wav", {"wav", "wave"});
  if (zd::isSameFile(o.input, o.output) || zd::isAnyOf(zd::fileIdentityOf(o.output), sources)) {
    std::fprintf(stderr, "%s\n", zd::zuzo::texts::kSourceNeverOverwritten);
    return 2;
  }

  zd::chain::Engine engine;
  engine.prepare(fs);
  const int lookahead = o.lookahead >= 0 ? o.lookahead : engine.fixedDelay();
  const int limiterLookahead = engine.fixedDelayRemainder();
  zd::chain::OutputLimiter stage;
  stage.prepare(2, fs, -1.0f);
  zd::suite::Rack rack;
  rack.prepare(fs, lookahead, limiterLookahead);
  rack.setParameters(block);
  if (!o.reference.empty()) {
    const std::vector<float>& mixRight = mix.channels == 2 ? mix.right : mix.left;
    rack.attachMixReference(mix.left.data(), mixRight.data(), static_cast<int64_t>(mix.left.size()));
  }
  zd::suite::RackDriver driver;
  driver.prepare(rack, stage, fs, lookahead, limiterLookahead);
  const int32_t delay = driver.totalDelay();
  std::printf("rate %.0f, lookahead %d, limiter lookahead %d, rack latency %d, total delay %d\n", fs, lookahead,
              limiterLookahead, rack.latency(), delay);

  const std::size_t frames = in.left.size();
  const std::size_t rendered = frames + (o.raw ? 0 : static_cast<std::size_t>(delay));
  std::vector<float> l(rendered, 0.0f), r(rendered, 0.0f);
  std::copy(in.left.begin(), in.left.end(), l.begin());
  std::copy(inRight.begin(), inRight.end(), r.begin());
  {
    zd::DenormalGuard guard;
    std::mt19937 gen(o.seed);
    std::uniform_int_distribution<int> length(1, zd::suite::kMaxBlockFrames);
    for (std::size_t at = 0; at < rendered;) {
      const std::size_t want = o.split ? static_cast<std::size_t>(length(gen)) : static_cast<std::size_t>(o.block);
      const std::size_t n = std::min(want, rendered - at);
      driver.process(l.data() + at, r.data() + at, static_cast<int64_t>(n));
      at += n;
    }
  }

  zd::AudioBuffer out;
  out.sampleRate = fs;
  out.channels = in.channels == 2 ? 2 : 1;
  const std::size_t skip = o.raw ? 0 : static_cast<std::size_t>(delay);
  out.left.assign(l.begin() + static_cast<std::ptrdiff_t>(skip), l.end());
  if (out.channels == 2) out.right.assign(r.begin() + static_cast<std::ptrdiff_t>(skip), r.end());
  if (!zd::writeWavFile(o.output, out, 32, error, sources)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("engaged blocks %lld\n", static_cast<long long>(driver.engagedBlocks()));
  return 0;
}
