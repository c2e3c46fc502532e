// vora-prepare: reads a vocal take, analyses and prepares it as the Vora page does, writes
// the prepared WAV and prints the report figures with the time of every stage. A
// diagnostic and benchmark driver for developers.
//
//   vora-prepare IN.wav [OUT.wav] [--cleanup A] [--level A] [--deess A] [--demud A]
//                [--debreath A] [--target LUFS] [--bits 16|24|32] [--again-level A]
//                [--again-target LUFS] [--again-out FILE] [--threads N] [--stages] [--help]
//
// --again-level prepares a second time with only the level amount changed, which reuses
// the cached clean-up stages, and prints that run's time and report; --again-target does
// the same for the loudness target (both together change both); --again-out writes its
// result. --threads sets the preparation's thread count (0, the default: all cores).
// --stages prints the level figures of the audio after every stage. Every amount and
// target must be a number inside its control's range: anything else is refused with a
// sentence naming the option and exit code 2, before anything is read or written. The
// report's "short" line says how far the result stays under the target. The take itself
// waits in the temporary file while it prepares, since nothing plays it here. An OUT
// without ".wav" gets it, as Save as does; an OUT that is IN itself is refused.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "host/FilePanel.hpp"
#include "zuzo/Texts.hpp"
#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/FileIdentity.hpp"
#include "zuzo/file/WavWriter.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
#include "zuzo/prepare/PrepareThreads.hpp"
#include "zuzo/prepare/Session.hpp"
#include "zuzo/prepare/TakeAnalysisStep.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void printMeasures(const char* label, const zd::prep::Measures& m) {
  std::printf("%-7s loudness %.2f LUFS  sample peak %.2f  true peak %.2f  voice %.1f  pause %.1f  voice/noise %.1f\n",
              label, m.loudness, m.samplePeak, m.truePeak, m.voiceLevel, m.pauseLevel, m.voiceOverNoise);
  std::printf("        syllable spread %.2f  phrase spread %.2f  S/voice %.2f  low mids %.2f  peak/loudness %.2f\n",
              m.syllableSpread, m.phraseSpread, m.sibilanceOverVoice, m.lowMids, m.peakToLoudness);
}

void printReport(const zd::prep::Report& r) {
  std::printf("take    %.0f Hz, %d file channels, %d kept (mode %d), %.2f s, clipped %d\n", r.sampleRate,
              r.fileChannels, r.channels, r.channelMode, r.seconds, r.clippedSamples);
  std::printf("voice   found %d  voiced %.2f s  voice %.2f s  median f0 %.1f Hz  low cut %.1f Hz  phrases %d\n",
              r.voiceFound ? 1 : 0, r.voicedSeconds, r.voiceSeconds, r.medianF0, r.lowCutHz, r.phrases);
  std::printf("noise   hum %.0f Hz (%d notches)  profile from pauses %d  silent pauses %d  unsteady %d  cut %.1f dB  "
              "steady tones %d (%.0f Hz)\n",
              r.humHz, r.humNotches, r.noiseProfileLearned ? 1 : 0, r.pausesSilent ? 1 : 0,
              r.backgroundUnsteady ? 1 : 0, r.noiseCutDb, r.steadyTones, r.steadyToneHz);
  std::printf("repair  clicks %d  pops %d  rings %d  boom %.0f Hz %.2f dB  mud %.0f Hz %.2f dB\n", r.clicks, r.pops,
              r.rings, r.boomHz, r.boomCutDb, r.mudHz, r.mudCutDb);
  for (int i = 0; i < r.eqCount; ++i) {
    const zd::prep::EqItem& e = r.eq[i];
    std::printf("eq      %-11s kind %d  %.0f Hz  %+.2f dB  Q %.2f\n", e.name, e.kind, e.frequencyHz, e.gainDb, e.q);
  }
  std::printf("de-ess  %.0f Hz  typical %.2f dB  max %.2f dB  events %d\n", r.sibilanceHz, r.deEssTypicalDb,
              r.deEssMaxDb, r.sibilants);
  std::printf("level   ride %.2f..%.2f dB  peak cut typical %.2f max %.2f dB\n", r.rideMinDb, r.rideMaxDb,
              r.peakCutTypicalDb, r.peakCutMaxDb);
  std::printf("pauses  breaths %d  breath cut %.1f dB  pause cut %.1f dB\n", r.breaths, r.breathCutDb, r.pauseCutDb);
  std::printf("output  target %.1f LUFS  ceiling %.1f dBTP  total gain %.2f dB  limiter %.2f dB  phase headroom "
              "%.2f dB  A/B offset %.2f dB\n",
              r.targetLufs, r.ceilingDb, r.totalGainDb, r.limiterMaxDb, r.phaseHeadroomDb, r.abOffsetDb);
  // Said as a figure even when it is nothing, so that a script reads the same line always.
  const float shortfall = r.loudnessShortfallLu();
  if (shortfall > 0.005f) {
    std::printf("short   %.2f LU under the target (the peaks keep it at %.2f LUFS)\n", shortfall, r.after.loudness);
  } else {
    std::printf("short   0.00 LU under the target (it reaches it)\n");
  }
  printMeasures("before", r.before);
  printMeasures("after", r.after);
}

void printTimes(const char* label, const zd::prep::StageTimes& times, double total) {
  std::printf("time    %s %.3f s:", label, total);
  for (int i = 0; i < times.count; ++i) std::printf("  %s %.3f", times.names[i], times.seconds[i]);
  std::printf("\n");
}

// Where the headroom goes: the audio's level figures after every stage that ran.
void printStageFigures(const zd::prep::StageTimes& times) {
  for (int i = 0; i < times.count; ++i) {
    const zd::prep::StageFigures& f = times.figures[i];
    std::printf("stage   %-16s loudness %7.2f LUFS  sample peak %6.2f  true peak %6.2f  peak/loudness %6.2f\n",
                times.names[i], f.loudness, f.samplePeak, f.truePeak, f.truePeak - f.loudness);
  }
}

// Reads a whole argument as a number (nothing left over, finite); false otherwise.
bool readNumber(const char* text, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

// Reads the value of an amount or target option inside the range its control keeps. False
// after printing why.
bool readControl(const std::string& flag, const char* text, zd::prep::Control control, float& value) {
  const zd::prep::ControlRule& rule = zd::prep::ruleOf(control);
  const bool amount = control != zd::prep::Control::targetLufs;
  const char* unit = amount ? "(1 = 100 %)" : "LUFS";
  double v = 0.0;
  if (!readNumber(text, v)) {
    std::fprintf(stderr, "vora-prepare: %s wants a number %s, not \"%s\".\n", flag.c_str(),
                 amount ? "(1 = 100 %)" : "in LUFS", text);
    return false;
  }
  if (v < rule.lowest || v > rule.highest) {
    std::fprintf(stderr, "vora-prepare: %s %s is outside %g..%g %s; give a value inside that range.\n", flag.c_str(),
                 text, static_cast<double>(rule.lowest), static_cast<double>(rule.highest), unit);
    return false;
  }
  value = static_cast<float>(v);
  return true;
}

constexpr const char* kUsage =
    "usage: %s IN [OUT.wav] [--cleanup A] [--level A] [--deess A] [--demud A] [--debreath A]\n"
    "       [--target LUFS] [--bits 16|24|32] [--again-level A] [--again-target LUFS] [--again-out FILE]\n"
    "       [--threads N] [--stages] [--help]\n";

int usage(const char* program) {
  std::fprintf(stderr, kUsage, program);
  return 2;
}

// What the command line asks for.
struct Options {
  std::string input;
  std::string output;
  zd::prep::Settings settings;
  int bits = 24;
  bool again = false;
  bool againLevelSet = false;
  float againLevel = 0.0f;
  bool againTargetSet = false;
  float againTarget = 0.0f;
  int threads = 0;
  std::string againOutput;
  bool stages = false;
  bool help = false;
};

// The options that set a control, and where their value goes.
struct ControlOption {
  const char* flag;
  zd::prep::Control control;
  float zd::prep::Settings::*field;  // null for the second run's values
};
constexpr ControlOption kControlOptions[] = {
    {"--cleanup", zd::prep::Control::cleanup, &zd::prep::Settings::cleanup},
    {"--level", zd::prep::Control::level, &zd::prep::Settings::level},
    {"--deess", zd::prep::Control::deess, &zd::prep::Settings::deess},
    {"--demud", zd::prep::Control::demud, &zd::prep::Settings::demud},
    {"--debreath", zd::prep::Control::debreath, &zd::prep::Settings::debreath},
    {"--target", zd::prep::Control::targetLufs, &zd::prep::Settings::targetLufs},
    {"--again-level", zd::prep::Control::level, nullptr},
    {"--again-target", zd::prep::Control::targetLufs, nullptr},
};

// How a command line was read: fine, malformed (the usage follows), or refused with a
// sentence of its own already printed.
enum class Read { ok, usage, refused };

Read readOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--stages") {
      o.stages = true;
    } else if (arg == "--again-out") {
      if (i + 1 >= argc) return Read::usage;
      o.againOutput = argv[++i];
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      if (i + 1 >= argc) return Read::usage;
      const char* text = argv[++i];
      const auto control = std::find_if(std::begin(kControlOptions), std::end(kControlOptions),
                                        [&](const ControlOption& c) { return arg == c.flag; });
      double number = 0.0;
      if (control != std::end(kControlOptions)) {
        float value = 0.0f;
        if (!readControl(arg, text, control->control, value)) return Read::refused;
        if (control->field != nullptr) {
          o.settings.*(control->field) = value;
        } else if (arg == "--again-level") {
          o.again = o.againLevelSet = true;
          o.againLevel = value;
        } else {
          o.again = o.againTargetSet = true;
          o.againTarget = value;
        }
      } else if (arg == "--bits") {
        if (!readNumber(text, number) || (number != 16 && number != 24 && number != 32)) {
          std::fprintf(stderr, "vora-prepare: --bits wants 16, 24 or 32, not \"%s\".\n", text);
          return Read::refused;
        }
        o.bits = static_cast<int>(number);
      } else if (arg == "--threads") {
        if (!readNumber(text, number) || number != std::floor(number) || number < 0 || number > 1024) {
          std::fprintf(stderr, "vora-prepare: --threads wants a whole number from 0 (all cores) to 1024, not \"%s\".\n",
                       text);
          return Read::refused;
        }
        o.threads = static_cast<int>(number);
      } else {
        return Read::usage;
      }
    } else if (o.input.empty()) {
      o.input = arg;
    } else if (o.output.empty()) {
      o.output = arg;
    } else {
      return Read::usage;
    }
  }
  if (!o.againOutput.empty() && !o.again) return Read::usage;
  return o.help || !o.input.empty() ? Read::ok : Read::usage;
}

// An output named as Save as would name it, refused when it is the source itself.
bool checkOutput(const std::string& input, std::string& output) {
  if (output.empty()) return true;
  output = DISTRHO::pathWithExtension(output, ".wav", {"wav", "wave"});
  if (zd::isSameFile(input, output)) {
    std::fprintf(stderr, "%s\n", zd::zuzo::texts::kSourceNeverOverwritten);
    return false;
  }
  return true;
}

// Written never over the take it came from, whatever name the take has by then.
bool writeResult(const std::string& path, const zd::prep::Result& result, int bits, const zd::FileIdentity& source) {
  std::string message;
  if (!zd::writeWavFile(path, result.audio, bits, message, source)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
  }
  std::printf("wrote   %s (%d-bit)\n", path.c_str(), bits);
  return true;
}

// One preparation with its times (and stage figures when asked), or false when it failed.
bool prepareOnce(zd::prep::Session& session, const zd::prep::Settings& settings, zd::prep::Result& result,
                 bool stages, const char* label) {
  zd::prep::StageTimes times;
  times.measureAudio = stages;
  const auto start = Clock::now();
  if (!zd::prep::prepareTake(session, settings, result, zd::prep::Progress{}, &times)) {
    std::fprintf(stderr, "Processing failed.\n");
    return false;
  }
  printTimes(label, times, secondsSince(start));
  if (stages) printStageFigures(times);
  return true;
}

int run(int argc, char** argv) {
  Options o;
  const Read read = readOptions(argc, argv, o);
  if (read == Read::refused) return 2;
  if (read == Read::usage) return usage(argv[0]);
  if (o.help) {
    std::printf(kUsage, argv[0]);
    return 0;
  }
  if (!checkOutput(o.input, o.output) || !checkOutput(o.input, o.againOutput)) return 2;
  if (!o.output.empty() && !o.againOutput.empty() && zd::isSameFile(o.output, o.againOutput)) {
    std::fprintf(stderr, "--again-out names the same file as OUT.\n");
    return 2;
  }

  zd::prep::setPrepareThreads(o.threads);
  std::printf("threads %d\n", zd::prep::prepareThreads());
  zd::AudioBuffer take;
  zd::AudioFileInfo info;
  std::string message;
  auto start = Clock::now();
  if (!zd::readAudioFile(o.input, take, info, message, nullptr, 1200.0)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("read    %s %s, %.3f s\n", o.input.c_str(), info.format.c_str(), secondsSince(start));
  if (const char* note = zd::audioFileNote(info)) std::printf("note    %s\n", note);

  auto session = std::make_unique<zd::prep::Session>();
  // Nothing plays the source here, so it need not stay in memory while the take prepares.
  session->sourceResident = false;
  start = Clock::now();
  if (!zd::prep::analyzeTake(*session, take, message, zd::prep::Progress{})) {
    std::fprintf(stderr, "%s\n", message.empty() ? "Could not analyze the file." : message.c_str());
    return 1;
  }
  std::printf("time    analyse %.3f s\n", secondsSince(start));

  zd::prep::Result result;
  if (!prepareOnce(*session, o.settings, result, o.stages, "prepare")) return 1;
  zd::prep::Result second;
  if (o.again) {
    zd::prep::Settings next = o.settings;
    if (o.againLevelSet) next.level = o.againLevel;
    if (o.againTargetSet) next.targetLufs = o.againTarget;
    if (!prepareOnce(*session, next, second, o.stages, "cached prepare")) return 1;
  }

  printReport(result.report);
  if (!o.output.empty() && !writeResult(o.output, result, o.bits, info.identity)) return 1;
  if (o.again) {
    if (o.againLevelSet) std::printf("== again with level %.2f\n", o.againLevel);
    if (o.againTargetSet) std::printf("== again with target %.1f LUFS\n", o.againTarget);
    printReport(second.report);
    if (!o.againOutput.empty() && !writeResult(o.againOutput, second, o.bits, info.identity)) return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("memory  peak RSS %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Not enough memory for this file.\n");
    return 1;
  }
}
