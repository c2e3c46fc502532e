// master-file: masters a song file on the master file job, prints the song report and the
// loudness before and after, and saves the master as a WAV through the job's save request.
//
//   master-file IN OUT.wav [--target 0..5 | --lufs X --ceiling Y] [--bits 16|24|32]
//               [--off tone,dynamics,low,width,deharsh,glue,limiter]
//
// --target picks a row of the target table (0 Streaming, 1 Apple Music, 2 Loud, 3 Club,
// 4 Custom, 5 Spotify Loud); --lufs and --ceiling make a custom target. The job's status and
// progress, and the time each step took, go to stderr; the report goes to stdout. Any
// failure prints the job's sentence and exits with 1. The song file itself is never written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

bool switchOff(zd::master::Prefs& p, const std::string& list) {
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
    else return false;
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

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string in = argv[1];
  const std::string out = argv[2];
  zd::master::Prefs prefs;
  int bits = 24;
  bool custom = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--target") {
      prefs.targetIndex = std::atoi(v);
      if (prefs.targetIndex < 0 || prefs.targetIndex >= zd::master::kMasterTargetCount) return usage();
    } else if (a == "--lufs") {
      prefs.customLufs = static_cast<float>(std::atof(v));
      custom = true;
    } else if (a == "--ceiling") {
      prefs.customCeiling = static_cast<float>(std::atof(v));
      custom = true;
    } else if (a == "--bits") {
      bits = std::atoi(v);
      if (bits != 16 && bits != 24 && bits != 32) return usage();
    } else if (a == "--off") {
      if (!switchOff(prefs, v)) return usage();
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
