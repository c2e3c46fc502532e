// master-file: masters a song file on the master file job, prints the song report and the
// loudness before and after, and saves the master as a WAV through the job's save request.
//
//   master-file IN OUT.wav [--target 0..5 | --lufs X --ceiling Y] [--bits 16|24|32]
//               [--off tone,dynamics,low,width,deharsh,glue,limiter]
//
// --target picks a row of the target table (0 Streaming, 1 Apple Music, 2 Loud, 3 Club,
// 4 Custom, 5 Spotify Loud); --lufs and --ceiling make a custom target, each a number inside
// the range the chain settings hold it to. A bad argument prints a sentence and exits with 2;
// an OUT that does not end in .wav gets .wav added, since the master is saved as WAV. The
// job's status and progress, and the time each step took, go to stderr; the report and the
// target and ceiling in use go to stdout. Any failure of the job prints its sentence and
// exits with 1. The song file itself is never written.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "master/ChainSettings.hpp"
#include "master/engine/MasterLimiter.hpp"
#include "master/job/FileJob.hpp"
#include "master/MeasurementLayout.hpp"
#include "master/Prefs.hpp"
#include "master/Tables.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zd::master::FileJob;
namespace measure = zd::master::measure;

int usage() {
  std::fprintf(stderr,
               "usage: master-file IN OUT.wav [--target 0..5 | --lufs X --ceiling Y] [--bits 16|24|32]\n"
               "                   [--off tone,dynamics,low,width,deharsh,glue,limiter]\n");
  return 2;
}

constexpr const char* kStages = "tone, dynamics, low, width, deharsh, glue, limiter";

// False with the name it does not know in `unknown`.
bool switchOff(zd::master::Prefs& p, const std::string& list, std::string& unknown) {
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string name = list.substr(at, comma - at);
    if (name == "tone") p.tone = false;
    else if (name == "dynamics") p.dynamics = false;
    else if (name == "low") p.low = false;
    else if (name == "width") p.width = false;
    else if (name == "deharsh") p.deHarsh = false;
    else if (name == "glue") p.glue = false;
    else if (name == "limiter") p.limiter = false;
    else {
      unknown = name;
      return false;
    }
    at = comma + 1;
  }
  return true;
}

const char* severityName(std::uint32_t s) {
  return s == zd::master::ReportLine::kProblem ? "problem" : s == zd::master::ReportLine::kAdvice ? "advice" : "plain";
}

void printMeasurement(const char* label, const zd::master::Measurement& m) {
  std::printf("%-7s %.2f LUFS integrated, true peak %.2f dBTP, LRA %.2f LU, PLR %.2f dB, max short-term %.2f LUFS\n",
              label, m[measure::kIntegratedLufs], m[measure::kTruePeak], m[measure::kLra], m[measure::kPlr],
              m[measure::kMaxShortTermLufs]);
}

// Reads a whole argument as a number (nothing left over, finite); false otherwise.
bool readNumber(const char* text, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

// Reads --lufs or --ceiling into `value`, inside the range the chain settings keep the value
// at `index` to. False after printing why.
bool readSetting(const std::string& flag, const char* text, int index, const char* unit, float& value) {
  float lo = 0.0f, hi = 0.0f;
  zd::master::ChainSettings::range(index, lo, hi);
  double v = 0.0;
  if (!readNumber(text, v)) {
    std::fprintf(stderr, "master-file: %s wants a number in %s, not \"%s\".\n", flag.c_str(), unit, text);
    return false;
  }
  if (v < lo || v > hi) {
    std::fprintf(stderr, "master-file: %s %s is outside %.0f..%.0f %s; give a value inside that range.\n", flag.c_str(),
                 text, static_cast<double>(lo), static_cast<double>(hi), unit);
    return false;
  }
  value = static_cast<float>(v);
  return true;
}

// The master is always saved as WAV: a name that says otherwise gets .wav added.
std::string wavName(const std::string& path) {
  const std::size_t n = path.size();
  const bool wav = n >= 4 && path[n - 4] == '.' && std::tolower(static_cast<unsigned char>(path[n - 3])) == 'w' &&
                   std::tolower(static_cast<unsigned char>(path[n - 2])) == 'a' &&
                   std::tolower(static_cast<unsigned char>(path[n - 1])) == 'v';
  return wav ? path : path + ".wav";
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string in = argv[1];
  const std::string out = wavName(argv[2]);
  if (out != argv[2]) std::fprintf(stderr, "master-file: the master is saved as WAV, to %s.\n", out.c_str());
  zd::master::Prefs prefs;
  int bits = 24;
  bool custom = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    double number = 0.0;
    if (a == "--target") {
      if (!readNumber(v, number) || number != std::floor(number) || number < 0 ||
          number >= zd::master::kMasterTargetCount) {
        std::fprintf(stderr, "master-file: --target wants a row number from 0 to %d, not \"%s\".\n",
                     zd::master::kMasterTargetCount - 1, v);
        return 2;
      }
      prefs.targetIndex = static_cast<int>(number);
    } else if (a == "--lufs") {
      if (!readSetting(a, v, zd::master::settings::kTargetLufs, "LUFS", prefs.customLufs)) return 2;
      custom = true;
    } else if (a == "--ceiling") {
      if (!readSetting(a, v, zd::master::settings::kCeilingDb, "dBTP", prefs.customCeiling)) return 2;
      custom = true;
    } else if (a == "--bits") {
      if (!readNumber(v, number) || (number != 16 && number != 24 && number != 32)) {
        std::fprintf(stderr, "master-file: --bits wants 16, 24 or 32, not \"%s\".\n", v);
        return 2;
      }
      bits = static_cast<int>(number);
    } else if (a == "--off") {
      std::string unknown;
      if (!switchOff(prefs, v, unknown)) {
        std::fprintf(stderr, "master-file: --off names no stage \"%s\"; the stages are %s.\n", unknown.c_str(), kStages);
        return 2;
      }
    } else {
      return usage();
    }
  }
  if (custom) prefs.targetIndex = 4;  // the Custom row

  FileJob job;
  job.setPrefs(prefs);
  const Clock::time_point begun = Clock::now();
  job.start(in);

  // Follow the job; the step times come from where the state and the progress stand.
  FileJob::Status s;
  FileJob::State shown = FileJob::State::None;
  double decoded = 0.0, analysed = 0.0, targeted = 0.0, rendered = 0.0;
  int lastPercent = -1;
  for (;;) {
    job.copyStatus(s);
    if (s.state != shown) {
      shown = s.state;
      if (shown == FileJob::State::Analysing && decoded == 0.0) decoded = since(begun);
      if (shown == FileJob::State::Processing && analysed == 0.0) analysed = since(begun);
      std::fprintf(stderr, "state %d%s\n", static_cast<int>(shown), s.busy ? " (busy)" : "");
    }
    if (shown == FileJob::State::Processing) {
      if (targeted == 0.0 && s.progress >= 0.25f + 0.75f * 0.6f) targeted = since(begun);
      if (rendered == 0.0 && s.progress >= 0.25f + 0.75f * 0.9f) rendered = since(begun);
    }
    const int percent = static_cast<int>(s.progress * 100.0f);
    if (percent / 10 != lastPercent / 10) {
      lastPercent = percent;
      std::fprintf(stderr, "progress %d %%\n", percent);
    }
    if (!s.busy && (s.state == FileJob::State::Ready || s.state == FileJob::State::Error)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double done = since(begun);
  if (s.state != FileJob::State::Ready) {
    std::fprintf(stderr, "%s\n", s.error.c_str());
    return 1;
  }
  if (targeted == 0.0) targeted = analysed;
  if (rendered == 0.0) rendered = targeted;
  std::fprintf(stderr, "time    %.2f s: decode %.2f, analyse %.2f, targeting %.2f, render %.2f, measure %.2f\n", done,
               decoded, analysed - decoded, targeted - analysed, rendered - targeted, done - rendered);

  std::printf("file    %s: %s, %d channels, %.0f Hz, %.2f s\n", s.fileName.c_str(), s.format.c_str(), s.channels,
              s.sampleRate, s.duration);
  if (!s.fileNote.empty()) std::printf("note    %s\n", s.fileNote.c_str());
  // The ceiling the limiter held: 0 dBTP with LIMITER off.
  zd::master::ChainSettings inForce = s.settings;
  inForce.sanitize();
  std::printf("target  %.1f LUFS, ceiling %.1f dBTP%s\n", static_cast<double>(inForce[zd::master::settings::kTargetLufs]),
              static_cast<double>(zd::master::masterLimiterParameters(inForce).ceiling),
              inForce[zd::master::settings::kLimiterOn] > 0.5f ? "" : " (LIMITER off)");
  for (const zd::master::ReportLine& line : s.report) std::printf("[%s] %s\n", severityName(line.severity), line.text.c_str());
  printMeasurement("input", s.inputMeasurement);
  printMeasurement("output", s.outputMeasurement);
  std::printf("change  %+.2f LU\n", s.loudnessChange);

  job.requestSave(out, bits, s.resultGeneration);
  const int saves = s.saveCounter;
  while (job.statusCopy().saveCounter == saves) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  job.copyStatus(s);
  if (!s.saveError.empty() || s.savedPath.empty()) {
    std::fprintf(stderr, "%s\n", s.saveError.c_str());
    return 1;
  }
  std::printf("saved   %s\n", s.savedPath.c_str());
  return 0;
}
