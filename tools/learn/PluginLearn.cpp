/*
 * Learns from a file with the real plug-in object instead of calling the fit directly, and times
 * the stages. The calling thread starts the listening, then polls status snapshots, printing each
 * change, until the phase is idle or ready or the requested early close comes. After a full build
 * it decodes and prints the learned slots, copies the current block and controls, and destroys the
 * plug-in. Only then does it capture the file again by itself, to time the analysis and, if asked,
 * to render the take with the copied settings.
 */
#include "tools/learn/PluginLearn.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/TakeAnalysis.hpp"
#include "chain/Engine.hpp"
#include "chain/SettingsLayout.hpp"
#include "core/state/StateKeys.hpp"
#include "core/ZandrelPlugin.hpp"
#include "fit/presets/GenreProfiles.hpp"
#include "fit/learn/ListenCapture.hpp"
#include "host/FilePanel.hpp"
#include "host/Plugin.hpp"
#include "tools/chain/ChainSetup.hpp"
#include "tools/learn/CapturedTake.hpp"
#include "zuzo/AudioBuffer.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"

namespace zd::learntool {

namespace {

using Clock = std::chrono::steady_clock;
using DISTRHO::ZandrelPlugin;

constexpr double kPreparedRate = 48000.0;
// A change is timed when a poll first sees it, so printed times run late by up to about this
// interval plus the scheduler's delay.
constexpr auto kPollInterval = std::chrono::milliseconds(2);

constexpr const char* kUsage =
    "usage: vora-learn --plugin IN [--out OUT.wav] [--close-after-building SECONDS]";

struct Options {
  std::string input;
  std::string output;
  double closeAfter = -1.0;  // seconds into the build; below 0 runs the build to its end
};

int usage(const std::string& why) {
  std::fprintf(stderr, "vora-learn: %s\n%s\n", why.c_str(), kUsage);
  return 2;
}

// Takes the whole text as one finite number of 0 or more: "1.5s", "inf" and "-1" all fail and
// leave out unchanged. Negative values must stay out, since closeAfter below 0 means no early
// close.
bool parseSeconds(const char* text, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v < 0.0) return false;
  out = v;
  return true;
}

// argv[1] is "--plugin".
bool parseArguments(int argc, char** argv, Options& o, std::string& why) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" || a == "--close-after-building") {
      if (i + 1 >= argc) {
        why = a + " needs a value";
        return false;
      }
      const char* value = argv[++i];
      if (a == "--out") {
        o.output = value;
      } else if (!parseSeconds(value, o.closeAfter)) {
        why = "--close-after-building needs seconds, 0 or more: " + std::string(value);
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      why = "unknown option " + a;
      return false;
    } else if (o.input.empty()) {
      o.input = a;
    } else {
      why = "one input file only: " + a;
      return false;
    }
  }
  if (o.input.empty()) {
    why = "no input file";
    return false;
  }
  if (!o.output.empty()) o.output = DISTRHO::pathWithExtension(o.output, ".wav", {"wav", "wave"});
  if (!o.output.empty() && isSameFile(o.input, o.output)) {
    why = "OUT must not be IN";
    return false;
  }
  return true;
}

const char* phaseName(int phase) {
  switch (phase) {
    case fit::kPhaseIdle: return "Idle";
    case fit::kPhaseListening: return "Listening";
    case fit::kPhaseAnalysingTake: return "AnalysingTake";
    case fit::kPhaseBuilding: return "Building";
    case fit::kPhaseChainReady: return "ChainReady";
    case fit::kPhaseAnalysingReference: return "AnalysingReference";
    default: return "?";
  }
}

// The process's peak resident set in MiB (the high-water mark of every allocation it touched).
double peakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The mark is given in kB, so 524288 comes back as 512.0 MiB; strtod skips the blanks after
    // the colon and stops at the unit. Without this file or line the result is 0.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0.0;
}

// Slots come in pairs per genre, the even one for the style and the odd one for the reference:
// slot 5 is genre 2 with the reference.
void printSlot(int slot, const chain::Settings& s) {
  namespace idx = chain::idx;
  static const char* kFigures[idx::kScoreFigureCount] = {"tone", "mud",    "presence", "ess",     "ring",
                                                         "spread", "floor", "pop",      "loudness"};
  std::printf("slot %d (%s, %s)%s: pass %.0f, miss %.2f dB\n", slot, fit::genreProfileFor(slot / 2).name,
              slot % 2 == 0 ? "style" : "reference", s.isOn(idx::kBuiltFromStyle) ? " from the style" : "",
              static_cast<double>(s[idx::kToneLoopPass]), static_cast<double>(s[idx::kToneLoopMiss]));
  if (!s.isOn(idx::kScorecardValid)) {
    std::printf("  no scorecard\n");
    return;
  }
  std::printf("  scorecard take -> output:");
  for (int f = 0; f < idx::kScoreFigureCount; ++f) {
    std::printf(" %s %.2f -> %.2f", kFigures[f], static_cast<double>(s[idx::scoreTake(f)]),
                static_cast<double>(s[idx::scoreOutput(f)]));
  }
  std::printf("\n");
}

// The take rendered through an engine set up with the block and the controls the plug-in
// ended with, written as a 32-bit float WAV (never over the file it came from).
int renderTake(const CapturedTake& take, const chain::Settings& block, const chain::Controls& controls,
               const std::string& path) {
  // Unlike renderThroughEngine, this adds no silence and drops nothing, so the file has the take's
  // length and keeps whatever delay the engine has.
  const size_t count = take.samples.size();
  chaintool::ChainSetup setup;
  setup.settings = block;
  setup.controls = controls;
  // The engine is large: it lives on the heap, not on the stack.
  auto engine = std::make_unique<chain::Engine>();
  chaintool::prepareChain(*engine, nullptr, setup, take.rate);

  std::vector<float> left = take.samples;
  std::vector<float> right = left;
  chain::Meters meters;
  for (size_t at = 0; at < count; at += chaintool::kBlock) {
    const int n = static_cast<int>(std::min<size_t>(chaintool::kBlock, count - at));
    chaintool::renderBlock(*engine, left.data() + at, right.data() + at, n, meters);
  }
  AudioBuffer out;
  out.sampleRate = take.rate;
  out.channels = 2;
  out.left = std::move(left);
  out.right = std::move(right);
  std::string error;
  if (!writeWavFile(path, out, 32, error, take.identity)) {
    std::fprintf(stderr, "vora-learn: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("rendered %.3f s of the capture at %.0f Hz to %s\n", static_cast<double>(count) / take.rate, take.rate,
              path.c_str());
  return 0;
}

}  // namespace

// Order matters: the instance setup goes in before the plug-in is made, and what is wanted from
// the plug-in is read before it is destroyed. Returns 2 for bad arguments; 1 when nothing was
// learned, the second capture failed or the WAV couldn't be written; 0 otherwise, an early close
// included.
int runPluginLearn(int argc, char** argv) {
  Options o;
  std::string why;
  if (!parseArguments(argc, argv, o, why)) return usage(why);

  DISTRHO::InstanceSetup setup;
  setup.sampleRate = kPreparedRate;
  setup.dummy = false;
  DISTRHO::setNextInstanceSetup(setup);
  std::unique_ptr<ZandrelPlugin> plugin(static_cast<ZandrelPlugin*>(DISTRHO::createPlugin()));
  plugin->prepareForRate(kPreparedRate);

  // The clock starts just before the listening, so the printed times leave out making and
  // preparing the plug-in.
  const Clock::time_point start = Clock::now();
  auto seconds = [&start](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
  plugin->listenToFile(o.input);

  // Follows the phase and the status line as the user interface would, one snapshot per poll.
  auto snapshot = std::make_unique<ZandrelPlugin::StatusSnapshot>();
  int lastPhase = -1;
  // With this starting value the first poll prints the status line even when its text is empty.
  std::string lastStatus = "\x01";
  // Seconds since start, with -1 for not seen yet; each is set once, at the first poll that
  // qualifies.
  double captured = -1.0, firstSlot = -1.0, ready = -1.0, buildStart = -1.0;
  bool closedEarly = false;
  for (;;) {
    plugin->statusSnapshot(*snapshot);
    const Clock::time_point now = Clock::now();
    const double t = seconds(now);
    const int phase = snapshot->listenPhase;
    if (phase != lastPhase) {
      std::printf("%9.3f s  phase %s\n", t, phaseName(phase));
      lastPhase = phase;
      if (phase == fit::kPhaseAnalysingTake && captured < 0.0) captured = t;
      if (phase == fit::kPhaseBuilding && buildStart < 0.0) buildStart = t;
    }
    if (lastStatus != snapshot->statusText) {
      lastStatus = snapshot->statusText;
      std::printf("%9.3f s  status \"%s\"\n", t, lastStatus.c_str());
    }
    // Flushed on each poll, so progress shows at once even when the output goes to a pipe.
    std::fflush(stdout);
    // The last slots may follow the first within one poll, and the build end with them.
    if (buildStart >= 0.0 && snapshot->fitStepsDone > 0 && firstSlot < 0.0) firstSlot = t;
    // Tested before the ready phase, so an early close wins when both fall in one poll. With a
    // build first seen at 3.100 s and 0.5 s asked, the first poll at or after 3.600 s closes; 0
    // closes on the poll that first sees the build.
    if (o.closeAfter >= 0.0 && buildStart >= 0.0 && t - buildStart >= o.closeAfter) {
      closedEarly = true;
      break;
    }
    if (phase == fit::kPhaseIdle || phase == fit::kPhaseChainReady) {
      ready = t;
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }

  if (closedEarly) {
    const double into = seconds(Clock::now()) - buildStart;
    const int stored = snapshot->fitStepsDone;
    const Clock::time_point closing = Clock::now();
    // Destroying the plug-in between two clock readings measures how long its destructor holds up
    // the caller.
    plugin.reset();
    std::printf("closed %.3f s into the build after %d stored slots: the destructor waited %.3f s\n", into, stored,
                std::chrono::duration<double>(Clock::now() - closing).count());
    return 0;
  }

  // The ready phase alone isn't enough: the status line must be empty and all steps done, with at
  // least one step. Seven steps done of ten, or none of none, counts as failed.
  const bool learned = ready >= 0.0 && snapshot->listenPhase == fit::kPhaseChainReady &&
                       snapshot->statusText[0] == '\0' && snapshot->fitStepsTotal > 0 &&
                       snapshot->fitStepsDone == snapshot->fitStepsTotal;
  if (!learned) {
    std::fprintf(stderr, "vora-learn: no chain learned: %s\n",
                 snapshot->statusText[0] != '\0' ? snapshot->statusText : "the build stopped");
    return 1;
  }
  std::printf("steps %d of %d\n", snapshot->fitStepsDone, snapshot->fitStepsTotal);

  // The learned slots as the host would save them.
  std::vector<chain::Settings> slots(ZandrelPlugin::kSlotCount);
  const std::string sets = plugin->getState("sets");
  state::decodeSets(sets.c_str(), slots.data(), kPreparedRate);
  for (int slot = 0; slot < ZandrelPlugin::kSlotCount; ++slot) {
    // Bit n of filledSlots stands for slot n: a value of 5 prints slots 0 and 2.
    if ((snapshot->filledSlots & (1 << slot)) != 0) printSlot(slot, slots[static_cast<size_t>(slot)]);
  }
  std::printf("current block: %s, chain facts %d %d %d %d, generation %d\n",
              snapshot->currentSettings.isOn(chain::idx::kChainOn) ? "on" : "off", snapshot->chainFacts[0],
              snapshot->chainFacts[1], snapshot->chainFacts[2], snapshot->chainFacts[3],
              plugin->currentBlockGeneration());
  std::printf("capture complete -> first stored slot: %.3f s\n", firstSlot - captured);
  std::printf("capture complete -> ChainReady: %.3f s\n", ready - captured);
  // Read before the second capture and analysis below, whose memory could otherwise raise the
  // mark.
  std::printf("peak memory (resident high-water mark): %.1f MiB\n", peakResidentMiB());

  // Both are copied while the plug-in still exists, since the render at the end needs them after
  // the reset.
  const chain::Settings block = snapshot->currentSettings;
  const chain::Controls controls = plugin->readControls();

  const Clock::time_point closing = Clock::now();
  plugin.reset();
  std::printf("closing the plug-in took %.3f s\n", std::chrono::duration<double>(Clock::now() - closing).count());

  // The same take the plug-in learned from, for the analysis figure and the render.
  CapturedTake take;
  std::string error;
  if (!captureFile(o.input, take, error)) {
    std::fprintf(stderr, "vora-learn: %s: %s\n", o.input.c_str(), error.c_str());
    return 1;
  }
  const auto count = static_cast<int64_t>(take.samples.size());
  // Times the analysis alone, without the file reading. Whether the result is valid is only
  // printed and doesn't change the exit code.
  const Clock::time_point analysing = Clock::now();
  const analysis::TakeAnalysis analysed = analysis::analyzeTake(take.samples.data(), count, nullptr, take.rate);
  const double analysisSeconds = std::chrono::duration<double>(Clock::now() - analysing).count();
  std::printf("analyzeTake of the same take (%.3f s at %.0f Hz, %s): %.3f s\n", static_cast<double>(count) / take.rate,
              take.rate, analysed.valid ? "valid" : "not valid", analysisSeconds);

  if (o.output.empty()) return 0;
  return renderTake(take, block, controls, o.output);
}

}  // namespace zd::learntool
