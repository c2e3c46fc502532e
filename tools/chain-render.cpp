// chain-render: renders an audio file through the vocal chain engine, for listening and timing
// (a developer tool, not a product feature).
//
//   chain-render IN OUT [index=value ...] [cN=value ...] [--rack] [symbol=value ...]
//                [@T index=value|cN=value ...]
//
// The chain block starts from its defaults; index=value sets settings index 0..682 and c0=..c12=
// the control fields (tone, intent, de-ess, air, saturation, repair, rider, plate, echo, output
// offset, echo division, shelf switch, cut gate). --rack, or any symbol=value (a Suite module
// parameter, normalised as the plug-in does), puts the Suite rack in as the chain's insert.
// @T (seconds, >= 0) makes the settings and controls after it, up to the next @T, changes at
// that time: the block is split there and the engine gets the changed block as the plug-in
// hands it a change (not forced), so a switch, a range change or an automation can be rendered
// and measured from outside.
// Rendering follows the engine owner's protocol in 512-frame chunks of 256-frame blocks. OUT is
// a 32-bit float WAV of the input's length and channels, as rendered (delayed by the total
// latency). Exit 0 on success, 1 when a file cannot be read or written, 2 for a bad argument.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "chain/Engine.hpp"
#include "host/FilePanel.hpp"
#include "suite/Rack.hpp"
#include "tools/chain/ChainSetup.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace {

constexpr int kChunk = 512;
constexpr int kBlock = zd::chaintool::kBlock;

// The settings and controls arguments that take effect at one time.
struct TimedChange {
  double seconds = 0.0;
  std::vector<std::string> arguments;
};

struct Options {
  std::string input;
  std::string output;
  zd::chaintool::ChainSetup chain;
  bool useRack = false;
  std::vector<TimedChange> changes;  // in time order
};

bool parseSeconds(const std::string& text, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || *end != '\0' || !std::isfinite(v) || v < 0.0) return false;
  out = v;
  return true;
}

int fail(const std::string& line) {
  std::fprintf(stderr, "chain-render: %s\n", line.c_str());
  return 2;
}

void noteAbout(const std::string& path, const zd::AudioFileInfo& info) {
  if (const char* note = zd::audioFileNote(info)) std::fprintf(stderr, "chain-render: %s: %s\n", path.c_str(), note);
}

bool parseArguments(int argc, char** argv, Options& o, std::string& why) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rack") {
      o.useRack = true;
      continue;
    }
    if (a.size() > 1 && a[0] == '@') {
      TimedChange change;
      if (!parseSeconds(a.substr(1), change.seconds)) {
        why = "not a time in seconds: " + a;
        return false;
      }
      if (!o.changes.empty() && change.seconds < o.changes.back().seconds) {
        why = "times must not go back: " + a;
        return false;
      }
      o.changes.push_back(change);
      continue;
    }
    if (!o.changes.empty() && a.find('=') != std::string::npos) {
      // Checked on a scratch setup now; applied in order during the render.
      zd::chaintool::ChainSetup scratch = o.chain;
      if (!zd::chaintool::applyArgument(a, scratch, why)) return false;
      if (scratch.rackSet != o.chain.rackSet) {
        why = "a module parameter cannot be timed: " + a;
        return false;
      }
      o.changes.back().arguments.push_back(a);
      continue;
    }
    if (a.find('=') == std::string::npos) {
      if (a.size() > 1 && a[0] == '-') {
        why = "unknown option " + a;
        return false;
      }
      positional.push_back(a);
      continue;
    }
    if (!zd::chaintool::applyArgument(a, o.chain, why)) return false;
  }
  o.useRack = o.useRack || o.chain.rackSet;
  if (positional.size() != 2) {
    why = "usage: chain-render IN OUT [index=value ...] [cN=value ...] [--rack] [symbol=value ...] "
          "[@T index=value|cN=value ...]";
    return false;
  }
  o.input = positional[0];
  o.output = positional[1];
  return true;
}

void printMeters(const zd::chain::Meters& m) {
  std::printf("input peak %.2f dBFS, output peak %.2f dBFS\n", 20.0 * std::log10(m.inputPeak + 1e-30),
              20.0 * std::log10(m.outputPeak + 1e-30));
  std::printf("reductions dB: cleanup %.2f, comp 1 %.2f, comp 2 %.2f, de-esser 1 %.2f, de-esser 2 %.2f, "
              "plosive %.2f, output limiter %.2f\n",
              m.cleanupReduction, m.comp1Reduction, m.comp2Reduction, m.deEsser1Reduction, m.deEsser2Reduction,
              m.plosiveReduction, m.outputLimiterReduction);
  std::printf("EQ bands dB: %.2f %.2f %.2f %.2f %.2f %.2f, dynamic bands %.2f %.2f, banks low %.2f high %.2f\n",
              m.eqBandReduction[0], m.eqBandReduction[1], m.eqBandReduction[2], m.eqBandReduction[3],
              m.eqBandReduction[4], m.eqBandReduction[5], m.dynamicBand1Reduction, m.dynamicBand2Reduction,
              m.lowBankReduction, m.highBankReduction);
  std::printf("rider gain %.2f dB, tone hold %.2f dB, de-clip count %d\n", m.riderGain, m.toneHoldGain,
              static_cast<int>(m.declipCount));
  std::printf("spectral %s: resonance %.2f, noise/room %.2f, breath/click %.2f dB%s\n", m.spectralRan ? "ran" : "off",
              m.spectralResonanceCut, m.spectralNoiseReduction, m.spectralBreathClickReduction,
              m.breathActive ? ", breath active" : "");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string why;
  if (!parseArguments(argc, argv, o, why)) return fail(why);

  zd::AudioBuffer in;
  zd::AudioFileInfo info;
  std::string error;
  if (!zd::readAudioFile(o.input, in, info, error, nullptr, 1200.0)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  noteAbout(o.input, info);
  o.output = DISTRHO::pathWithExtension(o.output, ".wav", {"wav", "wave"});
  if (zd::isSameFile(o.input, o.output)) {
    std::fprintf(stderr, "%s\n", zd::zuzo::texts::kSourceNeverOverwritten);
    return 2;
  }
  const double fs = in.sampleRate;

  zd::chain::Engine engine;
  zd::suite::Rack rack;
  zd::chaintool::prepareChain(engine, o.useRack ? &rack : nullptr, o.chain, fs);

  const std::size_t frames = in.left.size();
  std::vector<float> l = in.left;
  std::vector<float> r = in.channels == 2 ? in.right : in.left;
  zd::chain::Meters meters;
  // The frame of each timed change; a block that reaches one ends there.
  zd::chaintool::ChainSetup live = o.chain;
  std::size_t nextChange = 0;
  auto changeFrame = [&](std::size_t k) {
    return static_cast<std::size_t>(std::llround(o.changes[k].seconds * fs));
  };
  auto applyDue = [&](std::size_t at) {
    bool changed = false;
    for (; nextChange < o.changes.size() && changeFrame(nextChange) <= at; ++nextChange) {
      std::string unused;
      for (const std::string& a : o.changes[nextChange].arguments) zd::chaintool::applyArgument(a, live, unused);
      changed = true;
    }
    if (changed) {
      engine.controls = live.controls;
      engine.applySettings(live.settings, false);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t chunk = 0; chunk < frames; chunk += kChunk) {
    const std::size_t chunkEnd = std::min(frames, chunk + kChunk);
    for (std::size_t at = chunk; at < chunkEnd;) {
      applyDue(at);
      std::size_t end = std::min(chunkEnd, at + kBlock);
      if (nextChange < o.changes.size()) end = std::min(end, std::max(at + 1, changeFrame(nextChange)));
      const int n = static_cast<int>(end - at);
      zd::chaintool::renderBlock(engine, l.data() + at, r.data() + at, n, meters);
      at = end;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  zd::AudioBuffer out;
  out.sampleRate = fs;
  out.channels = in.channels == 2 ? 2 : 1;
  out.left = std::move(l);
  if (out.channels == 2) out.right = std::move(r);
  if (!zd::writeWavFile(o.output, out, 32, error, info.identity)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("total latency %d\n", zd::chaintool::latencyInEffect(engine));
  printMeters(meters);
  const double audio = static_cast<double>(frames) / fs;
  std::printf("rendered %.3f s in %.3f s: %.1f x real time\n", audio, seconds, seconds > 0.0 ? audio / seconds : 0.0);
  return 0;
}
