#include "master/report/StreamingNotes.hpp"

#include <algorithm>
#include <cmath>

#include "master/report/ReportFormat.hpp"
#include "master/Tables.hpp"
#include "master/Texts.hpp"

namespace zd::master {

namespace {

namespace t = texts;

// A gain this small is reported as "as it is" and moves neither direction.
constexpr float kNoGainDb = 0.05f;

// The peak limits the notes check against sit 0.05 dB inside the services' -14 LUFS,
// -2 dBTP and -1 dBTP, so that a master printed at exactly those figures passes.
constexpr float kLoudMasterLufs = -13.95f;
constexpr float kLoudMasterPeakLimit = -1.95f;
constexpr float kPeakLimit = -0.95f;

struct Directions {
  bool anyUp = false;
  bool anyDown = false;
  bool anyLimited = false;
};

Directions appendServicesLine(std::vector<ReportLine>& report, bool expected, float loudness, float truePeak) {
  LineText line;
  line.add(expected ? t::kServicesExpected : t::kServicesMeasured, loudness, truePeak);
  Directions dir;
  bool first = true;
  for (const StreamingService& s : kStreamingServices) {
    if (s.referenceLufs == 0.0f) continue;  // plays everything as it is: the fixed tail says so
    float g = s.referenceLufs - loudness;
    bool limited = false;
    if (g > 0.0f) {
      if (s.mode == kTurnsDownOnly) g = 0.0f;
      else if (s.mode == kTurnsUpToPeak) g = std::min(g, std::max(s.peakLimit - truePeak, 0.0f));
      else limited = truePeak + g > s.peakLimit;
    }
    if (!first) line.text(t::kListSeparator);
    first = false;
    line.text(s.name);
    if (std::fabs(g) < kNoGainDb) line.text(t::kAsItIs);
    else line.add(t::kServiceGain, g);
    if (limited) line.text(t::kLimitedMark);
    dir.anyUp = dir.anyUp || g > kNoGainDb;
    dir.anyDown = dir.anyDown || g < -kNoGainDb;
    dir.anyLimited = dir.anyLimited || limited;
  }
  line.text(t::kServicesTail);
  line.appendTo(report, ReportLine::kPlain);
  return dir;
}

void appendPeaksLine(std::vector<ReportLine>& report, float loudness, float truePeak) {
  // Past the general limit every service's name is listed; a loud master is also held to
  // Spotify's stricter limit, which names Spotify alone.
  int named = 0;
  if (truePeak > kPeakLimit) named = kStreamingServiceCount;
  else if (loudness > kLoudMasterLufs && truePeak > kLoudMasterPeakLimit) named = 1;

  if (named == 0) {
    appendLine(report, ReportLine::kPlain, format(t::kPeaksMeetLimits, truePeak));
    return;
  }
  LineText line;
  line.add(t::kPeaksAbove, truePeak);
  for (int i = 0; i < named; ++i) {
    if (i > 0) line.text(t::kListSeparator);
    line.text(kStreamingServices[static_cast<std::size_t>(i)].name);
  }
  line.text(t::kPeaksAboveTail);
  line.appendTo(report, ReportLine::kProblem);
}

}  // namespace

void appendStreamingNotes(std::vector<ReportLine>& report, bool expected, float loudness, float truePeak) {
  report.reserve(report.size() + 4);
  const Directions dir = appendServicesLine(report, expected, loudness, truePeak);
  if (dir.anyDown && !dir.anyUp) appendLine(report, ReportLine::kPlain, t::kLouderThanReferences);
  else if (dir.anyUp) appendLine(report, ReportLine::kAdvice, t::kQuieterThanReferences);
  if (dir.anyLimited) appendLine(report, ReportLine::kAdvice, t::kServiceLimits);
  appendPeaksLine(report, loudness, truePeak);
}

}  // namespace zd::master
