// vora-prepare: reads a vocal take, analyses and prepares it as the Vora page does, writes
// the prepared WAV and prints the report figures with the time of every stage. A
// diagnostic and benchmark driver for developers.
//
//   vora-prepare IN.wav [OUT.wav] [--cleanup A] [--level A] [--deess A] [--demud A]
//                [--debreath A] [--target LUFS] [--bits 16|24|32] [--again-level A]
//
// --again-level prepares a second time with only the level amount changed, which reuses
// the cached clean-up stages, and prints that run's time too.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "zuzo/file/AudioFile.hpp"
#include "zuzo/file/WavWriter.hpp"
#include "zuzo/prepare/PrepareTake.hpp"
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
  printMeasures("before", r.before);
  printMeasures("after", r.after);
}

void printTimes(const char* label, const zd::prep::StageTimes& times, double total) {
  std::printf("time    %s %.3f s:", label, total);
  for (int i = 0; i < times.count; ++i) std::printf("  %s %.3f", times.names[i], times.seconds[i]);
  std::printf("\n");
}

bool readAmount(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  return end != text && *end == '\0';
}

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s IN [OUT.wav] [--cleanup A] [--level A] [--deess A] [--demud A] [--debreath A]\n"
               "       [--target LUFS] [--bits 16|24|32] [--again-level A]\n",
               program);
  return 2;
}

int run(int argc, char** argv) {
  std::string input;
  std::string output;
  zd::prep::Settings settings;
  int bits = 24;
  bool again = false;
  float againLevel = 0.0f;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= argc) return usage(argv[0]);
      float value = 0.0f;
      if (!readAmount(argv[++i], value)) return usage(argv[0]);
      if (arg == "--cleanup") settings.cleanup = value;
      else if (arg == "--level") settings.level = value;
      else if (arg == "--deess") settings.deess = value;
      else if (arg == "--demud") settings.demud = value;
      else if (arg == "--debreath") settings.debreath = value;
      else if (arg == "--target") settings.targetLufs = value;
      else if (arg == "--bits") bits = static_cast<int>(value);
      else if (arg == "--again-level") {
        again = true;
        againLevel = value;
      } else return usage(argv[0]);
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return usage(argv[0]);
    }
  }
  if (input.empty()) return usage(argv[0]);

  zd::AudioBuffer take;
  zd::AudioFileInfo info;
  std::string message;
  auto start = Clock::now();
  if (!zd::readAudioFile(input, take, info, message, nullptr, 1200.0)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  std::printf("read    %s %s, %.3f s\n", input.c_str(), info.format.c_str(), secondsSince(start));

  auto session = std::make_unique<zd::prep::Session>();
  const zd::prep::Progress progress;
  start = Clock::now();
  if (!zd::prep::analyzeTake(*session, take, message, progress)) {
    std::fprintf(stderr, "%s\n", message.empty() ? "Could not analyze the file." : message.c_str());
    return 1;
  }
  std::printf("time    analyse %.3f s\n", secondsSince(start));

  zd::prep::Result result;
  zd::prep::StageTimes times;
  start = Clock::now();
  if (!zd::prep::prepareTake(*session, settings, result, progress, &times)) {
    std::fprintf(stderr, "Processing failed.\n");
    return 1;
  }
  printTimes("prepare", times, secondsSince(start));

  if (again) {
    zd::prep::Settings next = settings;
    next.level = againLevel;
    zd::prep::Result second;
    start = Clock::now();
    if (!zd::prep::prepareTake(*session, next, second, progress, &times)) {
      std::fprintf(stderr, "Processing failed.\n");
      return 1;
    }
    printTimes("cached prepare", times, secondsSince(start));
  }

  printReport(result.report);
  if (!output.empty()) {
    if (!zd::writeWavFile(output, result.audio, bits, message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      return 1;
    }
    std::printf("wrote   %s (%d-bit)\n", output.c_str(), bits == 16 || bits == 32 ? bits : 24);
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
